/*
 * Connects the compilation's messages and the write job's events to the burner's own handlers,
 * ends any running job on destruction, rounds the cache size, and lays the compilation out for an
 * image file or for the disc in the drive.
 */
#include "burner/disc_burner.h"

#include "drive/messages.h"

namespace melvaro {

TDiscBurner::TDiscBurner(TTransport& transport, TClock& clock) : TSCSIDevice(transport, clock) {
  compilation_.OnMessage = [this](const std::string& message, uint8_t mType) {
    DoDebugMessage(message, mType);
  };
  job_.OnFinalizing = [this] {
    if (OnFinalizingTrack) OnFinalizingTrack(this);
  };
  job_.OnVerifying = [this] {
    if (OnVerifying) OnVerifying(this);
  };
  job_.OnDone = [this](const std::string& error) {
    // Only a job that produced a digest replaces it, so a burn keeps the last build's digest.
    if (!job_.LastImageSha256().empty()) imageSha256_ = job_.LastImageSha256();
    if (OnWriteDone) OnWriteDone(this, error);
  };
}

TDiscBurner::~TDiscBurner() {
  AbortOperation();
  // The write thread must end before the job and its handlers are destroyed.
  WaitForJob();
}

void TDiscBurner::SetCacheSize(uint32_t bytes) {
  // For example, 1000000 becomes 2097152, and 5000000 rounds down to 4999168.
  cacheSize_ = bytes < 2097152 ? 2097152 : bytes / 2048 * 2048;
}

int TDiscBurner::LayoutImage(bool toFile, TDEntry* root) {
  // Stays off until BuildHeader turns it back on.
  DoDebug = false;
  if (toFile) return compilation_.LayoutImage(TLayoutTarget::File());
  TLayoutTarget target;
  target.toFile = false;
  target.mediumKind = MediumKind();
  CurrentMediumKind = target.mediumKind;
  if (BurnPreparing) {
    if (!NextWritableAddress())
      DoDebugMessage(">>> " + std::string(msg::kErrorGettingNextWritableAddress), 0);
    target.startBlock = NextWritable;
  }
  if (compilation_.ImportSessionNumber != 0)
    ImportSession(static_cast<uint8_t>(compilation_.ImportSessionNumber), root);
  return compilation_.LayoutImage(target);
}

}  // namespace melvaro
