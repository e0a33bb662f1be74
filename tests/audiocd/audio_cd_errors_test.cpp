/*
 * Checks the texts behind the audio CD error codes, and how DeviceErrorFor turns a failed
 * command's sense data into a device error code. When the sense data holds nothing, the command's
 * failure text decides the code instead. Codes outside each known set fall back to an unknown
 * text, or to an empty string for device codes.
 */
#include "audiocd/audio_cd_errors.h"

#include <gtest/gtest.h>

namespace melvaro::audiocd {
namespace {

TEST(AudioCdErrors, TextsOfTheThreeCodes) {
  EXPECT_EQ(FileErrorText(feOpen), "Error opening file: ");
  EXPECT_EQ(FileErrorText(feRead), "Error reading file: ");
  EXPECT_EQ(FileErrorText(feWrite), "Error writing file: ");
  EXPECT_EQ(FileErrorText(feBuffer), "Error buffering file: ");
  EXPECT_EQ(FileErrorText(3), "Unknown file error!: ");
  EXPECT_EQ(WriteErrorText(weFile, 0), "A file error was encountered while writing the disc.");
  // A device write error takes its text from the device code, so 1051 and 1008 give different
  // sentences.
  EXPECT_EQ(WriteErrorText(weDevice, 1051), "An unknown device error has occurred.");
  EXPECT_EQ(WriteErrorText(weDevice, 1008), "A buffer under-run has occurred.");
  EXPECT_EQ(WriteErrorText(weNoTracks, 0),
            "Tracks have been added the disc image...Please add tracks and try again.");
  EXPECT_EQ(WriteErrorText(6, 0), "Unknown writing error.");
  EXPECT_EQ(DeviceErrorText(1000), "No additional error data was reported.");
  EXPECT_EQ(DeviceErrorText(1050), "The PMA of the disc is full.");
  EXPECT_EQ(DeviceErrorText(1052), "No Error Reported.");
  EXPECT_EQ(DeviceErrorText(1053), "A seek command was interrupted by another command.");
  // 999 and 1054 lie just past the lowest and highest device codes probed with a text, and get an
  // empty string.
  EXPECT_EQ(DeviceErrorText(999), "");
  EXPECT_EQ(DeviceErrorText(1054), "");
}

TEST(AudioCdErrors, DeviceErrorOfAFailedCommand) {
  struct TCase {
    uint8_t key, asc, ascq;
    int expected;
  };
  // Some pairs differ only in ASCQ, such as 0x0C/0x00 against 0x0C/0x09 and 0x72/0x00 against
  // 0x72/0x02, so the mapping must read all three bytes.
  const TCase cases[] = {
      {0x02, 0x3A, 0x01, deNoDisc},
      {0x02, 0x04, 0x01, deNotReady},
      {0x03, 0x0C, 0x00, deWriteUnknown},
      {0x03, 0x0C, 0x09, deUnderrun},
      {0x05, 0x21, 0x00, dePastEnd},
      {0x05, 0x24, 0x00, deInvalidField},
      {0x05, 0x26, 0x00, deParameterValue},
      {0x05, 0x20, 0x00, deInvalidCommand},
      {0x05, 0x30, 0x05, deCannotWriteFormat},
      {0x05, 0x64, 0x00, deTrackModeIncompatible},
      {0x03, 0x72, 0x00, deSessionClose},
      {0x03, 0x72, 0x02, deLeadOut},
      {0x03, 0x73, 0x02, dePcaFull},
      {0x06, 0x29, 0x00, deBusReset},
      {0x04, 0x08, 0x00, deDriveFailure},
      {0x0B, 0x00, 0x00, deAbnormalTermination},
      {0x0D, 0x00, 0x00, deUnknown},
  };
  for (const TCase& c : cases) {
    // Fixed-format sense data: response code 0x70, the sense key at byte 2, additional length 10
    // at byte 7, ASC at byte 12 and ASCQ at byte 13.
    uint8_t sense[18] = {0x70, 0, c.key, 0, 0, 0, 0, 10, 0, 0, 0, 0, c.asc, c.ascq};
    EXPECT_EQ(DeviceErrorFor(sense, sizeof sense, "ERROR"), c.expected)
        << std::hex << int{c.key} << "/" << int{c.asc} << "/" << int{c.ascq};
  }
  const uint8_t none[18] = {};
  // With all-zero sense data, the failure text picks the code; a sense length of 0 gives the same
  // timeout result.
  EXPECT_EQ(DeviceErrorFor(none, sizeof none, "NO DEVICE"), deCommunication);
  EXPECT_EQ(DeviceErrorFor(none, sizeof none, "COMMAND TIMEOUT"), deTimeout);
  EXPECT_EQ(DeviceErrorFor(none, 0, "SELECTION TIMEOUT"), deTimeout);
}

}  // namespace
}  // namespace melvaro::audiocd
