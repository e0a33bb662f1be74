// The drive's side of a burn, by medium: what is checked before anything is written, the
// preparation (write parameters, speed, formats, track reservation, layer break), and
// the end (flush, descriptor copy, closing, the drive's own settings again).
//
// The sequences are those real recorders take, as libburn and growisofs send them:
// - CD-R, CD-RW: track-at-once; SYNCHRONIZE CACHE closes the track, CLOSE SESSION the
//   session (the multisession field of page 05h keeps the disc open or closes it).
// - DVD-R, sequential DVD-RW: incremental writing into a reserved track; CLOSE TRACK,
//   then CLOSE SESSION with the multisession field. A DVD-RW blanked minimally takes
//   only disc-at-once writing: one reserved track, which the drive closes with the disc.
//   A DVD-RW is never formatted by a burn: formatting wipes it.
// - Restricted-overwrite DVD-RW: written in place; its formatted area is grown (format
//   13h) when the session needs more, and the session closed then.
// - DVD+RW: formatted in the background when it is not (or restarted where stopped);
//   the background format is ended with a compatible close.
// - DVD+R, DVD+R DL: CLOSE TRACK, then CLOSE SESSION or the finalizing close (function
//   5); on a double-layer disc closed at once the layer break is set first.
// - BD-R: written at the next writable address in whole clusters (32 blocks, 64 KiB);
//   CLOSE TRACK, then CLOSE SESSION, which leaves the disc appendable, or the finalizing
//   close (function 110b). Nothing is simulated, no write parameters are sent.
// - BD-RE: written in place as a DVD+RW; a disc never formatted is given the quick
//   format (00h, the drive's default spare areas) first.
// Long closes, flushes and formats are sent with the immediate bit and waited for by
// REQUEST SENSE and READ DISC INFORMATION (WaitForOperation).
#include <cstring>
#include <vector>

#include "burner/write_job.h"
#include "drive/busy_retry.h"
#include "drive/messages.h"
#include "platform/byte_order.h"

namespace melvaro {

namespace {

// Budgets of the waits for operations the drive runs on its own.
constexpr int kOperationBudgetMs = 3600000;
constexpr int kPollMs = 1000;

bool SequentialDvdMinus(uint8_t kind) {
  return kind == kKindDvdR || kind == kKindDvdRw || kind == kKindDvdRwSequential;
}

// FORMAT UNIT parameter list (MMC-5 6.5.3): header with FOV and Immed, one descriptor.
std::vector<uint8_t> FormatList(uint32_t blocks, uint8_t type, uint32_t parameter) {
  std::vector<uint8_t> list(12, 0);
  list[1] = 0x82;
  list[3] = 8;
  PutBe32(&list[4], blocks);
  list[8] = static_cast<uint8_t>(type << 2);
  PutBe24(&list[9], parameter);
  return list;
}

// "40X (7,056 KB/s)", "8.0X (11,080 KB/s)" or "4.0X (17,984 KB/s)": the write thread's
// speed text.
std::string WriteSpeedText(uint16_t speed, uint8_t kind) {
  const uint8_t unitKind = BdKind(kind) ? kind : kind >= 5 && kind <= 11 ? 6 : 1;
  std::string text = TSCSIDevice::SpeedText(speed, unitKind);
  const size_t x = text.find('X');
  return x == std::string::npos ? text : text.insert(x + 1, " ");
}

}  // namespace

// The blocks a disc job writes: every WRITE of a compilation on DVD and BD carries 32
// blocks; an image is written as it is, its last write completed to the 16-block ECC
// unit of a DVD or the 32-block cluster of a BD.
uint32_t TWriteJob::BlocksToWrite() const {
  const auto blocks = static_cast<uint32_t>(request_.imageBlocks);
  if (CdKind(kind_)) return std::max<uint32_t>(blocks, 300);
  const uint32_t unit = BdKind(kind_) ? 32 : 16;
  return request_.target == TWriteRequest::TTarget::ImageOnDisc
             ? (static_cast<uint32_t>(request_.imageBlockCount) + unit - 1) / unit * unit
             : (blocks + 31) / 32 * 32;
}

// FORMAT UNIT with the DVD+RW basic format (26h); with `restart` a background format that
// was stopped goes on where it stopped. The drive formats in the background: the disc
// takes writes at once.
bool TWriteJob::FormatDvdPlusRw(bool restart, std::string& error) {
  TSCSIDevice::TFormatCapacity current;
  std::vector<TSCSIDevice::TFormatCapacity> formats;
  uint32_t blocks = 0xFFFFFFFF;
  if (drive_.ReadFormatDescriptors(current, formats))
    for (const auto& f : formats)
      if (f.type == 0x26) blocks = f.blocks;
  drive_.DoDebugMessage(
      ">>> " + std::string(restart ? msg::kRestartingFormat : msg::kFormattingDvdPlusRw), 1);
  const auto list = FormatList(blocks, 0x26, restart ? 1 : 0);
  if (!drive_.FormatUnit(0x11, list.data(), static_cast<uint32_t>(list.size())) ||
      !drive_.WaitForOperation(kOperationBudgetMs, kPollMs)) {
    error = DriveError();
    return false;
  }
  return true;
}

// A restricted-overwrite DVD-RW formatted quickly holds less than the disc: when this
// session ends past the formatted area, the area is grown with format 13h (quick grow of
// the last border), which the drive offers only where it can.
bool TWriteJob::GrowFormattedArea(uint32_t end, std::string& error) {
  TSCSIDevice::TFormatCapacity current;
  std::vector<TSCSIDevice::TFormatCapacity> formats;
  if (!drive_.ReadFormatDescriptors(current, formats) || current.type != 2 || end <= current.blocks)
    return true;
  // Only behind a complete last border (MMC-5 6.5.4.2.8).
  if (!drive_.RefreshDiscInformation() || ((drive_.DiscInformation()[2] >> 2) & 0x03) != 3)
    return true;
  for (const auto& f : formats) {
    if (f.type != 0x13 || f.blocks == 0) continue;
    drive_.DoDebugMessage(">>> " + msg::Format(msg::kQuickGrow, f.blocks), 1);
    const auto list = FormatList(f.blocks, 0x13, 16);
    if (!drive_.FormatUnit(0x11, list.data(), static_cast<uint32_t>(list.size())) ||
        !drive_.WaitForOperation(kOperationBudgetMs, kPollMs)) {
      error = DriveError();
      return false;
    }
    quickGrown_ = true;
    return true;
  }
  return true;  // nothing to grow into: the room check has the last word
}

// A double-layer DVD+R closed with its first session: the layers are split in the
// middle of the data, as the disc then reads like a pressed double-layer DVD. Only
// where the data do not fit the first layer and the drive still takes a layer break.
void TWriteJob::SetLayerBreak(uint32_t end) {
  uint8_t boundary[12];
  if (!drive_.ReadDVDStructure(0x20, boundary, sizeof boundary))
    return ReportIgnored("READ DVD STRUCTURE");
  if (GetBe16(boundary) < 10 || (boundary[4] & 0x80)) return;  // set already
  const uint32_t layer0 = GetBe32(&boundary[8]);
  const uint32_t blocks = (end + 15) / 16 * 16;
  if (blocks <= layer0) return;
  const uint32_t split = (blocks / 16 + 1) / 2 * 16;
  uint8_t list[12] = {0, 10};
  PutBe32(&list[8], split);
  if (drive_.SendDVDStructure(0x20, list, sizeof list))
    drive_.DoDebugMessage(">>> " + msg::Format(msg::kLayerBreak, split), 1);
  else
    ReportIgnored("SEND DVD STRUCTURE");
}

bool TWriteJob::PrepareDrive(bool& bufferPolls, std::string& error) {
  TSCSIDevice& d = drive_;
  uint32_t length, free;
  bufferPolls = d.ReadBufferCapacity(length, free);
  kind_ = d.MediumKind();
  d.CurrentMediumKind = kind_;
  discAtOnce_ = quickGrown_ = plusRwClose_ = false;
  d.EjectMedium(false);
  if (kind_ != kKindDvdPlusRw) d.RezeroUnit();
  d.SetSpeed(request_.readSpeed, request_.writeSpeed);
  d.WaitForReady(10000, 1000);
  const uint16_t speed = d.CurrentWriteSpeed();
  if (SequentialDvdMinus(kind_) && kind_ != kKindDvdR && !d.IncrementalWritable()) {
    discAtOnce_ = true;
    d.DoDebugMessage(">>> " + std::string(msg::kDiscAtOnceOnly), 1);
  }
  // The write parameters of the data, with the disc's closing left to the end.
  const bool finalize = d.FinalizeDisc;
  d.FinalizeDisc = true;
  const bool parameters = d.SetWriteParameters(request_.testWrite, request_.underrun, true, kind_);
  d.FinalizeDisc = finalize;
  if (!parameters) {
    if (TSCSIDevice::WriteParametersUse(kind_) == TSCSIDevice::TWriteParametersUse::Required) {
      error = DriveError();
      return false;
    }
    ReportIgnored("MODE SELECT");
  }
  const uint32_t blocks = BlocksToWrite();
  const uint32_t start = request_.target == TWriteRequest::TTarget::Disc ? request_.startBlock : 0;
  if (!CdKind(kind_)) {
    // The speed asked for; the drive's fastest where none was.
    const uint16_t write = request_.writeSpeed ? request_.writeSpeed : d.DeviceMaxWriteSpeed();
    if (!d.SetStreamingSpeed(start, start + blocks,
                             static_cast<uint32_t>(request_.readSpeed / 1385.0 * 1440.25),
                             static_cast<uint32_t>(write / 1385.0 * 1440.25), 1000, 1000))
      ReportIgnored("SET STREAMING");
  }
  const int last = d.LastTrackNumber();
  track_ = static_cast<uint8_t>(last > 0 && last <= 0xFF ? last : d.SessionCount() + 1);
  if (SequentialDvdMinus(kind_)) {
    if (!d.SendTimeStamp(std::chrono::system_clock::now())) ReportIgnored("SEND DVD STRUCTURE");
    if (!d.ReserveTrack(blocks)) {
      error = DriveError();
      return false;
    }
    d.WaitForReady(10000, 1000);
  }
  if (kind_ == kKindDvdPlusRw && !request_.testWrite) {
    d.RefreshDiscInformation();
    const uint8_t background = d.DiscInformation()[7] & 0x03;
    if (background == 0 || background == 1) {
      if (!FormatDvdPlusRw(background == 1, error)) return false;
    }
    plusRwClose_ = background != 3;
  }
  if (kind_ == kKindDvdRwRestricted && !GrowFormattedArea(start + blocks, error)) return false;
  if (kind_ == kKindBdRe && d.UnformattedBdRe() &&
      !d.FormatBd(TSCSIDevice::TBdFormat::Quick, false, {})) {
    error = DriveError();
    return false;
  }
  if (kind_ == kKindDvdPlusRDl && request_.finalizeDisc && start == 0) SetLayerBreak(blocks);
  if (kind_ != kKindDvdRam && !request_.testWrite && request_.performOpc && !d.SendOPCInformation())
    ReportIgnored("SEND OPC INFORMATION");
  d.DoDebugMessage(
      ">>> " + msg::FormatText(msg::kStartingWriteProcess,
                               {std::string(MediumKindName(kind_)), WriteSpeedText(speed, kind_)}),
      1);
  if (request_.testWrite) d.DoDebugMessage(">>> " + std::string(msg::kTestDummyWrite), 1);
  return true;
}

// On rewritable DVD media a later session's descriptor set is copied to block 0, where
// readers look first. Only after the session's data are on the disc: until then block 0
// keeps pointing at the earlier sessions, which a failed or aborted burn leaves intact.
// The copy fills one 32-block write (FFh after the descriptors) unless the session
// starts within those blocks; a first session at block 0 carries its own.
bool TWriteJob::WriteDescriptorCopy(std::string& error) {
  const uint32_t start = request_.startBlock;
  if (request_.target != TWriteRequest::TTarget::Disc || !OverwritableMedium(kind_) || start == 0 ||
      request_.testWrite || !request_.descriptorCopy)
    return true;
  const auto& source = *request_.descriptorCopy;
  const uint32_t used = static_cast<uint32_t>((request_.descriptorCopyLength + 2047) / 2048);
  uint32_t blocks = start >= 32 ? 32 : std::min<uint32_t>(used, start);
  // Restricted overwrite takes whole 16-block units only.
  if (kind_ == kKindDvdRwRestricted) blocks = std::min<uint32_t>(start, (blocks + 15) / 16 * 16);
  if (blocks == 0) return true;
  std::vector<uint8_t> copy(size_t{blocks} * 2048, 0);
  std::copy_n(source.begin(), std::min(copy.size(), source.size()), copy.begin());
  if (!WriteBlock(0, blocks * 2048, copy.data(), error)) return false;
  if (!drive_.SynchronizeCache(1800000, false)) {
    error = DriveError();
    return false;
  }
  return true;
}

// One closing command, sent again while the drive is busy (with sendAgain a refusal is
// also sent once more). With the immediate bit the drive goes on closing after it
// answers; it is then waited for. False with `error` set when the closing failed.
bool TWriteJob::CloseStep(const std::function<bool()>& send, bool immediate, bool sendAgain,
                          std::string& error) {
  const TRetryResult result =
      RetryWhileBusy(drive_, cdb::kCloseBusy, send, [this] { return abort_.load(); });
  if (result != TRetryResult::Done && !(sendAgain && result != TRetryResult::Aborted && send())) {
    error = result == TRetryResult::Aborted ? std::string(msg::kOperationAborted) : DriveError();
    return false;
  }
  if (immediate && !drive_.WaitForOperation(kOperationBudgetMs, kPollMs)) {
    error = DriveError();
    return false;
  }
  return true;
}

// Closes the track and the session as the medium needs; with FinalizeDisc the disc too,
// where the medium can be finalized.
bool TWriteJob::CloseSession(std::string& error) {
  TSCSIDevice& d = drive_;
  const bool finalize = request_.finalizeDisc;
  auto close = [&](uint8_t function, uint8_t number) {
    return CloseStep([=, &d] { return d.CloseTrackSession(true, function, 0, 0, number); }, true,
                     false, error);
  };
  auto multisession = [&] {
    if (d.SetMultisessionField(finalize ? 0 : 3)) return true;
    error = DriveError();
    return false;
  };
  switch (kind_) {
    case kKindDvdPlusR:
    case kKindDvdPlusRDl:
      // Some drives read the multisession field when they finalize.
      if (!d.SetWriteParameters(request_.testWrite, request_.underrun, finalize, kind_))
        ReportIgnored("MODE SELECT");
      // Function 5 closes the session and finalizes the disc (minimal radius), for
      // single and double layer alike.
      return close(1, track_) && close(finalize ? 5 : 2, 0);
    case kKindDvdR:
    case kKindDvdRw:
    case kKindDvdRwSequential:
      // A disc written at once is closed by the drive with its track.
      if (discAtOnce_) return true;
      // The session close reads the multisession field of the write parameters: 11b
      // leaves room for another session, 00b closes the disc.
      return close(1, track_) && multisession() && close(2, 0);
    case kKindBdR:
    case kKindBdRRrm:
      // Function 110b finalizes a BD-R (MMC-6 6.3.3.2.3); a closed session leaves it
      // appendable.
      return close(1, track_) && close(finalize ? 6 : 2, 0);
    case kKindBdRe:
      return true;  // written in place: nothing to close
    case kKindDvdRwRestricted:
      return !quickGrown_ || close(2, 0);
    case kKindDvdPlusRw:
      // Ends a background format the way DVD-ROM drives read: a compatible close.
      return !plusRwClose_ || close(2, 0);
    default: {
      if (!d.SetWriteParameters(request_.testWrite, request_.underrun, finalize, kind_)) {
        error = DriveError();
        return false;
      }
      const bool immediate = d.CloseSessionImmediate();
      return CloseStep([=, &d] { return d.CloseSessionCommand(false, immediate, false); },
                       immediate, true, error);
    }
  }
}

void TWriteJob::FinishDisc() {
  TSCSIDevice& d = drive_;
  std::string error;
  uint32_t length, free;
  if (kind_ != kKindDvdRam) d.ReadBufferCapacity(length, free);
  if (OnFinalizing) OnFinalizing();
  if (!CdKind(kind_)) {
    // The drive writes out its buffer meanwhile: the display shows it draining.
    bool flushed = d.SynchronizeCache(kOperationBudgetMs, true);
    if (flushed) {
      const uint32_t size = d.DeviceBufferSize();
      uint32_t left = size;
      d.SetBufferState(size, left);
      flushed = d.WaitForOperation(kOperationBudgetMs, kPollMs, [&](int) {
        left = left > size / 960 ? left - size / 960 : 0;
        d.SetBufferState(size, left);
      });
    }
    if (!flushed) Fail(DriveError());
  } else if (!d.SynchronizeCache(120000, false) && !d.SynchronizeCache(120000, true)) {
    Fail(DriveError());
  }
  d.SetBufferState(0, 0);
  if (!cache_->ErrorText().empty()) return;
  if (!WriteDescriptorCopy(error)) return Fail(error);
  if (!request_.testWrite && kind_ != kKindDvdRam && request_.finalizeTrack && !CloseSession(error))
    return Fail(error);
  if (kind_ != kKindDvdRam) d.ReadBufferCapacity(length, free);
  d.RestoreDrive(kind_);
}

}  // namespace melvaro
