// WaitForReady: the polling loops that wait for a drive to finish becoming ready, a
// format or a long write; WaitForOperation: the wait for an operation the drive runs on
// after an immediate command. Every sleep goes through the clock seam.
#include <cstring>

#include "messages.h"
#include "platform/byte_order.h"
#include "scsi_device.h"

namespace melvaro {

bool TSCSIDevice::WaitForReady(int totalMs, int intervalMs) {
  int budget = totalMs;
  uint8_t sense[40] = {};
  auto asc = [&] { return lastSense_[12]; };
  const unsigned interval = static_cast<unsigned>(intervalMs > 0 ? intervalMs : 0);

  if (slowReadyDrive_ || slowEraseDrive_) {
    do {
      clock_.SleepMs(1500);
      budget -= 1500;
      if (budget < 0) break;
      TestUnitReady(5000);
    } while (asc() == 0x04);
  }
  if (CurrentMediumKind == kKindDvdRam) {
    sense[12] = 0x04;
  } else {
    do {
      clock_.SleepMs(interval);
      RefreshDiscInformation();
      budget -= intervalMs;
      if (budget < 0) return false;
    } while (asc() == 0x04);
  }
  if (TestUnitReady(5000) && sense[12] == 0) return true;
  do {
    clock_.SleepMs(interval);
    budget -= intervalMs;
    if (budget < 0) return false;
    TestUnitReady(5000);
  } while (asc() == 0x04);
  do {
    std::memset(sense, 0, sizeof sense);
    RequestSense(sense, sizeof sense);
    budget -= intervalMs;
    if (budget < 0) return false;
    if (sense[0] == 0xF0) sense[12] = 0x04;
    if (sense[12] == 0x04) clock_.SleepMs(interval);
  } while (sense[12] != 0);
  return true;
}

// While a close, flush, format or blank runs the drive answers NOT READY with ASC 04h
// (MMC-5 4.1.3), and REQUEST SENSE carries its progress. TEST UNIT READY is not asked:
// some drives answer it GOOD before the operation is over. The operation is over when
// REQUEST SENSE no longer reports it and READ DISC INFORMATION is answered again.
bool TSCSIDevice::WaitForOperation(int totalMs, int intervalMs,
                                   const std::function<void(int percent)>& poll) {
  const unsigned interval = static_cast<unsigned>(intervalMs > 0 ? intervalMs : 0);
  for (int waited = 0;; waited += intervalMs) {
    uint8_t sense[18] = {};
    const bool asked = RequestSense(sense, sizeof sense);
    const uint8_t format = sense[0] & 0x7F, key = sense[2] & 0x0F;
    int percent = -1;
    if (asked && (format == 0x70 || format == 0x71) && key == 2 && sense[12] == 0x04) {
      if (sense[15] & 0x80) percent = static_cast<int>(GetBe16(&sense[16]) * 100u / 65536u);
    } else if (asked && format == 0x71 && key != 0) {
      // A deferred error: the operation the drive ran on has failed.
      std::memcpy(lastSense_.data(), sense, sizeof sense);
      lastErrorText_ = std::string(SenseKeyText(sense, sizeof sense)) + " (" +
                       SenseCodeText(sense[12], sense[13]) + ")";
      return false;
    } else if (RefreshDiscInformation()) {
      return true;
    } else {
      const bool notReady =
          (lastSense_[0] & 0x7E) == 0x70 && (lastSense_[2] & 0x0F) == 2 && lastSense_[12] == 0x04;
      // A drive that does not know READ DISC INFORMATION is asked whether it is ready.
      if ((lastSense_[2] & 0x0F) == 5 && (lastSense_[0] & 0x7E) == 0x70) return TestUnitReady(5000);
      if (!notReady && !targetBusy_) return false;
    }
    if (poll) poll(percent);
    if (waited >= totalMs) {
      if (percent >= -1 && asked && key == 2)
        lastErrorText_ = std::string(SenseKeyText(sense, sizeof sense)) + " (" +
                         SenseCodeText(sense[12], sense[13]) + ")";
      return false;
    }
    clock_.SleepMs(interval);
  }
}

}  // namespace melvaro
