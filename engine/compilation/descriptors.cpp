// The volume descriptor set (ECMA-119 8.4, 8.5, 8.3; Joliet) and the El Torito boot
// record; the boot catalog is in boot_catalog.cpp.
#include <cstring>

#include "compilation/compilation.h"
#include "compilation/iso_fields.h"

namespace melvaro {

namespace {

using TBlock = std::array<uint8_t, 2048>;

// Every descriptor starts from an all-zero block, so any field not written later reads as zero;
// the type byte (0 boot record, 1 primary, 2 supplementary, 255 terminator) is followed by the
// standard identifier "CD001" and version 1.
void Head(TBlock& b, uint8_t type) {
  b.fill(0);
  b[0] = type;
  std::memcpy(&b[1], "CD001", 5);
  b[6] = 1;
}

// Writes the 34-byte root directory record, which is 33 fixed bytes plus a one-byte identifier 0.
// Flags 2 mark a directory, the volume sequence number is 1, and the date bytes 18-24 keep the
// block's zeros.
void RootRecord(uint8_t* r, uint32_t extent, int64_t size) {
  r[0] = 34;
  PutBoth32(r + 2, extent);
  PutBoth32(r + 10, static_cast<uint32_t>(size));
  r[25] = 2;
  PutBoth16(r + 28, 1);
  r[32] = 1;
  r[33] = 0;
}

}  // namespace

void TCompilation::WritePrimaryDescriptor() {
  TBlock b;
  Head(b, 1);
  PutAField(&b[8], IdSystem, 32);
  PutAField(&b[40], IdVolume, 32);
  // The volume space size in blocks, recorded in both byte orders.
  PutBoth32(&b[80], static_cast<uint32_t>(VolumeEnd));
  // Bytes 88-119 of the primary descriptor are unused (ECMA-119 8.4.10) and stay zero:
  // readers that look for the Joliet escape sequence in any descriptor would take a
  // primary descriptor carrying it for the Joliet one and decode ISO names as UCS-2.
  PutBoth16(&b[120], 1);
  // Volume set size 1 at 120 and volume sequence number 1 at 124; 128 holds the logical block
  // size.
  PutBoth16(&b[124], 1);
  PutBoth16(&b[128], 2048);
  PutBoth32(&b[132], IsoPathTableSize);
  PutLe32(&b[140], PathTableL);
  PutBe32(&b[148], PathTableM);
  RootRecord(&b[156], IsoDirArea, RootDir()->IsoDirSize);
  PutAField(&b[190], IdVolumeSet, 128);
  PutAField(&b[318], IdPublisher, 128);
  PutAField(&b[446], IdPreparer, 128);
  PutAField(&b[574], IdApplication, 128);
  PutAField(&b[702], FileCopyright, 37);
  PutAField(&b[739], FileAbstract, 37);
  PutAField(&b[776], FileBibliographic, 37);
  // The primary descriptor stamps the current time as both creation and modification date, while
  // the Joliet one uses DateCreation and DateModification; expiration and effective dates are left
  // unset.
  const TDateTime now = DateTimeNow();
  PutVolumeDate(&b[813], now, OffsetAt(now));
  PutVolumeDate(&b[830], now, OffsetAt(now));
  PutNoVolumeDate(&b[847]);
  PutNoVolumeDate(&b[864]);
  b[881] = 1;
  std::memset(&b[1024], ' ', 8);
  header_.insert(header_.end(), b.begin(), b.end());
}

void TCompilation::WriteJolietDescriptor() {
  TBlock b;
  Head(b, 2);
  PutUcs2Field(&b[8], IdSystem, 32);
  PutUcs2Field(&b[40], IdVolume, 32);
  PutBoth32(&b[80], static_cast<uint32_t>(VolumeEnd));
  // "%/@" is the Joliet escape sequence for UCS-2 level 1, which marks this supplementary
  // descriptor as Joliet.
  std::memcpy(&b[88], "%/@", 3);
  PutBoth16(&b[120], 1);
  PutBoth16(&b[124], 1);
  PutBoth16(&b[128], 2048);
  PutBoth32(&b[132], JolietPathTableSize);
  PutLe32(&b[140], JolietPathTableL);
  PutBe32(&b[148], JolietPathTableM);
  RootRecord(&b[156], JolietDirArea, RootDir()->JolietDirSize);
  PutUcs2Field(&b[190], IdVolumeSet, 128);
  PutUcs2Field(&b[318], IdPublisher, 128);
  PutUcs2Field(&b[446], IdPreparer, 128);
  PutUcs2Field(&b[574], IdApplication, 128);
  // These three identifiers sit in 37-byte slots but get 36 bytes, an even count so each UCS-2
  // character stays whole; the 37th byte stays zero.
  PutUcs2Field(&b[702], FileCopyright, 36);
  PutUcs2Field(&b[739], FileAbstract, 36);
  PutUcs2Field(&b[776], FileBibliographic, 36);
  PutVolumeDate(&b[813], DateCreation, OffsetAt(DateCreation));
  PutVolumeDate(&b[830], DateModification, OffsetAt(DateModification));
  PutNoVolumeDate(&b[847]);
  PutNoVolumeDate(&b[864]);
  b[881] = 1;
  std::memset(&b[1024], ' ', 8);
  header_.insert(header_.end(), b.begin(), b.end());
}

void TCompilation::WriteBootRecord() {
  TBlock b;
  Head(b, 0);
  static const char kSystem[] = "EL TORITO SPECIFICATION";
  // The system identifier is copied without its terminating NUL (sizeof - 1), and the rest of its
  // 32 bytes stays zero from Head.
  std::memcpy(&b[7], kSystem, sizeof kSystem - 1);
  // El Torito keeps the boot catalog's block number here, little-endian only.
  PutLe32(&b[71], BootCatalogBlock);
  header_.insert(header_.end(), b.begin(), b.end());
}

// The type-255 terminator closes the descriptor set, so it has to be appended after the last
// descriptor.
void TCompilation::WriteTerminator() {
  TBlock b;
  Head(b, 255);
  header_.insert(header_.end(), b.begin(), b.end());
}

}  // namespace melvaro
