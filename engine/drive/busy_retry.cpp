/*
 * Decides from BUSY status or fixed-format sense whether the drive is busy, and repeats a command
 * while it is, pausing the budget's interval between tries.
 */
#include "busy_retry.h"

#include "scsi_device.h"

namespace melvaro {

bool DriveBusy(const TSCSIDevice& d) {
  if (d.TargetBusy()) return true;
  const auto& sense = d.LastSense();
  // Response codes 70h and 71h pass this mask; byte 12 then holds the ASC.
  const bool valid = (sense[0] & 0x7E) == 0x70;
  return valid && (sense[12] == 0x04 || sense[12] == 0x00);
}

TRetryResult RetryWhileBusy(TSCSIDevice& d, const cdb::TBusyBudget& budget,
                            const std::function<bool()>& command,
                            const std::function<bool()>& aborted) {
  for (int attempt = 0; attempt < budget.attempts; ++attempt) {
    if (aborted && aborted()) return TRetryResult::Aborted;
    if (command()) return TRetryResult::Done;
    if (!DriveBusy(d)) return TRetryResult::Failed;
    d.Clock().SleepMs(budget.intervalMs);
  }
  return TRetryResult::Exhausted;
}

}  // namespace melvaro
