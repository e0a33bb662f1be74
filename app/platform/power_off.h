// Asking the system to power off, through systemd-logind on the system bus. The jobs
// reach it through a seam (TBurningForm's PowerOff hook), so tests never call it.
#pragma once

#include <QString>

namespace melvaro {

// Asks logind to power off without forcing other programs closed (Manager.PowerOff with
// interactive authorisation). False with `error` set when the bus or logind refused.
bool RequestPowerOff(QString* error = nullptr);

}  // namespace melvaro
