// Closing the session an interrupted burn left open, so that the disc can be read and,
// when the medium allows it, appended to.
#include "drive/messages.h"
#include "drive/scsi_device.h"

namespace melvaro {

namespace {

constexpr int kLongOperationMsForFlush = 600000;

bool Closable(uint8_t kind) {
  switch (kind) {
    case kKindCdR:
    case kKindCdRw:
    case kKindDvdR:
    case kKindDvdRw:
    case kKindDvdRwSequential:
    case kKindDvdPlusR:
    case kKindDvdPlusRDl:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TSCSIDevice::CloseUnfinishedSession() {
  const uint8_t kind = MediumKind();
  const bool trackOpen = UnfinishedSession();
  if (!trackOpen && !SessionLeftOpen()) {
    lastErrorText_ = std::string(msg::kNoUnfinishedSession);
    return false;
  }
  if (!Closable(kind)) {
    lastErrorText_ = std::string(msg::kSessionNotClosable);
    return false;
  }
  // Only a track still open needs closing; a session left open only needs its own close.
  const uint8_t last = discInformation_[6];
  const uint8_t first = trackOpen ? unfinishedTrack_ : static_cast<uint8_t>(last + 1);
  // Closed so that a further session may follow.
  const bool finalize = FinalizeDisc;
  FinalizeDisc = false;
  SetWriteParameters(false, UnderrunProtection, false, kind);
  FinalizeDisc = finalize;
  WaitForReady(10000, 500);
  // A flush ends what the drive still holds; on CD it also closes a track-at-once track.
  SynchronizeCache(kLongOperationMsForFlush, false);
  RefreshDiscInformation();
  bool trackClosed = true;
  std::string trackError;
  for (int track = first; track <= last; ++track) {
    if (!ReadTrackInformation(static_cast<uint8_t>(track)) || !OpenTrack(trackInfo_)) continue;
    if (!CloseTrackSession(true, 1, 0, 0, static_cast<uint8_t>(track)) ||
        !WaitForOperation(3600000, 1000)) {
      trackClosed = false;
      trackError = lastErrorText_;
    }
  }
  const bool sessionClosed = CloseTrackSession(true, 2, 0, 0, 0) && WaitForOperation(3600000, 1000);
  const std::string sessionError = lastErrorText_;
  if (UnfinishedSession() || SessionLeftOpen()) {
    lastErrorText_ = std::string(msg::kSessionNotClosable) + " [" +
                     (!trackClosed     ? trackError
                      : !sessionClosed ? sessionError
                                       : "") +
                     "]";
    return false;
  }
  return true;
}

}  // namespace melvaro
