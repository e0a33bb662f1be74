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
// Long closes, flushes and formats are sent with the immediate bit and waited for by
// REQUEST SENSE and READ DISC INFORMATION (WaitForOperation).
#include <cstring>
#include <vector>

#include "burner/disc_burner.h"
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

bool CdKind(uint8_t kind) {
  return kind < kKindDvdRom || kind >= kKindDdcdRom;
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

// "40X (7,056 KB/s)" or "8.0X (11,080 KB/s)": the write thread's speed text.
std::string WriteSpeedText(uint16_t speed, uint8_t kind) {
  std::string text = TSCSIDevice::SpeedText(speed, kind >= 5 && kind <= 11 ? 6 : 1);
  const size_t x = text.find('X');
  return x == std::string::npos ? text : text.insert(x + 1, " ");
}

}  // namespace

std::string TDiscBurner::CheckMediumForJob(uint8_t kind) {
  if (kind == kKindUnknown && CurrentProfile() != 0)
    return msg::Format(msg::kMediumNotWritable, std::string(MediumNameOfProfile(CurrentProfile())));
  if (TestWrite && !SimulationPossible(kind))
    return msg::Format(msg::kTestWriteNotPossible, std::string(MediumKindNames[kind & 0x0F]));
  return {};
}

// The blocks a disc job writes: every WRITE of a compilation on DVD carries 32 blocks;
// an image is written as it is, its last write completed to the 16-block ECC unit.
uint32_t TDiscBurner::BlocksToWrite(uint8_t kind) {
  const auto blocks = static_cast<uint32_t>(ImageBlocks());
  if (CdKind(kind)) return std::max<uint32_t>(blocks, 300);
  return imageJob_ ? (static_cast<uint32_t>(ImageBlockCount) + 15) / 16 * 16
                   : (blocks + 31) / 32 * 32;
}

// FORMAT UNIT with the DVD+RW basic format (26h); with `restart` a background format that
// was stopped goes on where it stopped. The drive formats in the background: the disc
// takes writes at once.
bool TDiscBurner::FormatDvdPlusRw(bool restart, std::string& error) {
  TFormatCapacity current;
  std::vector<TFormatCapacity> formats;
  uint32_t blocks = 0xFFFFFFFF;
  if (ReadFormatDescriptors(current, formats))
    for (const TFormatCapacity& f : formats)
      if (f.type == 0x26) blocks = f.blocks;
  DoDebugMessage(">>> " + std::string(restart ? msg::kRestartingFormat : msg::kFormattingDvdPlusRw),
                 1);
  const auto list = FormatList(blocks, 0x26, restart ? 1 : 0);
  if (!FormatUnit(0x11, list.data(), static_cast<uint32_t>(list.size())) ||
      !WaitForOperation(kOperationBudgetMs, kPollMs)) {
    error = DriveError();
    return false;
  }
  return true;
}

// A restricted-overwrite DVD-RW formatted quickly holds less than the disc: when this
// session ends past the formatted area, the area is grown with format 13h (quick grow of
// the last border), which the drive offers only where it can.
bool TDiscBurner::GrowFormattedArea(uint32_t end, std::string& error) {
  TFormatCapacity current;
  std::vector<TFormatCapacity> formats;
  if (!ReadFormatDescriptors(current, formats) || current.type != 2 || end <= current.blocks)
    return true;
  // Only behind a complete last border (MMC-5 6.5.4.2.8).
  if (!RefreshDiscInformation() || ((discInformation_[2] >> 2) & 0x03) != 3) return true;
  for (const TFormatCapacity& f : formats) {
    if (f.type != 0x13 || f.blocks == 0) continue;
    DoDebugMessage(">>> " + msg::Format(msg::kQuickGrow, f.blocks), 1);
    const auto list = FormatList(f.blocks, 0x13, 16);
    if (!FormatUnit(0x11, list.data(), static_cast<uint32_t>(list.size())) ||
        !WaitForOperation(kOperationBudgetMs, kPollMs)) {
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
void TDiscBurner::SetLayerBreak(uint32_t end) {
  uint8_t boundary[12];
  if (!ReadDVDStructure(0x20, boundary, sizeof boundary))
    return ReportIgnored("READ DVD STRUCTURE");
  if (GetBe16(boundary) < 10 || (boundary[4] & 0x80)) return;  // set already
  const uint32_t layer0 = GetBe32(&boundary[8]);
  const uint32_t blocks = (end + 15) / 16 * 16;
  if (blocks <= layer0) return;
  const uint32_t split = (blocks / 16 + 1) / 2 * 16;
  uint8_t list[12] = {0, 10};
  PutBe32(&list[8], split);
  if (SendDVDStructure(0x20, list, sizeof list))
    DoDebugMessage(">>> " + msg::Format(msg::kLayerBreak, split), 1);
  else
    ReportIgnored("SEND DVD STRUCTURE");
}

bool TDiscBurner::PrepareDrive(uint8_t& kind, uint8_t& track, bool& bufferPolls,
                               std::string& error) {
  uint32_t length, free;
  bufferPolls = ReadBufferCapacity(length, free);
  kind = MediumKind();
  jobKind_ = kind;
  SharedDriveState().CurrentMediumKind = kind;
  discAtOnce_ = quickGrown_ = plusRwClose_ = false;
  EjectMedium(false);
  if (kind != kKindDvdPlusRw) RezeroUnit();
  SetSpeed(ReadSpeed, WriteSpeed());
  WaitForReady(10000, 1000);
  const uint16_t speed = CurrentWriteSpeed();
  if (SequentialDvdMinus(kind) && kind != kKindDvdR && !IncrementalWritable()) {
    discAtOnce_ = true;
    DoDebugMessage(">>> " + std::string(msg::kDiscAtOnceOnly), 1);
  }
  const bool finalize = FinalizeDisc;
  FinalizeDisc = true;
  const bool parameters = SetWriteParameters(TestWrite, UnderrunProtection, true, kind);
  FinalizeDisc = finalize;
  if (!parameters) {
    if (WriteParametersUse(kind) == TWriteParametersUse::Required) {
      error = DriveError();
      return false;
    }
    ReportIgnored("MODE SELECT");
  }
  const uint32_t blocks = BlocksToWrite(kind);
  if (!CdKind(kind)) {
    // The speed asked for; the drive's fastest where none was.
    const uint16_t write = WriteSpeed() ? WriteSpeed() : DeviceMaxWriteSpeed();
    if (!SetStreamingSpeed(StartBlock, StartBlock + blocks,
                           static_cast<uint32_t>(ReadSpeed / 1385.0 * 1440.25),
                           static_cast<uint32_t>(write / 1385.0 * 1440.25), 1000, 1000))
      ReportIgnored("SET STREAMING");
  }
  const int last = LastTrackNumber();
  track = static_cast<uint8_t>(last > 0 && last <= 0xFF ? last : SessionCount() + 1);
  if (SequentialDvdMinus(kind)) {
    if (!SendTimeStamp(std::chrono::system_clock::now())) ReportIgnored("SEND DVD STRUCTURE");
    if (!ReserveTrack(blocks)) {
      error = DriveError();
      return false;
    }
    WaitForReady(10000, 1000);
  }
  if (kind == kKindDvdPlusRw && !TestWrite) {
    RefreshDiscInformation();
    const uint8_t background = discInformation_[7] & 0x03;
    if (background == 0 || background == 1) {
      if (!FormatDvdPlusRw(background == 1, error)) return false;
    }
    plusRwClose_ = background != 3;
  }
  if (kind == kKindDvdRwRestricted && !GrowFormattedArea(StartBlock + blocks, error)) return false;
  if (kind == kKindDvdPlusRDl && FinalizeDisc && StartBlock == 0) SetLayerBreak(blocks);
  if (kind != kKindDvdRam && !TestWrite && PerformOPC && !SendOPCInformation())
    ReportIgnored("SEND OPC INFORMATION");
  DoDebugMessage(">>> " + msg::FormatText(msg::kStartingWriteProcess,
                                          {std::string(MediumKindNames[kind & 0x0F]),
                                           WriteSpeedText(speed, kind)}),
                 1);
  if (TestWrite) DoDebugMessage(">>> " + std::string(msg::kTestDummyWrite), 1);
  return true;
}

// On rewritable DVD media a later session's descriptor set is copied to block 0, where
// readers look first. Only after the session's data are on the disc: until then block 0
// keeps pointing at the earlier sessions, which a failed or aborted burn leaves intact.
// The copy fills one 32-block write (FFh after the descriptors) unless the session
// starts within those blocks; a first session at block 0 carries its own.
bool TDiscBurner::WriteDescriptorCopy(uint8_t kind, std::string& error) {
  if (imageJob_ || !OverwritableMedium(kind) || StartBlock == 0 || TestWrite) return true;
  const uint32_t used = static_cast<uint32_t>((DescriptorCopyLength() + 2047) / 2048);
  uint32_t blocks = StartBlock >= 32 ? 32 : std::min<uint32_t>(used, StartBlock);
  // Restricted overwrite takes whole 16-block units only.
  if (kind == kKindDvdRwRestricted)
    blocks = std::min<uint32_t>(StartBlock, (blocks + 15) / 16 * 16);
  if (blocks == 0) return true;
  std::vector<uint8_t> copy(size_t{blocks} * 2048, 0);
  const size_t have = std::min(copy.size(), DescriptorCopy().size());
  std::copy_n(DescriptorCopy().begin(), have, copy.begin());
  if (!WriteBlock(0, blocks * 2048, copy.data(), error)) return false;
  if (!SynchronizeCache(1800000, false)) {
    error = DriveError();
    return false;
  }
  return true;
}

// One closing command, sent again while the drive is busy (with sendAgain a refusal is
// also sent once more). With the immediate bit the drive goes on closing after it
// answers; it is then waited for. False with `error` set when the closing failed.
bool TDiscBurner::CloseStep(const std::function<bool()>& send, bool immediate, bool sendAgain,
                            std::string& error) {
  const TRetryResult result =
      RetryWhileBusy(*this, cdb::kCloseBusy, send, [this] { return abort_.load(); });
  if (result != TRetryResult::Done && !(sendAgain && result != TRetryResult::Aborted && send())) {
    error = result == TRetryResult::Aborted ? std::string(msg::kOperationAborted) : DriveError();
    return false;
  }
  if (immediate && !WaitForOperation(kOperationBudgetMs, kPollMs)) {
    error = DriveError();
    return false;
  }
  return true;
}

// Closes the track and the session as the medium needs; with FinalizeDisc the disc too,
// where the medium can be finalized.
bool TDiscBurner::CloseSession(uint8_t kind, uint8_t track, std::string& error) {
  auto close = [&](uint8_t function, uint8_t number) {
    return CloseStep([=, this] { return CloseTrackSession(true, function, 0, 0, number); }, true,
                     false, error);
  };
  auto multisession = [&] {
    if (SetMultisessionField(FinalizeDisc ? 0 : 3)) return true;
    error = DriveError();
    return false;
  };
  switch (kind) {
    case kKindDvdPlusR:
    case kKindDvdPlusRDl:
      // Some drives read the multisession field when they finalize.
      if (!SetWriteParameters(TestWrite, UnderrunProtection, FinalizeDisc, kind))
        ReportIgnored("MODE SELECT");
      // Function 5 closes the session and finalizes the disc (minimal radius), for
      // single and double layer alike.
      return close(1, track) && close(FinalizeDisc ? 5 : 2, 0);
    case kKindDvdR:
    case kKindDvdRw:
    case kKindDvdRwSequential:
      // A disc written at once is closed by the drive with its track.
      if (discAtOnce_) return true;
      // The session close reads the multisession field of the write parameters: 11b
      // leaves room for another session, 00b closes the disc.
      return close(1, track) && multisession() && close(2, 0);
    case kKindDvdRwRestricted:
      return !quickGrown_ || close(2, 0);
    case kKindDvdPlusRw:
      // Ends a background format the way DVD-ROM drives read: a compatible close.
      return !plusRwClose_ || close(2, 0);
    default: {
      if (!SetWriteParameters(TestWrite, UnderrunProtection, FinalizeDisc, kind)) {
        error = DriveError();
        return false;
      }
      const bool immediate = SharedDriveState().CloseSessionImmediate;
      return CloseStep([=, this] { return CloseSessionCommand(false, immediate, false); },
                       immediate, true, error);
    }
  }
}

void TDiscBurner::FinishDisc(uint8_t kind, uint8_t track) {
  // The job's first failure stands; a later one only when there was none.
  std::string error;
  auto fail = [&](const std::string& text) {
    if (cache_->ErrorText().empty()) cache_->SetErrorText(text);
    cache_->Abort();
  };
  uint32_t length, free;
  if (kind != kKindDvdRam) ReadBufferCapacity(length, free);
  if (OnFinalizingTrack) OnFinalizingTrack(this);
  if (!CdKind(kind)) {
    // The drive writes out its buffer meanwhile: the display shows it draining.
    bool flushed = SynchronizeCache(kOperationBudgetMs, true);
    if (flushed) {
      deviceFreeBufferSize_ = deviceBufferSize_.load();
      flushed = WaitForOperation(kOperationBudgetMs, kPollMs, [this](int) {
        const uint32_t step = deviceBufferSize_ / 960;
        deviceFreeBufferSize_ = deviceFreeBufferSize_ > step ? deviceFreeBufferSize_ - step : 0;
      });
    }
    if (!flushed) fail(DriveError());
  } else if (!SynchronizeCache(120000, false) && !SynchronizeCache(120000, true)) {
    fail(DriveError());
  }
  deviceBufferSize_ = 0;
  deviceFreeBufferSize_ = 0;
  if (!cache_->ErrorText().empty()) return;
  if (!WriteDescriptorCopy(kind, error)) return fail(error);
  if (!TestWrite && kind != kKindDvdRam && FinalizeTrack && !CloseSession(kind, track, error))
    return fail(error);
  if (kind != kKindDvdRam) ReadBufferCapacity(length, free);
  RestoreDrive(kind);
}

}  // namespace melvaro
