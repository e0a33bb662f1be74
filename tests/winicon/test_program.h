// A minimal Windows program (PE32 or PE32+) for tests: no code, one resource section
// holding one icon group (RT_GROUP_ICON 1) that names the icon images given (RT_ICON 1,
// 2, ...), each under the language 0409h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace melvaro::test {

struct TTestIcon {
  uint8_t width;
  uint8_t height;
  // The image is copied unchanged into an RT_ICON entry, while width and height go into the
  // group's entry for it.
  std::vector<uint8_t> image;  // the image as it appears in an .ico file
};

inline std::vector<uint8_t> TestProgram(const std::vector<TTestIcon>& icons,
                                        bool pe32plus = false) {
  // The headers fill the first 0x200 bytes, and the resource section starts at file offset 0x200.
  std::vector<uint8_t> out(0x200, 0);
  // put16 and put32 write little-endian and grow the vector as far as needed.
  auto put16 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
  };
  // This is the section's virtual address; each data entry stores rva plus the data's offset in
  // the section.
  const uint32_t rva = 0x1000;

  // The resource section: directories, then data entries, then the data.
  const uint32_t n = static_cast<uint32_t>(icons.size());
  std::vector<uint8_t> rsrc;
  // Each directory is a 16-byte header plus 8 bytes per entry, each leaf language directory is 24
  // bytes, and each data entry is 16 bytes. For n = 2 the layout is: iconType 32, groupType 64,
  // iconLanguages 88, groupLanguage 136, dataEntries 160, data 208.
  const uint32_t root = 0, iconType = 32, groupType = iconType + 16 + 8 * n;
  const uint32_t iconLanguages = groupType + 24;
  const uint32_t groupLanguage = iconLanguages + 24 * n;
  const uint32_t dataEntries = groupLanguage + 24;
  uint32_t data = dataEntries + 16 * (n + 1);
  auto directory = [&](uint32_t at, uint32_t ids) {
    // Only the id-entry count at header byte 14 is set; the named count stays zero.
    put16(rsrc, at + 14, ids);
    rsrc.resize(std::max<size_t>(rsrc.size(), at + 16 + 8 * ids));
  };
  auto entry = [&](uint32_t dir, uint32_t index, uint32_t id, uint32_t target, bool subdirectory) {
    put32(rsrc, dir + 16 + 8 * index, id);
    // Bit 31 of the offset marks an entry that leads to a subdirectory rather than to a data
    // entry.
    put32(rsrc, dir + 16 + 8 * index + 4, target | (subdirectory ? 0x80000000u : 0));
  };
  directory(root, 2);
  // The type ids 3 and 14 are RT_ICON and RT_GROUP_ICON, listed in ascending order.
  entry(root, 0, 3, iconType, true);
  entry(root, 1, 14, groupType, true);
  directory(iconType, n);
  directory(groupType, 1);
  entry(groupType, 0, 1, groupLanguage, true);
  directory(groupLanguage, 1);
  // The group's language leads to the last data entry, index n, after the n image entries.
  entry(groupLanguage, 0, 0x409, dataEntries + 16 * n, false);
  // The group has a 6-byte header (reserved, type 1, count n) and then a 14-byte entry per image.
  // Each entry holds width, height, colour count, reserved, planes 1, 32 bits, byte size and
  // resource id i + 1.
  std::vector<uint8_t> group(6 + 14 * n, 0);
  put16(group, 2, 1);
  put16(group, 4, n);
  for (uint32_t i = 0; i < n; ++i) {
    entry(iconType, i, i + 1, iconLanguages + 24 * i, true);
    directory(iconLanguages + 24 * i, 1);
    entry(iconLanguages + 24 * i, 0, 0x409, dataEntries + 16 * i, false);
    group[6 + 14 * i] = icons[i].width;
    group[6 + 14 * i + 1] = icons[i].height;
    put16(group, 6 + 14 * i + 4, 1);
    put16(group, 6 + 14 * i + 6, 32);
    put32(group, 6 + 14 * i + 8, static_cast<uint32_t>(icons[i].image.size()));
    put16(group, 6 + 14 * i + 12, i + 1);
  }
  // Growing to `data` makes the first inserted bytes start exactly after the data entries.
  rsrc.resize(data);
  // Each placement records the current RVA and size, then advances `data`. The images come first
  // and the group last, at the file's end.
  auto place = [&](uint32_t dataEntry, const std::vector<uint8_t>& bytes) {
    put32(rsrc, dataEntry, rva + data);
    put32(rsrc, dataEntry + 4, static_cast<uint32_t>(bytes.size()));
    rsrc.insert(rsrc.end(), bytes.begin(), bytes.end());
    data += static_cast<uint32_t>(bytes.size());
  };
  for (uint32_t i = 0; i < n; ++i) place(dataEntries + 16 * i, icons[i].image);
  place(dataEntries + 16 * n, group);

  // The headers.
  out[0] = 'M';
  out[1] = 'Z';
  // The PE header offset at 0x3C is 0x40. The signature sits there and the COFF header follows at
  // 0x44.
  put32(out, 0x3C, 0x40);
  std::memcpy(out.data() + 0x40, "PE\0\0", 4);
  const size_t coff = 0x44;
  const uint32_t optionalSize = pe32plus ? 240 : 224;
  // Machine 0x14C or 0x8664, one section, and an optional header of 224 or 240 bytes.
  put16(out, coff, pe32plus ? 0x8664 : 0x14C);
  put16(out, coff + 2, 1);
  put16(out, coff + 16, optionalSize);
  const size_t optional = coff + 20;
  put16(out, optional, pe32plus ? 0x20B : 0x10B);
  // 16 data directories are declared; the resource directory is index 2, 16 bytes into the table.
  put32(out, optional + (pe32plus ? 108 : 92), 16);
  const size_t directories = optional + (pe32plus ? 112 : 96);
  put32(out, directories + 16, rva);
  put32(out, directories + 20, static_cast<uint32_t>(rsrc.size()));
  const size_t section = optional + optionalSize;
  std::memcpy(out.data() + section, ".rsrc\0\0\0", 8);
  // Section header: virtual size, virtual address, raw size, then the raw data pointer 0x200.
  put32(out, section + 8, static_cast<uint32_t>(rsrc.size()));
  put32(out, section + 12, rva);
  put32(out, section + 16, static_cast<uint32_t>(rsrc.size()));
  put32(out, section + 20, 0x200);
  out.resize(0x200);
  out.insert(out.end(), rsrc.begin(), rsrc.end());
  return out;
}

}  // namespace melvaro::test
