// What file system an image file holds, looked at before it is burnt: an image that
// holds none is most likely some other file picked by mistake, and burning it spends
// the disc for nothing.
#pragma once

#include <cstdint>
#include <string>

namespace melvaro {

enum class TImageVolume : uint8_t {
  Iso9660,     // a primary volume descriptor (type 1, "CD001", version 1) at block 16,
               // or later in the descriptor set that starts there
  Udf,         // a volume recognition sequence BEA01, NSR02 or NSR03, TEA01 from block 16
  Iso9660Udf,  // both: a bridge image
  None,        // a readable file holding neither
  Unreadable,  // not a regular file, or it cannot be opened or read
};

// Looks at the 2048-byte blocks from byte 32768 of `fileName`. A file too short to hold
// block 16 holds no volume. Never changes the file.
TImageVolume FindImageVolume(const std::string& fileName);

// Whether the result names a volume (ISO 9660, UDF or both).
inline bool HoldsVolume(TImageVolume volume) {
  return volume == TImageVolume::Iso9660 || volume == TImageVolume::Udf ||
         volume == TImageVolume::Iso9660Udf;
}

}  // namespace melvaro
