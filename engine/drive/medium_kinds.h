// Medium kinds, their names, the disc record and the drive state shared by every drive
// object of the process.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace melvaro {

// MediumKind codes: below 4 are CDs, 4 to 12 DVDs, 13 to 15 double-density CDs, 16 and
// above Blu-ray discs.
enum : uint8_t {
  kKindUnknown = 0,
  kKindCdRom = 1,
  kKindCdR = 2,
  kKindCdRw = 3,
  kKindDvdRom = 4,
  kKindDvdR = 5,
  kKindDvdRam = 6,
  kKindDvdRw = 7,  // a DVD-RW of no known recording mode
  kKindDvdRwRestricted = 8,
  kKindDvdRwSequential = 9,
  kKindDvdPlusRw = 10,
  kKindDvdPlusR = 11,
  kKindDvdPlusRDl = 12,
  kKindDdcdRom = 13,
  kKindDdcdR = 14,
  kKindDdcdRw = 15,
  kKindBdRom = 16,
  kKindBdR = 17,     // sequential recording (SRM)
  kKindBdRRrm = 18,  // random recording (RRM)
  kKindBdRe = 19,
};

inline constexpr uint8_t kMediumKindCount = 20;

// CD media and the double-density CDs handled like them.
inline bool CdKind(uint8_t kind) {
  return kind < kKindDvdRom || (kind >= kKindDdcdRom && kind <= kKindDdcdRw);
}
inline bool BdKind(uint8_t kind) {
  return kind >= kKindBdRom && kind <= kKindBdRe;
}
inline bool DvdKind(uint8_t kind) {
  return kind >= kKindDvdRom && kind <= kKindDvdPlusRDl;
}

// Media written in place rather than in sessions one after another: DVD+RW, DVD-RAM,
// restricted-overwrite DVD-RW and BD-RE.
inline bool OverwritableMedium(uint8_t kind) {
  return kind == kKindDvdPlusRw || kind == kKindDvdRam || kind == kKindDvdRwRestricted ||
         kind == kKindBdRe;
}

// "UNKNOWN", "CD-ROM", … indexed by kind.
extern const std::array<std::string_view, kMediumKindCount> MediumKindNames;
// The name of a kind; "UNKNOWN" for a number that names none.
std::string_view MediumKindName(uint8_t kind);

// One speed factor (1x) of a medium kind in kB/s, as speed texts count it: 176.4 for CD,
// 1385 for DVD, 4496 for BD (4495.625 rounded).
double SpeedUnit(uint8_t kind);

// Blocks of a single-layer Blu-ray disc's user area without spare areas, and with the
// spare areas drives give by default (BD-R and BD-RE alike; twice that on two layers).
inline constexpr uint32_t kBdLayerBlocks = 12219392;
inline constexpr uint32_t kBdLayerBlocksDefaultSpares = 11826176;
// The kind of a current profile (GET CONFIGURATION), 0 for any other profile.
uint8_t KindOfProfile(uint16_t profile);
// The medium name GetDiscInfo shows for a profile, and whether that medium is erasable.
std::string_view MediumNameOfProfile(uint16_t profile, bool* erasable = nullptr);

// Filled by GetDiscInfo.
struct TDisc {
  bool Ready = false;
  uint32_t TotalBlocks = 0;     // capacity of the disc in blocks
  uint32_t RecordedBlocks = 0;  // next writable address, or the last block
  uint32_t BlockSize = 0;
  uint8_t FirstSession = 0;  // first and last complete session (READ TOC format 1)
  uint8_t LastSession = 0;
  uint8_t LastSessionState = 0;  // 0 empty, 1 incomplete, 2 reserved or damaged, 3 complete
  uint8_t DiscState = 0;         // 0 empty, 1 incomplete, 2 complete, 3 other
  uint16_t Profile = 0;
  std::string MediumName;
  bool Erasable = false;
};

}  // namespace melvaro
