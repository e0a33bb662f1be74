// Sending a command again while the drive answers that it is busy: BUSY status, or sense
// data saying it is not ready yet (ASC 04h: becoming ready, an operation or a long write
// in progress) or giving no reason (ASC 00h). A failure without sense data is a drive
// that no longer answers: it is not asked again. One place for every caller; the budgets
// stand beside the command time-outs (scsi_commands.h).
#pragma once

#include <functional>

#include "scsi_commands.h"

namespace melvaro {

class TSCSIDevice;

enum class TRetryResult : uint8_t {
  Done,       // the command succeeded
  Failed,     // it failed other than by the drive being busy
  Exhausted,  // the drive was still busy after the budget
  Aborted,    // `aborted` said so before an attempt
};

// Whether the drive's answer to its last command was "busy" in the sense above.
bool DriveBusy(const TSCSIDevice& d);

// Sends `command` until it succeeds, fails other than by a busy drive, the budget is
// spent or `aborted` (looked at before every attempt) says to stop. The pauses go
// through the drive's clock.
TRetryResult RetryWhileBusy(TSCSIDevice& d, const cdb::TBusyBudget& budget,
                            const std::function<bool()>& command,
                            const std::function<bool()>& aborted = {});

}  // namespace melvaro
