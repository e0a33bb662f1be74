// The El Torito boot catalog: the validation entry, the default entry, and the section
// of the EFI platform. With a BIOS image the default entry is the BIOS one and the EFI
// image, when there is one, has a section of its own; an EFI image alone is the default
// entry, and the validation entry names the EFI platform.
#include <algorithm>
#include <array>
#include <cstring>

#include "compilation/compilation.h"
#include "platform/byte_order.h"

namespace melvaro {

namespace {

constexpr uint8_t kPlatformX86 = 0x00;
constexpr uint8_t kPlatformEfi = 0xEF;

// 512-byte sectors of `bytes`, as far as the 16-bit count holds them.
uint16_t Sectors(int64_t bytes) {
  return static_cast<uint16_t>(std::min<int64_t>((bytes + 511) / 512, 0xFFFF));
}

void Entry(uint8_t* e, uint8_t media, uint16_t segment, uint8_t systemType, uint16_t sectors,
           uint32_t block) {
  e[0] = 0x88;  // bootable
  e[1] = media;
  PutLe16(e + 2, segment);
  e[4] = systemType;
  PutLe16(e + 6, sectors);
  PutLe32(e + 8, block);
}

}  // namespace

void TCompilation::WriteBootCatalog() {
  std::array<uint8_t, 2048> b{};
  const bool bios = BootImageBlocks > 0;
  const bool efi = EfiBootImageBlocks > 0;
  b[0] = 1;
  b[1] = bios ? kPlatformX86 : kPlatformEfi;
  static const char kId[] = "Kelvo CD/DVD Burner";
  std::memcpy(&b[4], kId, sizeof kId - 1);
  b[30] = 0x55;
  b[31] = 0xAA;
  uint16_t sum = 0;
  for (int i = 0; i < 32; i += 2) sum = static_cast<uint16_t>(sum + GetLe16(&b[i]));
  PutLe16(&b[28], static_cast<uint16_t>(0x10000 - sum));
  const uint16_t efiSectors = Sectors(efiImageBytes_);
  if (bios) {
    if (BootMediaType == 0) {
      const uint16_t sectors = BootLoadSize != 0 ? BootLoadSize : Sectors(biosImageBytes_);
      Entry(&b[32], 0, BootLoadSegment, 0, sectors, BootImageBlock);
    } else {
      Entry(&b[32], BootMediaType, 0, bootSystemType_, 1, BootImageBlock);
    }
    if (efi) {
      b[64] = 0x91;  // the last section header
      b[65] = kPlatformEfi;
      PutLe16(&b[66], 1);
      Entry(&b[96], 0, 0, 0, efiSectors, EfiBootImageBlock);
    }
  } else {
    Entry(&b[32], 0, 0, 0, efiSectors, EfiBootImageBlock);
  }
  header_.insert(header_.end(), b.begin(), b.end());
}

}  // namespace melvaro
