// What a drive is up to when it takes no job: held by another program, its tray open,
// no disc in it, or still getting ready; and the tray moved as a desktop's eject button
// moves it.
#include "drive/messages.h"
#include "drive/scsi_device.h"
#include "platform/file_holders.h"

namespace melvaro {

TSCSIDevice::TDriveState TSCSIDevice::DriveState() {
  driveHolder_.clear();
  if (haId_ == kNoDrive) {
    lastErrorText_ = std::string(msg::kInvalidDeviceId);
    return TDriveState::NotReady;
  }
  const std::string node = ClaimNodePath();
  if (!claimed_ && !node.empty()) {
    bool inUse = TDeviceClaim::Claimed(node);
    if (!inUse) {
      // Held for a moment only: the exclusive open tells what the lock does not.
      TDeviceClaim::TResult result;
      const auto probe = TDeviceClaim::ClaimNode(node, result);
      inUse = result == TDeviceClaim::TResult::InUse;
    }
    if (inUse) {
      lastErrorText_ = std::string(msg::kDriveInUse);
      driveHolder_ = HoldersText(node);
      return TDriveState::InUse;
    }
  }
  // A medium change is reported once as a unit attention: asked again then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (TestUnitReady(5000)) return TDriveState::Ready;
    if (DriveInUse()) return TDriveState::InUse;
    const bool fixed = (lastSense_[0] & 0x7E) == 0x70;
    const uint8_t key = lastSense_[2] & 0x0F, asc = lastSense_[12], ascq = lastSense_[13];
    if (fixed && key == 0x06) continue;
    if (fixed && key == 0x02 && asc == 0x3A)
      return ascq == 0x02 ? TDriveState::TrayOpen : TDriveState::NoDisc;
    if (fixed && key == 0x02 && asc == 0x04) return TDriveState::BecomingReady;
    break;
  }
  return TDriveState::NotReady;
}

TSCSIDevice::TTrayMove TSCSIDevice::ToggleTray() {
  const TDriveState state = DriveState();
  if (state == TDriveState::InUse) return TTrayMove::Failed;
  if (state == TDriveState::TrayOpen) return CloseTray() ? TTrayMove::Closed : TTrayMove::Failed;
  return EjectDisc() ? TTrayMove::Opened : TTrayMove::Failed;
}

}  // namespace melvaro
