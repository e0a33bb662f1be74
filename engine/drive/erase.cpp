// Erasing: StartErase sends the erase for the medium kind and hands the waiting to the
// erase thread, which keeps a time-based progress, restores the drive and reports the
// end through OnEraseDone on the main thread.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "messages.h"
#include "platform/byte_order.h"
#include "scsi_device.h"

namespace melvaro {

namespace {

// FORMAT UNIT parameter lists: FOV and Immed, one descriptor.
constexpr uint8_t kDvdRamFormat[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x22, 0x21,
                                       0x20, 0x00, 0x00, 0x08, 0x00};  // 2 236 704 blocks, type 0
constexpr uint8_t kDvdPlusRwFormat[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05,
                                          0x40, 0x98, 0x00, 0x00, 0x00};  // 2 295 104 blocks, 26h

// The format list for a format type, its number of blocks and parameter the ones READ
// FORMAT CAPACITIES offers for that type (its first descriptor of the type: the drive's
// default); the fixed list where the drive offers none.
std::vector<uint8_t> FormatListFor(TSCSIDevice& d, const uint8_t (&fixed)[12], uint8_t type) {
  std::vector<uint8_t> list(fixed, fixed + 12);
  TSCSIDevice::TFormatCapacity current;
  std::vector<TSCSIDevice::TFormatCapacity> formats;
  if (!d.ReadFormatDescriptors(current, formats)) return list;
  for (const auto& f : formats) {
    if (f.type != type) continue;
    PutBe32(&list[4], f.blocks);
    // DVD+RW: the type-dependent parameter is 0 (no restart); DVD-RAM: the block length.
    if (type != 0x26) PutBe24(&list[9], f.parameter);
    break;
  }
  return list;
}

uint16_t EraseSecondsFor(uint8_t kind, uint8_t blankType) {
  const bool dvd = !CdKind(kind);
  if (blankType == 1) return dvd ? (kind == kKindDvdRw ? 180 : 600) : 150;
  if (blankType == 0) return dvd ? 4440 : 4500;
  return dvd ? 8880 : 4500;
}

}  // namespace

void TSCSIDevice::RestoreDrive(uint8_t kind) {
  // The write parameters of a CD (DVD media take none of these), and the drive's own
  // speeds: the fastest it reads and writes.
  if (CdKind(kind)) SetWriteParameters(false, false, false, 1);
  SetSpeed(0, 0);
  if (!CdKind(kind)) RestoreStreamingDefaults();
  RezeroUnit();
  AllowMediumRemoval(true);
  EjectMedium(false);
  RezeroUnit();
  TestUnitReady(5000);
}

bool TSCSIDevice::StartErase(uint8_t blankType) {
  // The drive is held from the first command to the erase's end.
  const bool claimedBefore = claimed_;
  if (!ClaimDrive()) return false;
  eraseClaim_ = !claimedBefore;
  const bool started = StartClaimedErase(blankType);
  if (!started && eraseClaim_) {
    ReleaseDrive();
    eraseClaim_ = false;
  }
  return started;
}

bool TSCSIDevice::StartBdFormat(TBdFormat format, bool full) {
  if (MediumKind() != kKindBdRe) {
    lastErrorText_ = "the disc is not a BD-RE";
    if (OnEraseDone) OnEraseDone(this, true);
    return false;
  }
  bdFormat_ = std::make_pair(format, full);
  const bool started = StartErase(format == TBdFormat::Quick ? 1 : 0);
  bdFormat_.reset();
  return started;
}

bool TSCSIDevice::StartClaimedErase(uint8_t blankType) {
  TestUnitReady(5000);
  EjectMedium(false);
  const uint8_t kind = MediumKind();
  CurrentMediumKind = kind;
  blankType_ = blankType;
  // Asked on the caller's thread of a drive the caller found ready: one question each
  // time, no wait (a drive that is not ready is not erased).
  auto ready = [&] { return TestUnitReady(5000); };
  if (!ready()) return false;
  if (kind != kKindDvdRam) {
    SetSpeed(ReadSpeed, WriteSpeed());
    SetWriteParameters(false, false, false, kind);
  }
  const uint16_t speed = CurrentWriteSpeed();
  if (!ready()) return false;
  DoDebugMessage(
      ">>> " + msg::FormatText(msg::kStartingEraseProcess,
                               {std::string(MediumKindName(kind)), SpeedText(speed, kind)}),
      1);

  bool started = false;
  if (kind == kKindDvdPlusRw) {
    const auto list = FormatListFor(*this, kDvdPlusRwFormat, 0x26);
    started = FormatUnit(0x11, list.data(), static_cast<uint32_t>(list.size()));
    if (!started) {
      RezeroUnit();  // the drive seeks back to its start meanwhile
      started = FormatUnit(0x11, list.data(), static_cast<uint32_t>(list.size()));
    }
  } else if (kind == kKindDvdRam && blankType == 1) {
    const std::vector<uint8_t> zeros(65536, 0);
    for (uint32_t block = 0; block <= 320; block += 32)
      WriteSectors(block, 32, 0x50, 65536, zeros.data());
    SynchronizeCache(30000, false);
    started = true;
  } else if (kind == kKindDvdRam) {
    const auto list = FormatListFor(*this, kDvdRamFormat, 0x00);
    started = FormatUnit(0x11, list.data(), static_cast<uint32_t>(list.size()));
  } else if (kind == kKindBdRe) {
    // A BD-RE takes no BLANK: it is formatted anew, quickly (00h) or with a full
    // certification (30h), unless a format of its own was asked for.
    const auto [format, full] = bdFormat_.value_or(
        std::make_pair(blankType == 1 ? TBdFormat::Quick : TBdFormat::WithSpares, blankType != 1));
    started = SendBdFormat(format, full);
  } else {
    started = Blank(blankType);
  }
  if (!started) {
    erasing_ = false;
    if (OnEraseDone) OnEraseDone(this, true);
    return false;
  }
  WaitForErase();  // the previous erase, long ended
  eraseProgress_ = 0;
  eraseProgressFromDrive_ = false;
  erasing_ = true;
  const uint16_t seconds = EraseSecondsFor(kind, blankType);
  eraseWorker_.Start(Dispatcher,
                     [this, kind, seconds](std::stop_token) { RunEraseThread(kind, seconds); });
  return true;
}

void TSCSIDevice::RunEraseThread(uint8_t kind, uint16_t eraseSeconds) {
  double a = 0;
  bool failureSeen = false;  // the drive said ERASE FAILURE at some point
  auto asc = [&] {
    if (lastSense_[12] == 0x51) failureSeen = true;
    return lastSense_[12];
  };
  // The drive's own progress, from the sense data of the last poll, once it gives one;
  // until then the time spent of the time such an erase takes. The figure never goes
  // back, and reaches 100 only when the erase is over.
  int shown = 0;
  auto show = [&](int drive) {
    int percent = shown;
    if (drive >= 0) {
      eraseProgressFromDrive_ = true;
      percent = drive;
    } else if (!eraseProgressFromDrive_) {
      percent = static_cast<int>(std::lround(a / eraseSeconds * 100));
    }
    shown = std::clamp(percent, shown, 99);
    eraseProgress_ = shown;
  };
  auto update = [&] { show(SenseProgress(lastSense_.data(), lastSense_.size())); };
  auto pollTur = [&] {
    if (!TestUnitReady(5000)) clock_.SleepMs(2000);
  };
  const std::vector<uint8_t> zeros(65536, 0);

  switch (kind) {
    case kKindDvdRwRestricted:
    case kKindDvdRwSequential:
      do {
        update();
        a += 1;
        pollTur();
        update();
      } while (asc() == 0x04 && a <= eraseSeconds);
      clock_.SleepMs(5000);
      do {
        update();
        a += 1;
        pollTur();
      } while (asc() == 0x04 && a <= eraseSeconds);
      break;
    case kKindDvdPlusRw: {
      do {
        clock_.SleepMs(2000);
        a += 2;
        RefreshDiscInformation();
        update();
      } while (asc() == 0x04);
      const uint32_t writes = blankType_ == 1 ? 65 : 71001;
      bool written = true;
      for (uint32_t i = 0; i < writes && written; ++i)
        written = WriteSectors(i * 32, 32, 0x50, 65536, zeros.data());
      if (written) {
        clock_.SleepMs(300);
        a += 1;
        update();
        SynchronizeCache(30000, false);
        // The background format ends the way DVD-ROM drives read (a compatible close).
        if (CloseTrackSession(true, 2, 0, 0, 0)) WaitForOperation(3600000, 1000);
      }
      break;
    }
    case kKindDvdRam:
      if (blankType_ == 1) {
        for (uint32_t i = 0; i < 65; ++i) WriteSectors(i * 32, 32, 0x50, 65536, zeros.data());
        SynchronizeCache(30000, false);
      }
      break;
    default:
      break;
  }

  if (slowEraseDrive_) {
    do {
      update();
      a += 2;
      pollTur();
    } while (asc() == 0x04 && a <= eraseSeconds);
    RefreshDiscInformation();
    clock_.SleepMs(5000);
  }
  if (!(TestUnitReady(5000) && RefreshDiscInformation())) {
    asc();
    if (kind != kKindDvdRam) {
      do {
        update();
        RefreshDiscInformation();
        a += 5;
        if (asc() == 0x04) clock_.SleepMs(5000);
      } while (asc() == 0x04 && a <= eraseSeconds);
    }
    do {
      update();
      a += 2;
      pollTur();
    } while (asc() == 0x04 && a <= eraseSeconds);
    do {
      update();
      uint8_t sense[40] = {};
      RequestSense(sense, sizeof sense);
      show(SenseProgress(sense, sizeof sense));
      a += 2;
      if (sense[0] == 0xF0) sense[12] = 0x04;
      if (sense[12] == 0x51) failureSeen = true;
      clock_.SleepMs(2000);
      if (sense[12] == 0) break;
    } while (a <= eraseSeconds);
  }
  if (transport_.TransportName() == kSptiTransportName) transport_.Reset();
  eraseProgress_ = 100;

  RestoreDrive(kind);

  // Only a drive that plainly says the erase failed makes it an error: an ERASE FAILURE
  // sense, or a disc that does not read blank now (BLANK media report an empty disc,
  // formatted media no longer hold an ISO 9660 volume).
  bool withError = failureSeen;
  if (!withError) {
    if (kind == kKindDvdRam || kind == kKindDvdPlusRw || kind == kKindBdRe) {
      withError = VolumeBlocks() != 0;
    } else {
      const int status = DiscStatus();
      withError = status == 1 || status == 2;
    }
  }
  if (eraseClaim_) {
    ReleaseDrive();
    eraseClaim_ = false;
  }
  erasing_ = false;
  // A drive object being destroyed waits for this thread: its event is not raised then.
  if (!destroying_)
    eraseWorker_.Raise([this, withError] {
      erasing_ = false;
      if (OnEraseDone && !destroying_) OnEraseDone(this, withError);
    });
}

int TSCSIDevice::SenseProgress(const uint8_t* sense, size_t length) {
  if (length < 18 || (sense[0] & 0x7E) != 0x70 || (sense[2] & 0x0F) != 0x02) return -1;
  if (sense[12] != 0x04 || (sense[13] != 0x04 && sense[13] != 0x07)) return -1;
  if (!(sense[15] & 0x80)) return -1;  // SKSV: the progress indication is valid
  return static_cast<int>(GetBe16(&sense[16]) * 100u / 65536u);
}

void TSCSIDevice::WaitForErase() {
  eraseWorker_.Wait();
}

}  // namespace melvaro
