// Recording: WRITE (10) on sequential and overwritable media, test writes, RESERVE
// TRACK and SYNCHRONIZE CACHE.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "logical_unit.h"
#include "operation_times.h"
#include "platform/byte_order.h"
#include "sense.h"

namespace melvaro::vrec {

std::optional<TCommandResult> TLogicalUnit::FindWriteTarget(TMedium& m, uint32_t block,
                                                            uint32_t count, TTrack*& track,
                                                            bool& newTrack) {
  track = nullptr;
  newTrack = false;
  if (m.complete) return Fail(kIllegalRequest, 0x21, 0x02);
  if (TTrack* growing = m.GrowingTrack(); growing && growing->NextWritable() == block) {
    track = growing;
  } else if (m.HasOpenSession()) {
    for (TTrack& t : m.sessions.back().tracks)
      if (!t.closed && t.reserved && !t.Full() && t.NextWritable() == block) track = &t;
  }
  if (!track) {
    // A new track's first write comes at the invisible track's next writable block,
    // after the pre-gap the drive records itself.
    const auto start = m.InvisibleTrackStart();
    if (!start || uint64_t{*start} + NewTrackPregap(m) != block || m.GrowingTrack())
      return Fail(kIllegalRequest, 0x21, 0x02);
    newTrack = true;
  }
  const uint64_t end = uint64_t{block} + count;
  if (end > m.capacity) return Fail(kIllegalRequest, 0x21, 0x00);
  if (track && track->reserved && end > uint64_t{track->start} + track->reserved)
    return Fail(kIllegalRequest, 0x21, 0x02);
  return std::nullopt;
}

TCommandResult TLogicalUnit::Write10(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  if (auto r = NotReady()) return *r;
  TMedium& m = *store_->Medium();
  TFaults& faults = store_->Faults();
  if (!WritesMedium(m)) return Fail(kIllegalRequest, 0x30, 0x05);
  if (faults.writeProtect) return Fail(kDataProtect, 0x27, 0x00);
  if (faults.busy) {
    --faults.busy;
    const bool busyStatus = faults.busyAnswered++ % 2 == 0;
    SaveFaults();
    if (busyStatus) {
      TCommandResult r;
      r.status = 0x08;
      return r;
    }
    return Fail(kNotReady, 0x04, 0x08);
  }
  // A session written at once takes its writes in the order of its cue sheet.
  if (atOnce_ && m.Info().cd && (page05_[2] & 0x0F) == 0x02) return WriteAtOnce(cdb, data, length);
  const uint32_t block = GetBe32(cdb + 2);
  const uint32_t count = GetBe16(cdb + 7);
  const uint32_t blockBytes = WriteBlockSize();
  if (uint64_t{count} * blockBytes > length) return Fail(kIllegalRequest, 0x24, 0x00);
  if (count == 0) return Good();
  if (m.IsOverwrite() && !m.TakesWrites()) return Fail(kNotReady, 0x30, 0x10);
  // Restricted overwrite records whole ECC blocks only (MMC-5); a BD-R whole clusters,
  // which this model asks of the host rather than padding them itself.
  if (m.kind == TMediumKind::DvdRwRo && (block % kDvdEccBlocks || count % kDvdEccBlocks))
    return Fail(kIllegalRequest, 0x21, 0x02);
  if (m.IsBdR() && (block % kBdClusterBlocks || count % kBdClusterBlocks))
    return Fail(kIllegalRequest, 0x21, 0x02);
  if (faults.writeErrorAt && *faults.writeErrorAt >= block &&
      *faults.writeErrorAt < uint64_t{block} + count)
    return Fail(kMediumError, 0x0C, 0x00);
  if (faults.goneAt && *faults.goneAt >= block && *faults.goneAt < uint64_t{block} + count) {
    faults.gone = true;
    SaveFaults();
    TCommandResult r;
    r.gone = true;
    return r;
  }

  if (m.IsOverwrite()) {
    if (uint64_t{block} + count > m.capacity) return Fail(kIllegalRequest, 0x21, 0x00);
    TakeFromBuffer(uint64_t{count} * 2048);
    if (!store_->WriteData(block, count, data, &storeError_)) return Fail(kMediumError, 0x0C, 0x00);
    m.recordedEnd = std::max(m.recordedEnd, block + count);
    MarkDirty();
    return Good();
  }

  if (TestWriteOn()) {
    // Simulation: the addresses are checked as for a real write, nothing is recorded.
    if (!simNext_ || *simNext_ != block) {
      TTrack* track;
      bool newTrack;
      if (auto r = FindWriteTarget(m, block, count, track, newTrack)) return *r;
    } else if (uint64_t{block} + count > m.capacity) {
      return Fail(kIllegalRequest, 0x21, 0x00);
    }
    TakeFromBuffer(uint64_t{count} * blockBytes);
    simNext_ = block + count;
    testWriteBlocks_ += count;
    return Good();
  }

  TTrack* track = nullptr;
  bool newTrack = false;
  if (auto r = FindWriteTarget(m, block, count, track, newTrack)) return *r;
  const bool audio = AudioWrite();
  if (track && track->recorded && track->audio != audio) return Fail(kIllegalRequest, 0x64, 0x00);
  TakeFromBuffer(uint64_t{count} * blockBytes);
  const uint32_t pregap = newTrack ? NewTrackPregap(m) : 0;
  bool written = true;
  if (pregap) {
    const std::vector<uint8_t> silence(size_t{pregap} * 2352, 0);
    written = store_->WriteAudio(block - pregap, pregap, silence.data(), &storeError_);
  }
  if (written && audio) {
    // Raw block types carry sub-channel bytes after each 2352-byte sector; only the
    // sector is kept.
    if (blockBytes == 2352) {
      written = store_->WriteAudio(block, count, data, &storeError_);
    } else {
      std::vector<uint8_t> sectors(size_t{count} * 2352);
      for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&sectors[size_t{i} * 2352], data + size_t{i} * blockBytes, 2352);
      written = store_->WriteAudio(block, count, sectors.data(), &storeError_);
    }
  } else if (written) {
    written = store_->WriteData(block, count, data, &storeError_);
  }
  if (!written) return Fail(kMediumError, 0x0C, 0x00);
  if (newTrack) {
    if (!m.HasOpenSession()) m.sessions.emplace_back();
    TTrack t;
    t.start = block - pregap;
    t.recorded = pregap;
    t.pregap = pregap;
    t.audio = audio;
    t.trackMode = m.Info().cd ? static_cast<uint8_t>(page05_[3] & 0x0F) : uint8_t{5};
    m.sessions.back().tracks.push_back(t);
    track = &m.sessions.back().tracks.back();
    SaveNow();  // a new track is a change of the disc's structure
  }
  track->recorded += count;
  MarkDirty();
  return Good();
}

TCommandResult TLogicalUnit::SynchronizeCache(const uint8_t* cdb) {
  if (auto r = NotReady()) return *r;
  if (store_->Faults().flushError) return Fail(kMediumError, 0x0C, 0x00);
  const bool immediate = cdb[1] & 0x02;
  TakeFromBuffer(0);
  if (config_.throughput != TThroughput::Unlimited && bufferFill_ > 0) {
    const double seconds = bufferFill_ / DrainRate();
    if (immediate)
      StartOperation(static_cast<uint32_t>(seconds * 1000), 0x08);  // long write in progress
    else
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  bufferFill_ = 0;
  // A CD recorder writing track-at-once ends the open track with its run-out when it
  // empties its buffer; the next write then starts a new track.
  TMedium& m = *store_->Medium();
  if (atOnce_) FinishAtOnce(m);
  if (m.Info().cd && (page05_[2] & 0x0F) == 0x01 && !TestWriteOn()) {
    if (TTrack* open = m.GrowingTrack()) {
      open->closed = true;
      dirty_ = true;
    }
  }
  // Disc-at-once on DVD-R/-RW (MMC-5 4.3.6.3): once the reserved track is written whole,
  // the flush ends the recording: the drive closes the track, the session and the disc
  // (lead-out), which takes as long as closing a disc.
  bool closedDisc = false;
  if (m.IsDvdMinusSequential() && (page05_[2] & 0x0F) == 0x02 && !TestWriteOn() &&
      m.HasOpenSession() && !m.sessions.back().tracks.empty()) {
    TTrack& last = m.sessions.back().tracks.back();
    if (last.reserved && last.Full()) {
      last.closed = true;
      m.sessions.back().closed = true;
      m.complete = true;
      dirty_ = closedDisc = true;
    }
  }
  if (dirty_) SaveNow();
  if (closedDisc) {
    const uint32_t ms = config_.OperationMs(seconds::kDvdMinusCloseDisc);
    if (immediate)
      StartOperation(ms, 0x07);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  return Good();
}

// RESERVE TRACK (MMC-5 6.31): a track of fixed size at the invisible track's start.
TCommandResult TLogicalUnit::ReserveTrack(const uint8_t* cdb) {
  if (auto r = NotReady()) return *r;
  TMedium& m = *store_->Medium();
  if (!m.IsSequential() || !WritesMedium(m)) return Fail(kIllegalRequest, 0x30, 0x05);
  if (store_->Faults().writeProtect) return Fail(kDataProtect, 0x27, 0x00);
  uint32_t blocks = GetBe32(cdb + 5);
  if (TestWriteOn()) return Good();
  const auto start = m.InvisibleTrackStart();
  if (!start || m.GrowingTrack()) return Fail(kIllegalRequest, 0x2C, 0x00);
  const uint32_t unit = m.RecordingUnit();
  blocks = (blocks + unit - 1) / unit * unit;
  if (blocks == 0 || uint64_t{*start} + blocks > m.capacity)
    return Fail(kIllegalRequest, 0x21, 0x00);
  if (!m.HasOpenSession()) m.sessions.emplace_back();
  TTrack t;
  t.start = *start;
  t.reserved = blocks;
  t.trackMode = m.Info().cd ? static_cast<uint8_t>(page05_[3] & 0x0F) : uint8_t{5};
  t.audio = AudioWrite();
  m.sessions.back().tracks.push_back(t);
  SaveNow();
  return Good();
}

}  // namespace melvaro::vrec
