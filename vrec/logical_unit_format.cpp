// Erasing and formatting: BLANK, FORMAT UNIT and the formats READ FORMAT CAPACITIES
// offers, the DVD+RW background format.
#include <algorithm>

#include "logical_unit.h"
#include "operation_times.h"
#include "platform/byte_order.h"
#include "sense.h"

namespace melvaro::vrec {

namespace {

// The blocks a DVD-RW quick format (15h) or quick grow (13h) formats for a requested
// count: whole ECC blocks, the full capacity for 0, FFFFFFFFh or more than it.
uint32_t QuickFormatBlocks(uint32_t requested, uint32_t full) {
  if (requested == 0 || requested >= full) return full;
  return std::min(full, (requested + kDvdEccBlocks - 1) / kDvdEccBlocks * kDvdEccBlocks);
}

}  // namespace

std::optional<TCommandResult> TLogicalUnit::CheckErasable(const TMedium& m) const {
  if (!WritesMedium(m)) return Fail(kIllegalRequest, 0x30, 0x05);
  if (store_->Faults().writeProtect) return Fail(kDataProtect, 0x27, 0x00);
  if (store_->Faults().refuseBlank) return Fail(kMediumError, 0x51, 0x00);
  return std::nullopt;
}

// BLANK (MMC-5 6.2): full (0) and minimal (1) blanking of CD-RW and DVD-RW. A DVD-RW
// returns to sequential recording; after a minimal blank it takes disc-at-once only.
TCommandResult TLogicalUnit::Blank(const uint8_t* cdb) {
  if (auto r = NotReady()) return *r;
  TMedium& m = *store_->Medium();
  if (m.kind != TMediumKind::CdRw && m.kind != TMediumKind::DvdRwSeq &&
      m.kind != TMediumKind::DvdRwRo)
    return Fail(kIllegalRequest, 0x30, 0x05);
  if (auto r = CheckErasable(m)) return *r;
  const uint8_t type = cdb[1] & 0x07;
  const bool immediate = cdb[1] & 0x10;
  if (type > 1) return FailCdbField(1, 2);  // no track, session or unreserve blanking
  if (!store_->ClearData(&storeError_)) return Fail(kMediumError, 0x51, 0x00);
  const bool dvd = m.kind != TMediumKind::CdRw;
  m = TMedium::Blank(dvd ? TMediumKind::DvdRwSeq : m.kind);
  m.minimallyBlanked = dvd && type == 1;
  simNext_.reset();
  SaveNow();
  double takes;
  if (dvd)
    takes = type == 1 ? seconds::kDvdRwMinimalBlank : seconds::kDvdRwFullBlank;
  else
    takes = type == 1 ? seconds::kCdRwMinimalBlank : seconds::kCdRwFullBlank;
  return OccupyFor(takes, 0x07, immediate);
}

// The formattable capacity descriptors of READ FORMAT CAPACITIES (MMC-5 6.24): a
// DVD+RW formats as a whole (26h); DVD-RAM fully (00h) or by spare area expansion
// (01h); a DVD-RW fully (10h) or quickly (15h), and in restricted overwrite grows its
// formatted part (13h) until it covers the disc.
std::vector<TFormatOffer> TLogicalUnit::FormatOffers(const TMedium& m) const {
  const uint32_t full = KindInfo(m.kind).capacity;
  if (m.IsBd()) {
    // BD-RE (MMC-6 6.24.3.3): 00h and 30h with the default spare areas, 30h with
    // smaller and larger ones, 31h without; a blank BD-R 00h with the default spare
    // areas. The parameter is the size of the spare areas in clusters.
    const uint32_t layers = full / kBdLayerBlocks;
    auto offer = [&](uint8_t type, uint32_t perLayer) {
      const uint32_t blocks = perLayer * layers;
      return TFormatOffer{type, blocks, (full - blocks) / kBdClusterBlocks};
    };
    if (m.IsBdRe())
      return {offer(0x00, kBdLayerBlocksDefaultSpares), offer(0x30, kBdLayerBlocksDefaultSpares),
              offer(0x30, 12088320), offer(0x30, 11564032), offer(0x31, kBdLayerBlocks)};
    if (m.IsBdR() && m.Untouched() && m.capacity == full)
      return {offer(0x00, kBdLayerBlocksDefaultSpares)};
    return {};
  }
  switch (m.kind) {
    case TMediumKind::DvdPlusRw:
    case TMediumKind::DvdPlusRwDl:
      return {{0x26, full, 0}};
    case TMediumKind::DvdRam:
      return {{0x00, full, 2048}, {0x01, full, 2048}};
    case TMediumKind::DvdRwSeq:
      return {{0x10, full, kDvdEccBlocks}, {0x15, full, kDvdEccBlocks}};
    case TMediumKind::DvdRwRo:
      if (m.capacity < full)
        return {
            {0x10, full, kDvdEccBlocks}, {0x13, full, kDvdEccBlocks}, {0x15, full, kDvdEccBlocks}};
      return {{0x10, full, kDvdEccBlocks}, {0x15, full, kDvdEccBlocks}};
    default:
      return {};
  }
}

// FORMAT UNIT (MMC-5 6.5) with a format list (FmtData, format code 001b): the header
// (byte 1: FOV, DCRT, Immed; DCRT only with FOV; Immed also without it, as libburn and
// growisofs send it and drives take it) and one descriptor of a
// format READ FORMAT CAPACITIES offers, with the offered number of blocks:
//   26h  DVD+RW: the offered count or FFFFFFFFh; starts the background format
//   00h  DVD-RAM full format, 01h spare area expansion (the data stays)
//   10h  DVD-RW full format to restricted overwrite: the offered count
//   15h  DVD-RW quick format of the count rounded up to 16 blocks (the disc for 0,
//        FFFFFFFFh or more)
//   13h  restricted-overwrite DVD-RW grown to that size, keeping the data
TCommandResult TLogicalUnit::FormatUnit(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  if (const uint8_t wrong = cdb[1] ^ 0x11) {
    uint8_t bit = 7;
    while (!(wrong & (1u << bit))) --bit;
    return FailCdbField(1, bit);
  }
  if (auto r = NotReady()) return *r;
  TMedium& m = *store_->Medium();
  const std::vector<TFormatOffer> offers = FormatOffers(m);
  if (offers.empty()) return Fail(kIllegalRequest, 0x30, 0x05);
  if (auto r = CheckErasable(m)) return *r;
  if (length < 12) return Fail(kIllegalRequest, 0x1A, 0x00);  // parameter list length error
  const uint8_t flags = data[1];
  const bool fov = flags & 0x80;
  if (data[0] != 0 || (flags & ~0xA2) || (!fov && (flags & 0x20)) || GetBe16(data + 2) != 8)
    return Fail(kIllegalRequest, 0x26, 0x00);
  const bool immediate = flags & 0x02;
  const uint32_t blocks = GetBe32(data + 4);
  const uint8_t type = data[8] >> 2;
  const uint32_t parameter = GetBe24(data + 9);
  const uint8_t subType = data[8] & 0x03;
  if (m.IsBd()) return FormatBd(m, type, subType, blocks, offers, immediate);
  const auto offer = std::find_if(offers.begin(), offers.end(),
                                  [&](const TFormatOffer& o) { return o.type == type; });
  if (subType || offer == offers.end()) return Fail(kIllegalRequest, 0x26, 0x00);
  const uint32_t full = KindInfo(m.kind).capacity;

  if (type == 0x26) {
    if (blocks != offer->blocks && blocks != 0xFFFFFFFF) return Fail(kIllegalRequest, 0x26, 0x00);
    return FormatPlusRw(m, parameter & 0x01);
  }
  if ((type == 0x00 || type == 0x01 || type == 0x10) && blocks != offer->blocks)
    return Fail(kIllegalRequest, 0x26, 0x00);
  if (type == 0x13) {
    const uint32_t size = QuickFormatBlocks(blocks, full);
    if (size < m.capacity) return Fail(kIllegalRequest, 0x26, 0x00);
    m.capacity = size;
    SaveNow();
    return OccupyFor(seconds::kDvdRwQuickGrow, 0x04, immediate);
  }
  if (type == 0x01) return OccupyFor(0, 0x04, immediate);
  if (!store_->ClearData(&storeError_)) return Fail(kMediumError, 0x31, 0x00);
  if (type == 0x00) {
    m = TMedium::Blank(TMediumKind::DvdRam);
  } else {
    m = TMedium::Blank(TMediumKind::DvdRwRo);
    if (type == 0x15) m.capacity = QuickFormatBlocks(blocks, full);
  }
  simNext_.reset();
  SaveNow();
  const double takes = type == 0x00   ? seconds::kDvdRamFullFormat
                       : type == 0x10 ? seconds::kDvdRwFullFormat
                                      : seconds::kDvdRwQuickFormat;
  return OccupyFor(takes, 0x04, immediate);
}

// Blu-ray formats (MMC-6 6.5.4.2): the descriptor names an offered format with its
// block count. Sub-types: 00h none; 30h full (10b) or quick (11b) certification; 31h
// quick (01b). A BD-RE loses its data; a blank BD-R keeps its user area smaller by the
// spare areas. Format 32h (BD-R pseudo-overwrite) is not offered, so it is refused.
TCommandResult TLogicalUnit::FormatBd(TMedium& m, uint8_t type, uint8_t subType, uint32_t blocks,
                                      const std::vector<TFormatOffer>& offers, bool immediate) {
  const bool offered = std::any_of(offers.begin(), offers.end(), [&](const TFormatOffer& o) {
    return o.type == type && o.blocks == blocks;
  });
  const bool subTypeValid = type == 0x00   ? subType == 0
                            : type == 0x30 ? subType == 2 || subType == 3
                                           : subType == 1;
  if (!offered || !subTypeValid) return Fail(kIllegalRequest, 0x26, 0x00);
  double takes = seconds::kBdQuickFormat;
  if (type == 0x30)
    takes = subType == 2 ? seconds::kBdFullCertificationPerLayer *
                               (KindInfo(m.kind).capacity / kBdLayerBlocks)
                         : seconds::kBdQuickCertification;
  if (m.IsBdRe()) {
    if (!store_->ClearData(&storeError_)) return Fail(kMediumError, 0x31, 0x00);
    m = TMedium::Blank(m.kind);
    m.formatted = true;
  }
  m.capacity = blocks;
  simNext_.reset();
  SaveNow();
  return OccupyFor(takes, 0x04, immediate);
}

// DVD+RW format 26h (MMC-5 6.5.4.2.14): the drive formats in the background and takes
// writes at once. With the Restart bit a stopped format resumes, keeping the data;
// without it the disc is formatted anew. Restart on a disc whose format is not stopped
// is refused.
TCommandResult TLogicalUnit::FormatPlusRw(TMedium& m, bool restart) {
  const int64_t now = WallClockMs();
  if (restart) {
    if (m.backgroundFormat != TBackgroundFormat::Stopped) return Fail(kIllegalRequest, 0x26, 0x00);
    m.StartBackgroundFormat(now, m.formatRemainingMs);
  } else {
    if (!store_->ClearData(&storeError_)) return Fail(kMediumError, 0x31, 0x00);
    m = TMedium::Blank(m.kind);
    m.StartBackgroundFormat(now, config_.OperationMs(seconds::kDvdPlusRwBackgroundFormat));
  }
  simNext_.reset();
  SaveNow();
  return Good();
}

}  // namespace melvaro::vrec
