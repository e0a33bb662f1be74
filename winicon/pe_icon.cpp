/*
 * Rebuilds a standalone .ico file from the first icon group resource of a PE executable image.
 * TReader gives bounds-checked little-endian reads over the whole file. TPeImage::Open checks the
 * headers, copies the section table and finds the resource directory; it must succeed before
 * FileOffset, Directory, FirstData or OfType are used, since those rely on the sections_ and
 * resources_ it fills. FirstIconGroup walks the three-level resource tree to the group's data. It
 * matches each group entry to an RT_ICON resource by id and joins the found images behind a new
 * ICONDIR header.
 */
#include "winicon/pe_icon.h"

#include <algorithm>
#include <array>

namespace melvaro::winicon {

namespace {

// Numeric resource type ids, matched against unnamed entries of the top resource directory.
constexpr uint32_t kTypeIcon = 3;        // RT_ICON
constexpr uint32_t kTypeGroupIcon = 14;  // RT_GROUP_ICON
// 16u << 20 is 16,777,216 bytes, the ceiling on the rebuilt .ico's total size, checked as each
// image is added.
constexpr uint64_t kMaxIconFile = 16u << 20;

// Bounds-checked little-endian reads: every read names its offset and fails outside.
class TReader {
 public:
  explicit TReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // Tests at against the size first, so size - at cannot wrap. With 10 bytes, Has(8, 2) is true
  // and Has(9, 2) is false.
  bool Has(uint64_t at, uint64_t length) const {
    return at <= bytes_.size() && length <= bytes_.size() - at;
  }
  std::optional<uint32_t> U16(uint64_t at) const {
    if (!Has(at, 2)) return std::nullopt;
    return bytes_[at] | (uint32_t{bytes_[at + 1]} << 8);
  }
  std::optional<uint32_t> U32(uint64_t at) const {
    const auto low = U16(at);
    const auto high = U16(at + 2);
    if (!low || !high) return std::nullopt;
    return *low | (*high << 16);
  }
  // Does no bounds check; each caller first proves the range with Has or FileOffset.
  std::span<const uint8_t> Bytes(uint64_t at, uint64_t length) const {
    return bytes_.subspan(static_cast<size_t>(at), static_cast<size_t>(length));
  }

 private:
  std::span<const uint8_t> bytes_;
};

struct TSection {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawSize;
  uint32_t rawOffset;
};

class TPeImage {
 public:
  explicit TPeImage(std::span<const uint8_t> bytes) : file_(bytes) {}

  // Steps from the DOS header's "MZ" through the offset at 0x3C to the PE signature, the COFF
  // header and the optional header. Any read outside the file or any unknown magic returns false.
  bool Open() {
    if (file_.U16(0) != 0x5A4D) return false;  // "MZ"
    const auto peOffset = file_.U32(0x3C);
    if (!peOffset || file_.U32(*peOffset) != 0x00004550) return false;  // "PE\0\0"
    // The COFF header follows the 4-byte signature: the section count is at +2, the optional
    // header's size at +16 and the optional header itself at +20.
    const uint64_t coff = uint64_t{*peOffset} + 4;
    const auto sections = file_.U16(coff + 2);
    const auto optionalSize = file_.U16(coff + 16);
    if (!sections || !optionalSize) return false;
    const uint64_t optional = coff + 20;
    const auto magic = file_.U16(optional);
    if (!magic) return false;
    uint64_t countAt = 0;
    uint64_t directories = 0;
    // The directory count and the data directories sit 16 bytes further on in PE32+ than in PE32,
    // because of its wider fields.
    if (*magic == 0x10B) {  // PE32
      countAt = optional + 92;
      directories = optional + 96;
    } else if (*magic == 0x20B) {  // PE32+
      countAt = optional + 108;
      directories = optional + 112;
    } else {
      return false;
    }
    const auto count = file_.U32(countAt);
    // The resource table is data directory 2; it must lie inside the optional header.
    if (!count || *count < 3 || directories + 3 * 8 > optional + *optionalSize) return false;
    const auto rva = file_.U32(directories + 2 * 8);
    const auto size = file_.U32(directories + 2 * 8 + 4);
    if (!rva || !size || *rva == 0 || *size == 0) return false;
    const uint64_t table = optional + *optionalSize;
    // Section headers are 40 bytes each and directly follow the optional header. They give the
    // virtual size at +8, the virtual address at +12, the raw size at +16 and the raw offset at
    // +20.
    for (uint32_t i = 0; i < *sections; ++i) {
      const uint64_t at = table + uint64_t{i} * 40;
      const auto va = file_.U32(at + 12);
      const auto vsize = file_.U32(at + 8);
      const auto rsize = file_.U32(at + 16);
      const auto roffset = file_.U32(at + 20);
      if (!va || !vsize || !rsize || !roffset) return false;
      sections_.push_back({*va, *vsize, *rsize, *roffset});
    }
    // Needs the 16-byte resource directory header to lie in a section's raw data; resources_ then
    // holds its file offset.
    const auto start = FileOffset(*rva, 16);
    if (!start) return false;
    resources_ = *start;
    return true;
  }

  // The file offset of `length` bytes at a virtual address, inside one section's raw
  // data.
  std::optional<uint64_t> FileOffset(uint32_t rva, uint64_t length) const {
    for (const TSection& s : sections_) {
      // A section is matched by the larger of its two sizes, but the bytes must lie within its raw
      // data. For example, VA 0x1000, raw offset 0x400 and raw size 0x600 map rva 0x1100 to file
      // offset 0x500.
      const uint64_t span = std::max(s.virtualSize, s.rawSize);
      if (rva < s.virtualAddress || rva - uint64_t{s.virtualAddress} >= span) continue;
      const uint64_t inside = rva - uint64_t{s.virtualAddress};
      if (inside + length > s.rawSize) return std::nullopt;
      const uint64_t at = uint64_t{s.rawOffset} + inside;
      if (!file_.Has(at, length)) return std::nullopt;
      return at;
    }
    return std::nullopt;
  }

  struct TEntry {
    uint32_t nameOrId;
    bool named;
    uint32_t target;  // offset inside the resource section
    bool directory;
  };

  // The entries of the resource directory at `offset` (relative to the section).
  std::optional<std::vector<TEntry>> Directory(uint32_t offset) const {
    // The directory header holds the named and id entry counts at +12 and +14, and 8-byte entries
    // start at +16. In each entry the high bit marks a string name or a subdirectory, and the low
    // 31 bits are the id or offset.
    const uint64_t at = resources_ + offset;
    const auto named = file_.U16(at + 12);
    const auto ids = file_.U16(at + 14);
    if (!named || !ids) return std::nullopt;
    std::vector<TEntry> entries;
    const uint32_t total = *named + *ids;
    for (uint32_t i = 0; i < total; ++i) {
      const auto name = file_.U32(at + 16 + uint64_t{i} * 8);
      const auto target = file_.U32(at + 16 + uint64_t{i} * 8 + 4);
      if (!name || !target) return std::nullopt;
      entries.push_back({*name & 0x7FFFFFFF, (*name & 0x80000000u) != 0, *target & 0x7FFFFFFF,
                         (*target & 0x80000000u) != 0});
    }
    return entries;
  }

  // The data of the first language below a name entry: a data entry directly, or the
  // first data entry of its language directory.
  std::optional<std::span<const uint8_t>> FirstData(const TEntry& entry) const {
    uint32_t dataEntry = entry.target;
    if (entry.directory) {
      const auto languages = Directory(entry.target);
      if (!languages) return std::nullopt;
      const TEntry* first = nullptr;
      for (const TEntry& language : *languages) {
        if (!language.directory) {
          first = &language;
          break;
        }
      }
      if (!first) return std::nullopt;
      dataEntry = first->target;
    }
    // A data entry gives an RVA at +0 and a size at +4; the RVA is mapped through the sections, so
    // the whole resource must be in raw data.
    const uint64_t at = resources_ + dataEntry;
    const auto rva = file_.U32(at);
    const auto size = file_.U32(at + 4);
    if (!rva || !size) return std::nullopt;
    const auto offset = FileOffset(*rva, *size);
    if (!offset) return std::nullopt;
    return file_.Bytes(*offset, *size);
  }

  // The name entries below resource type `type`.
  std::optional<std::vector<TEntry>> OfType(uint32_t type) const {
    // The type directory sits at offset 0 of the resource section; only a numeric id whose entry
    // leads to a directory matches.
    const auto types = Directory(0);
    if (!types) return std::nullopt;
    for (const TEntry& entry : *types) {
      if (!entry.named && entry.nameOrId == type && entry.directory) return Directory(entry.target);
    }
    return std::nullopt;
  }

 private:
  TReader file_;
  std::vector<TSection> sections_;
  uint64_t resources_ = 0;
};

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

std::optional<std::vector<uint8_t>> FirstIconGroup(std::span<const uint8_t> image) {
  TPeImage pe(image);
  if (!pe.Open()) return std::nullopt;
  const auto groups = pe.OfType(kTypeGroupIcon);
  if (!groups || groups->empty()) return std::nullopt;
  const auto group = pe.FirstData(groups->front());
  if (!group) return std::nullopt;
  const TReader dir(*group);
  // The group header has type 1 (icon) at +2 and the image count at +4; a zero count gives no
  // icon.
  const auto type = dir.U16(2);
  const auto count = dir.U16(4);
  if (!type || !count || *type != 1 || *count == 0) return std::nullopt;
  const auto icons = pe.OfType(kTypeIcon);
  if (!icons) return std::nullopt;

  struct TImage {
    std::array<uint8_t, 8> head;  // width, height, colours, reserved, planes, bits
    std::span<const uint8_t> data;
  };
  std::vector<TImage> images;
  uint64_t total = 6;
  // Each 14-byte group entry names its RT_ICON by the id at +12. A truncated entry ends the walk,
  // and an entry with no matching or empty icon is skipped, so the file may hold fewer images than
  // count.
  for (uint32_t i = 0; i < *count; ++i) {
    const uint64_t at = 6 + uint64_t{i} * 14;  // GRPICONDIRENTRY
    if (!dir.Has(at, 14)) break;
    const auto id = dir.U16(at + 12);
    std::optional<std::span<const uint8_t>> data;
    for (const auto& icon : *icons) {
      if (!icon.named && icon.nameOrId == *id) {
        data = pe.FirstData(icon);
        break;
      }
    }
    if (!data || data->empty()) continue;
    // total starts at the 6-byte ICONDIR and adds a 16-byte directory entry plus the data for each
    // image; it is used for both the size cap and the reserve.
    total += 16 + data->size();
    if (total > kMaxIconFile) return std::nullopt;
    TImage entry;
    // The first 8 bytes of a group entry have the same layout as an ICONDIRENTRY's first 8; the
    // size and file offset are written new below.
    const auto head = dir.Bytes(at, 8);
    std::copy(head.begin(), head.end(), entry.head.begin());
    entry.data = *data;
    images.push_back(entry);
  }
  if (images.empty()) return std::nullopt;

  std::vector<uint8_t> file;
  file.reserve(static_cast<size_t>(total));
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, static_cast<uint32_t>(images.size()));
  // Image data follows the header and all entries. Two images of 1000 and 2000 bytes get offsets
  // 38 and 1038.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const TImage& img : images) {
    file.insert(file.end(), img.head.begin(), img.head.end());
    Put32(file, static_cast<uint32_t>(img.data.size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(img.data.size());
  }
  for (const TImage& img : images) file.insert(file.end(), img.data.begin(), img.data.end());
  return file;
}

}  // namespace melvaro::winicon
