// Session-at-once on CD (MMC-5 4.2.4.4, 6.33): SEND CUE SHEET checks and keeps the
// cue sheet; the host then writes in order from the first block the sheet implies (the
// lead-in's first block when the lead-in carries CD-Text in its R-W sub-channel, else
// block -150, the pause before track 1) to the block before the lead-out; the flush
// after the last block records the session with its tracks, their pauses and index
// points, and the lead-in's CD-Text. A flush before the end leaves the tracks written
// so far and a disc that takes nothing more, as a drive that ran out of data does.
//
// The model records audio sessions only: the cue sheet's tracks are two-channel audio
// (data form 00h), the lead-in and lead-out audio (01h, the lead-in with 40h for
// CD-Text), track 1 starts with the two-second pause, every track lasts four seconds.
#include <algorithm>
#include <cstring>
#include <vector>

#include "logical_unit.h"
#include "platform/byte_order.h"
#include "sense.h"

namespace melvaro::vrec {

namespace {

constexpr uint8_t kLeadOut = 0xAA;
constexpr uint8_t kFormAudio = 0x00;
constexpr uint8_t kFormLeadInAudio = 0x01;
constexpr uint8_t kFormCdTextFlag = 0x40;
constexpr int32_t kShortestTrack = 300;
constexpr uint32_t kLeadInBlockBytes = 96;
constexpr size_t kPackBytes = 18;

// Four packs from 96 bytes of R-W sub-channel: each 4 six-bit symbols give 3 bytes.
void SubChannelToPacks(const uint8_t* in96, uint8_t* packs72) {
  for (int i = 0, o = 0; i < 96; i += 4, o += 3) {
    const uint8_t a = in96[i] & 0x3F, b = in96[i + 1] & 0x3F, c = in96[i + 2] & 0x3F,
                  d = in96[i + 3] & 0x3F;
    packs72[o] = static_cast<uint8_t>(a << 2 | b >> 4);
    packs72[o + 1] = static_cast<uint8_t>((b & 0x0F) << 4 | c >> 2);
    packs72[o + 2] = static_cast<uint8_t>((c & 0x03) << 6 | d);
  }
}

}  // namespace

TCommandResult TLogicalUnit::FailParameterByte(uint32_t byte) const {
  TCommandResult r = Fail(kIllegalRequest, 0x26, 0x00);
  r.sense[15] = 0x80;  // SKSV; C/D 0: the parameter list
  PutBe16(&r.sense[16], std::min<uint32_t>(byte, 0xFFFF));
  return r;
}

TCommandResult TLogicalUnit::SendCueSheet(const uint8_t* cdb, const uint8_t* data,
                                          uint32_t length) {
  if (auto r = NotReady()) return *r;
  TMedium& m = *store_->Medium();
  if (!m.Info().cd || !WritesMedium(m)) return Fail(kIllegalRequest, 0x30, 0x05);
  if (store_->Faults().writeProtect) return Fail(kDataProtect, 0x27, 0x00);
  // A cue sheet belongs to session-at-once on a disc that takes a first session.
  if ((page05_[2] & 0x0F) != 0x02 || !m.Untouched() || m.complete)
    return Fail(kIllegalRequest, 0x2C, 0x00);
  const uint32_t size = GetBe24(cdb + 6);
  if (size == 0 || size % 8 || size > length) return Fail(kIllegalRequest, 0x1A, 0x00);
  if (store_->Faults().refuseCueSheet) return FailParameterByte(3);

  TAtOnceSession s;
  bool leadIn = false, leadOut = false;
  int track = 0, index = -1;
  int32_t last = -151;  // the address of the previous entry
  for (uint32_t at = 0; at < size; at += 8) {
    const uint8_t* e = data + at;
    const uint8_t adr = e[0] & 0x0F;
    if (adr == 2 || adr == 3) continue;  // catalogue number, ISRC: not recorded here
    if (adr != 1) return FailParameterByte(at);
    if (e[0] & 0x40) return FailParameterByte(at);  // a data track
    if (leadOut) return FailParameterByte(at);      // nothing after the lead-out
    if (e[6] >= 60 || e[7] >= 75) return FailParameterByte(at + 5);
    const int32_t block = e[5] * 4500 + e[6] * 75 + e[7] - 150;
    const uint8_t tno = e[1], idx = e[2], form = e[3];
    if (!leadIn) {
      if (tno != 0) return FailParameterByte(at + 1);
      if (idx != 0) return FailParameterByte(at + 2);
      if ((form & ~kFormCdTextFlag) != kFormLeadInAudio) return FailParameterByte(at + 3);
      if (block != -150) return FailParameterByte(at + 5);
      s.cdText = form & kFormCdTextFlag;
      leadIn = true;
      continue;
    }
    if (tno == kLeadOut) {
      if (track == 0 || index < 1) return FailParameterByte(at + 1);
      if (idx != 1) return FailParameterByte(at + 2);
      if (form != kFormLeadInAudio) return FailParameterByte(at + 3);
      if (block <= last) return FailParameterByte(at + 5);
      s.leadOut = block;
      leadOut = true;
      continue;
    }
    if (form != kFormAudio) return FailParameterByte(at + 3);
    if (tno == track) {
      // A further index of the current track.
      if (idx != index + 1 || idx > 99) return FailParameterByte(at + 2);
    } else {
      if (tno != track + 1 || tno > 99 || (track > 0 && index < 1))
        return FailParameterByte(at + 1);
      if (idx > 1) return FailParameterByte(at + 2);
      // Track 1 begins with its two-second pause at 00:00:00.
      if (tno == 1 && (idx != 0 || block != -150)) return FailParameterByte(at + 2);
      track = tno;
      s.tracks.push_back({block, block});
    }
    if (block <= last) return FailParameterByte(at + 5);
    if (idx == 1) {
      s.tracks.back().index1 = block;
      if (tno == 1 && block != 0) return FailParameterByte(at + 5);
    }
    index = idx;
    last = block;
  }
  if (!leadIn || s.tracks.empty()) return FailParameterByte(0);
  if (!leadOut) return FailParameterByte(size - 8);
  for (size_t i = 0; i < s.tracks.size(); ++i) {
    const int32_t end = i + 1 < s.tracks.size() ? s.tracks[i + 1].index0 : s.leadOut;
    if (end - s.tracks[i].index1 < kShortestTrack) return Fail(kIllegalRequest, 0x26, 0x00);
  }
  if (s.leadOut > static_cast<int32_t>(m.capacity)) return Fail(kIllegalRequest, 0x21, 0x00);
  s.first = s.cdText ? kCdLeadInStart : -150;
  s.next = s.first;
  atOnce_ = std::move(s);
  simNext_.reset();
  return Good();
}

TCommandResult TLogicalUnit::WriteAtOnce(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  TAtOnceSession& s = *atOnce_;
  TFaults& faults = store_->Faults();
  const auto block = static_cast<int32_t>(GetBe32(cdb + 2));
  const uint32_t count = GetBe16(cdb + 7);
  if (count == 0) return Good();
  if (block != s.next) return Fail(kIllegalRequest, 0x21, 0x02);
  const int64_t end = int64_t{block} + count;
  if (block < -150) {
    // The lead-in: 96 bytes of R-W sub-channel a block, up to the pause before track 1.
    if (end > -150) return Fail(kIllegalRequest, 0x21, 0x02);
    if (uint64_t{count} * kLeadInBlockBytes > length) return Fail(kIllegalRequest, 0x24, 0x00);
    TakeFromBuffer(uint64_t{count} * kLeadInBlockBytes);
    for (uint32_t i = 0; i < count && !s.packsComplete; ++i) {
      uint8_t packs[4 * kPackBytes];
      SubChannelToPacks(data + size_t{i} * kLeadInBlockBytes, packs);
      for (size_t k = 0; k < 4 && !s.packsComplete; ++k) {
        const uint8_t* p = packs + k * kPackBytes;
        if (s.leadInPacks.size() >= kPackBytes &&
            std::memcmp(p, s.leadInPacks.data(), kPackBytes) == 0)
          s.packsComplete = true;
        else if (s.leadInPacks.size() < 8 * 256 * kPackBytes)
          s.leadInPacks.insert(s.leadInPacks.end(), p, p + kPackBytes);
      }
    }
    s.next = static_cast<int32_t>(end);
    return Good();
  }
  const uint32_t blockBytes = WriteBlockSize();
  if (uint64_t{count} * blockBytes > length) return Fail(kIllegalRequest, 0x24, 0x00);
  if (end > s.leadOut) return Fail(kIllegalRequest, 0x21, 0x00);
  if (block >= 0 && faults.writeErrorAt && *faults.writeErrorAt >= static_cast<uint32_t>(block) &&
      *faults.writeErrorAt < end)
    return Fail(kMediumError, 0x0C, 0x00);
  TakeFromBuffer(uint64_t{count} * blockBytes);
  if (TestWriteOn()) {
    testWriteBlocks_ += count;
  } else {
    // The pause before track 1 (blocks -150 to -1) holds silence; from block 0 on the
    // sectors are kept, without the sub-channel bytes of raw block types.
    const uint32_t skip = block < 0 ? static_cast<uint32_t>(-block) : 0;
    if (skip < count) {
      const uint32_t keep = count - skip;
      std::vector<uint8_t> sectors(size_t{keep} * 2352);
      for (uint32_t i = 0; i < keep; ++i)
        std::memcpy(&sectors[size_t{i} * 2352], data + size_t{skip + i} * blockBytes, 2352);
      if (!store_->WriteAudio(static_cast<uint32_t>(block + skip), keep, sectors.data(),
                              &storeError_))
        return Fail(kMediumError, 0x0C, 0x00);
    }
  }
  s.next = static_cast<int32_t>(end);
  return Good();
}

void TLogicalUnit::FinishAtOnce(TMedium& m) {
  const TAtOnceSession s = std::move(*atOnce_);
  atOnce_.reset();
  // Nothing of the program area reached the drive: it records nothing.
  if (s.next <= 0 || TestWriteOn()) return;
  TSession session;
  session.closed = true;
  session.atOnce = true;
  session.firstPause = static_cast<uint32_t>(-s.tracks.front().index0);
  for (size_t i = 0; i < s.tracks.size(); ++i) {
    const TCueTrack& c = s.tracks[i];
    const int32_t end =
        std::min(i + 1 < s.tracks.size() ? s.tracks[i + 1].index0 : s.leadOut, s.next);
    const int32_t start = std::max(c.index0, 0);
    if (end <= start) break;
    TTrack t;
    t.start = static_cast<uint32_t>(start);
    t.pregap = static_cast<uint32_t>(std::max(c.index1, 0) - start);
    t.recorded = static_cast<uint32_t>(end - start);
    t.pregap = std::min(t.pregap, t.recorded);
    t.closed = true;
    t.audio = true;
    t.trackMode = 0;
    session.tracks.push_back(t);
  }
  m.sessions.push_back(session);
  // A session cut short leaves a disc that takes nothing more; otherwise the
  // multisession field of the write parameters decides.
  m.complete = s.next < s.leadOut || (page05_[3] >> 6) == 0;
  if (s.cdText) m.cdText = s.leadInPacks;
  dirty_ = true;
}

}  // namespace melvaro::vrec
