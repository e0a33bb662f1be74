// Write parameters: mode page 05h and the pages MODE SENSE reports with it (2Ah, 30h),
// MODE SELECT (10) and what the page's fields mean for writing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "logical_unit.h"
#include "platform/byte_order.h"
#include "sense.h"

namespace melvaro::vrec {

namespace {

// Bytes per block for a write-parameters data block type (MMC-5 7.5.4.9); 0: reserved.
uint32_t DataBlockBytes(uint8_t type) {
  switch (type) {
    case 0:
      return 2352;
    case 1:
      return 2368;
    case 2:
    case 3:
      return 2448;
    case 8:
    case 10:
      return 2048;
    case 9:
      return 2336;
    case 11:
      return 2056;
    case 12:
      return 2324;
    case 13:
      return 2332;
    default:
      return 0;
  }
}

}  // namespace

uint32_t TLogicalUnit::WriteBlockSize() const {
  const TMedium* m = store_->Medium();
  if (m && !m->Info().cd) return 2048;
  const uint32_t bytes = DataBlockBytes(page05_[4] & 0x0F);
  return bytes ? bytes : 2048;
}

bool TLogicalUnit::AudioWrite() const {
  const TMedium* m = store_->Medium();
  return m && m->Info().cd && (page05_[3] & 0x04) == 0 && (page05_[4] & 0x0F) <= 3;
}

uint32_t TLogicalUnit::NewTrackPregap(const TMedium& m) const {
  if (!AudioWrite() || (page05_[2] & 0x0F) != 0x01) return 0;  // audio track-at-once only
  if (!m.HasOpenSession() || m.sessions.back().tracks.empty()) return 0;
  return GetBe16(&page05_[14]);
}

// MODE SENSE (10) (SPC-3). Pages 05h and 2Ah carry the PS bit: real drives report
// them savable (though they refuse to save them).
TCommandResult TLogicalUnit::ModeSense(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  const uint8_t page = cdb[2] & 0x3F;
  const uint8_t control = cdb[2] >> 6;  // 0 current, 1 changeable, 2 default, 3 saved
  if (control == 3) return Fail(kIllegalRequest, 0x39, 0x00);  // saving not supported
  std::vector<uint8_t> pages;

  auto add05 = [&] {
    std::array<uint8_t, 52> p = page05_;
    if (control == 1) {
      p.fill(0xFF);
      p[0] = 0x05;
      p[1] = 0x32;
    } else if (control == 2) {
      p = DefaultWriteParameters();
    }
    p[0] = 0x80 | 0x05;
    pages.insert(pages.end(), p.begin(), p.end());
  };
  // MM Capabilities and Mechanical Status page (MMC-3 6.3.11) with its write speed
  // performance descriptors.
  auto add2A = [&] {
    const auto& speeds = WriteSpeeds();
    std::vector<uint8_t> p(32 + 4 * speeds.size(), 0);
    p[0] = 0x80 | 0x2A;
    p[1] = static_cast<uint8_t>(p.size() - 2);
    if (control != 1) {
      const TMedium* m = store_->Medium();
      const uint16_t maxRead = m && m->IsBd()       ? config_.bdReadSpeed
                               : m && !m->Info().cd ? config_.dvdReadSpeed
                                                    : config_.cdReadSpeed;
      const uint16_t maxWrite =
          speeds.empty() ? 0 : *std::max_element(speeds.begin(), speeds.end());
      const bool defaults = control == 2;
      p[2] = config_.capabilities[0];
      p[3] = config_.capabilities[1];
      p[4] = config_.capabilities[2];
      p[5] = 0x03;  // CD-DA commands supported, accurate stream
      p[6] = 0x29;  // tray loading, eject, lock
      PutBe16(&p[8], maxRead);
      PutBe16(&p[10], 256);  // volume levels
      PutBe16(&p[12], static_cast<uint16_t>(config_.bufferKb));
      PutBe16(&p[14], defaults ? maxRead : CurrentReadSpeed());
      PutBe16(&p[18], maxWrite);
      PutBe16(&p[20], defaults ? maxWrite : CurrentWriteSpeed());
      PutBe16(&p[28], defaults ? maxWrite : CurrentWriteSpeed());
      PutBe16(&p[30], static_cast<uint16_t>(speeds.size()));
      std::vector<uint16_t> sorted(speeds.begin(), speeds.end());
      std::sort(sorted.rbegin(), sorted.rend());
      for (size_t i = 0; i < sorted.size(); ++i) PutBe16(&p[32 + 4 * i + 2], sorted[i]);
    }
    pages.insert(pages.end(), p.begin(), p.end());
  };
  auto add30 = [&] {
    const uint8_t p[4] = {0x30, 0x02, 0x00, 0x00};
    pages.insert(pages.end(), p, p + 4);
  };

  if (page == 0x05)
    add05();
  else if (page == 0x2A)
    add2A();
  else if (page == 0x30 && config_.page30)
    add30();
  else if (page == 0x3F) {
    add05();
    add2A();
    if (config_.page30) add30();
  } else {
    return Fail(kIllegalRequest, 0x24, 0x00);
  }

  const uint32_t descriptor = config_.blockDescriptor ? 8 : 0;
  std::vector<uint8_t> answer(8 + descriptor, 0);
  if (descriptor) {
    PutBe16(&answer[6], 8);
    PutBe24(&answer[8 + 5], 2048);  // block length
  }
  answer.insert(answer.end(), pages.begin(), pages.end());
  PutBe16(&answer[0], static_cast<uint32_t>(answer.size() - 2));
  return Good(CopyAnswer(data, length, GetBe16(cdb + 7), answer));
}

// MODE SELECT (10) (SPC-3) of write parameters page 05h: the mode parameter header,
// a block descriptor of 0 or 8 bytes, then pages. Every page is checked before any
// takes effect. Saving (SP) is refused by the CDB field table.
TCommandResult TLogicalUnit::ModeSelect(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  const uint32_t listLength = std::min<uint32_t>(GetBe16(cdb + 7), length);
  if (listLength == 0) return Good();
  if (listLength < 8) return Fail(kIllegalRequest, 0x1A, 0x00);  // parameter list length error
  const uint32_t descriptors = GetBe16(data + 6);
  if (descriptors != 0 && descriptors != 8) return Fail(kIllegalRequest, 0x26, 0x00);
  if (8 + descriptors > listLength) return Fail(kIllegalRequest, 0x1A, 0x00);
  std::array<uint8_t, 52> page = page05_;
  for (uint32_t at = 8 + descriptors; at + 2 <= listLength;) {
    const uint8_t* p = data + at;
    const uint32_t pageLength = p[1] + 2u;
    if (at + pageLength > listLength) return Fail(kIllegalRequest, 0x1A, 0x00);
    // PS is reserved in MODE SELECT; only page 05h, of the drive's own length, is taken.
    if (p[0] != 0x05 || p[1] != page.size() - 2) return Fail(kIllegalRequest, 0x26, 0x00);
    if (store_->Faults().refuseWriteParameters || !ValidWriteParameters(p))
      return Fail(kIllegalRequest, 0x26, 0x00);
    std::memcpy(page.data() + 2, p + 2, page.size() - 2);
    at += pageLength;
  }
  if ((page[2] ^ page05_[2]) & 0x10) simNext_.reset();
  page05_ = page;
  return Good();
}

// The fields of page 05h (MMC-5 7.5.4) this drive takes with the medium in it:
//   CD, or no medium: write type 0 (packet), 1 (track-at-once), 2 (session-at-once) or
//     3 (raw) as configured; a data track mode needs a data block type (8 to 13), an
//     audio track mode (track-at-once, session-at-once) an audio one (0 to 3), raw
//     writing raw blocks with sub-channel (1 to 3);
//   DVD-R, DVD-R DL and sequential DVD-RW: incremental (0) or disc-at-once (2), block
//     type 8; fixed packets of 16 blocks; disc-at-once without multisession or fixed
//     packets, and only disc-at-once after a minimal blank;
//   everywhere: no multisession 10b, test writes and BUFE only when the drive has them,
//     and test writes on media that cannot be simulated as no-simulation says.
bool TLogicalUnit::ValidWriteParameters(const uint8_t* p) const {
  const uint8_t writeType = p[2] & 0x0F;
  const bool testWrite = p[2] & 0x10;
  const bool bufe = p[2] & 0x40;
  const uint8_t multisession = p[3] >> 6;
  const bool fixedPacket = p[3] & 0x20;
  const bool dataTrack = p[3] & 0x04;
  const uint8_t blockType = p[4] & 0x0F;
  const TMedium* m = store_->TrayOpen() ? nullptr : store_->Medium();
  if (writeType > 4 || multisession == 2 || DataBlockBytes(blockType) == 0) return false;
  if (testWrite && !(config_.capabilities[1] & 0x04)) return false;
  if (bufe && !(config_.capabilities[2] & 0x80)) return false;
  if (testWrite && m && !m->Simulates() && config_.noSimulation == TNoSimulation::Refuse)
    return false;
  if (!m || m->Info().cd) {
    switch (writeType) {
      case 0:
        return dataTrack && blockType >= 8;
      case 1:
      case 2:
        if (!(writeType == 1 ? config_.tao : config_.sao)) return false;
        return dataTrack ? blockType >= 8 : blockType <= 3;
      case 3:
        return config_.raw && blockType >= 1 && blockType <= 3;
      default:
        return false;
    }
  }
  if (m->IsDvdMinusSequential()) {
    if (writeType != 0 && writeType != 2) return false;
    if (blockType != 8) return false;
    if (fixedPacket && GetBe32(p + 10) != kDvdEccBlocks) return false;
    if (writeType == 2 && (multisession != 0 || fixedPacket)) return false;
    if (writeType == 0 && m->minimallyBlanked) return false;
  }
  return true;
}

}  // namespace melvaro::vrec
