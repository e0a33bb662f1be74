/*
 * Turns the audio CD writer's failure codes into text for the user, and turns a failed drive
 * command into one of those device codes. File and write errors map to fixed texts through
 * switches, and a write error of weDevice hands its device code on to DeviceErrorText.
 * DeviceErrorFor reads SCSI fixed-format sense data: the additional sense code (ASC, with its
 * qualifier ASCQ) is tried first, and the sense key decides only when the ASC is not one it knows.
 * Without usable sense data it falls back to words in the engine's error text.
 */
#include "audio_cd_errors.h"

#include <string_view>

namespace melvaro::audiocd {

namespace {

// Device errors 1000 to 1053 in order.
constexpr std::string_view kDeviceTexts[] = {
    "No additional error data was reported.",
    "Abnormal I/O Termination.",
    "The drive is not ready.",
    "Communication with drive unit failed.",
    "The drive could not track properly.",
    "Writing error of unknown origin.",
    "Writing occurred, but recovery is needed.",
    "Recovery attempt failed.",
    "A buffer under-run has occurred.",
    "The disc could not be read.",
    "The attempts at reading retries of the drive failed.",
    "The read timed out.",
    "While reading, the LEC was not recovered.",
    "The CIRC could not be validated.",
    "Reading of the UPC failed.",
    "Reading of the ISRC failed.",
    "Streaming while reading was interrupted.",
    "Drive could not position media.",
    "An incompatible parameter length was sent to the drive.",
    "A transfer error occurred to the drive.",
    "An invalid command was sent to the drive.",
    "Error trying to write past the end of the media.",
    "Invalid command field.",
    "An incompatible parameter field was sent to the drive.",
    "A command parameter is not supported.",
    "A command parameter had an invalid value.",
    "The SCSI/ATAPI bus was reset and caused a write failure.",
    "A command parameter changed while in progress.",
    "The disc is not compatible with the drive mode.",
    "The drive does not recognize the format of the disc.",
    "The disc format is not compatible with the drive.",
    "The disc is of an unknown format.",
    "The drive cannot write because of an incompatible format.",
    "A disc is not present.",
    "The drive had an unknown failure.",
    "The drive has timed out while completing a command.",
    "The disc could not be erased.",
    "The Table of Contents is unrecoverable.",
    "Error trying to write past the user area of the media.",
    "Packet recording is not configured correctly.",
    "The current track mode is incompatible with the disc format.",
    "Packet recording has incorrect size.",
    "A generic session closing error occurred.",
    "Error closing Lead-in area.",
    "Error closing Lead-out area.",
    "While closing, the track was never completed.",
    "Error attempting to write to a reserved track.",
    "Power calibration area is full.",
    "A flaw exists in the Power calibration area.",
    "The PMA of the disc could not be updated.",
    "The PMA of the disc is full.",
    "An unknown device error has occurred.",
    "No Error Reported.",
    "A seek command was interrupted by another command.",
};

}  // namespace

std::string FileErrorText(int fileError) {
  // The texts end in ": " so the caller can append the file name; 3 is no TFileError and falls to
  // the default, as does any other value.
  switch (fileError) {
    case feOpen:
      return "Error opening file: ";
    case feRead:
      return "Error reading file: ";
    case feWrite:
      return "Error writing file: ";
    case feBuffer:
      return "Error buffering file: ";
    default:
      return "Unknown file error!: ";
  }
}

std::string WriteErrorText(int writeError, int deviceError) {
  switch (writeError) {
    case weReadBuffer:
      return "The read buffer could not be initialized...check your memory/disc resources.";
    case weWriteBuffer:
      return "The write buffer could not be initialized...check your memory/disc resources.";
    case weFile:
      return "A file error was encountered while writing the disc.";
    case weDevice:
      // Only this case uses deviceError; a code outside 1000 to 1053 gives an empty string here.
      return DeviceErrorText(deviceError);
    case weNoTracks:
      return "Tracks have been added the disc image...Please add tracks and try again.";
    case weInvalidTracks:
      return "Tracks have been added the disc image with an invalid format...Please try again.";
    default:
      return "Unknown writing error.";
  }
}

std::string DeviceErrorText(int deviceError) {
  // The range check keeps the table index between 0 and 53; any other value yields an empty string
  // instead of a table read.
  if (deviceError < 1000 || deviceError > 1053) return {};
  return std::string(kDeviceTexts[deviceError - 1000]);
}

int DeviceErrorFor(const uint8_t* sense, size_t senseLength, const std::string& errorText) {
  // Sense data is only read when at least 14 bytes are there, since the ASC and ASCQ sit at bytes
  // 12 and 13. The mask ignores bit 7 and bit 0, so the response codes 70h, 71h, F0h and F1h all
  // pass. All-zero sense gives 0 after the mask and goes to the text checks.
  const bool haveSense = senseLength >= 14 && (sense[0] & 0x7E) == 0x70;
  if (!haveSense) {
    // No answer of the drive: the request did not reach it or was not completed.
    if (errorText.find("TIMEOUT") != std::string::npos) return deTimeout;
    if (errorText.find("ABORT") != std::string::npos) return deAbnormalTermination;
    return deCommunication;
  }
  // The sense key is the low nibble of byte 2; the ASC/ASCQ switch below runs first, and the key
  // is only a fallback.
  const uint8_t key = sense[2] & 0x0F, asc = sense[12], ascq = sense[13];
  switch (asc) {
    case 0x3A:
      return deNoDisc;
    case 0x0C:
      // e.g. ASC 0Ch with ASCQ 09h gives deUnderrun (1008); any other ASCQ under 0Ch gives
      // deWriteUnknown (1005).
      return ascq == 0x09 ? deUnderrun : deWriteUnknown;
    case 0x11:
      return deReadFailed;
    case 0x15:
      return dePositioning;
    case 0x1A:
      return deParameterLength;
    case 0x20:
    case 0x2C:
      return deInvalidCommand;
    case 0x21:
      return dePastEnd;
    case 0x24:
      return deInvalidField;
    case 0x26:
      return deParameterValue;
    case 0x29:
      return deBusReset;
    case 0x2A:
      return deParameterChanged;
    case 0x27:
      return deCannotWriteFormat;
    case 0x30:
      switch (ascq) {
        case 0x01:
        case 0x02:
          return deDiscFormatIncompatible;
        case 0x05:
          return deCannotWriteFormat;
        default:
          return deDiscFormatUnknown;
      }
    case 0x31:
      return deUnknownDiscFormat;
    case 0x47:
      return deTransfer;
    case 0x51:
      return deEraseFailed;
    case 0x57:
      return deTocUnrecoverable;
    case 0x63:
      return dePastUserArea;
    case 0x64:
      return deTrackModeIncompatible;
    case 0x72:
      switch (ascq) {
        case 0x01:
          return deLeadIn;
        case 0x02:
          return deLeadOut;
        case 0x03:
          return deTrackIncomplete;
        default:
          return deSessionClose;
      }
    case 0x73:
      switch (ascq) {
        case 0x01:
        case 0x02:
          return dePcaFull;
        case 0x03:
          return dePcaFlaw;
        case 0x05:
          return dePmaFull;
        default:
          return dePmaUpdate;
      }
    default:
      // An ASC that none of the cases above names falls through to the sense-key switch.
      break;
  }
  // e.g. key 2 with ASC 04h (no case above) gives deNotReady (1002); key 0 gives deNoErrorData;
  // keys not listed give deUnknown (1051).
  switch (key) {
    case 0x02:
      return deNotReady;
    case 0x03:
      return deWriteUnknown;
    case 0x04:
      return deDriveFailure;
    case 0x05:
      return deInvalidCommand;
    case 0x0B:
      return deAbnormalTermination;
    case 0x00:
      return deNoErrorData;
    default:
      return deUnknown;
  }
}

}  // namespace melvaro::audiocd
