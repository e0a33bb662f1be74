// Path tables and directory extents (ECMA-119 9.1 and 9.4; Joliet: the same records
// with UCS-2 big-endian identifiers).
#include <algorithm>
#include <cstring>

#include "compilation/compilation.h"
#include "compilation/iso_fields.h"
#include "drive/messages.h"

namespace melvaro {

namespace {

// Rounds the size up to whole 2048-byte blocks: 10 bytes become 2048, while 2048 and 0 stay as
// they are.
void PadToBlock(std::vector<uint8_t>& out) {
  out.resize((out.size() + 2047) / 2048 * 2048, 0);
}

// Big-endian UCS-2, high byte first: u'A' (0x0041) gives 00 41.
std::vector<uint8_t> Ucs2(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

// A path-table record holds the identifier length, a zero extended-attribute length, the 4-byte
// extent, the 2-byte parent number, then the identifier. A pad byte follows an odd-length
// identifier, so the root with identifier {0} takes 8 + 1 + 1 = 10 bytes.
void PathRecord(std::vector<uint8_t>& out, const std::vector<uint8_t>& id, uint32_t extent,
                uint16_t parent, bool bigEndian) {
  out.push_back(static_cast<uint8_t>(id.size()));
  out.push_back(0);
  uint8_t numbers[6];
  if (bigEndian) {
    PutBe32(numbers, extent);
    PutBe16(numbers + 4, parent);
  } else {
    PutLe32(numbers, extent);
    PutLe16(numbers + 4, parent);
  }
  out.insert(out.end(), numbers, numbers + 6);
  out.insert(out.end(), id.begin(), id.end());
  if (id.size() % 2) out.push_back(0);
}

}  // namespace

void TCompilation::WriteIsoPathTable(bool bigEndian) {
  std::vector<uint8_t> table;
  // The root goes first with identifier byte 0 and parent 1, itself; the loop starts at 1 because
  // isoOrder_[0] is taken to be the root.
  PathRecord(table, {0}, IsoDirArea, 1, bigEndian);
  for (size_t i = 1; i < isoOrder_.size(); ++i) {
    const TDEntry* d = isoOrder_[i];
    // Parents come from IsoParent, so a relocated folder is listed under the relocation folder in
    // the primary path table.
    PathRecord(table, std::vector<uint8_t>(d->IsoName.begin(), d->IsoName.end()),
               IsoDirArea + d->IsoDirBlock, static_cast<uint16_t>(d->IsoParent->Number), bigEndian);
  }
  PadToBlock(table);
  header_.insert(header_.end(), table.begin(), table.end());
}

void TCompilation::WriteJolietPathTable(bool bigEndian) {
  std::vector<uint8_t> table;
  PathRecord(table, {0}, JolietDirArea, 1, bigEndian);
  for (size_t i = 1; i < jolietOrder_.size(); ++i) {
    const TDEntry* d = jolietOrder_[i];
    // The Joliet tree has no relocation, so parents come from Parent and their JolietNumber.
    PathRecord(table, Ucs2(d->JolietName), JolietDirArea + d->JolietDirBlock,
               static_cast<uint16_t>(d->Parent->JolietNumber), bigEndian);
  }
  PadToBlock(table);
  header_.insert(header_.end(), table.begin(), table.end());
}

void TCompilation::WriteDirectory(const TDEntry* dir, bool joliet) {
  const uint32_t area = joliet ? JolietDirArea : IsoDirArea;
  const bool rock = !joliet && RockRidge;
  auto block = [&](const TDEntry* d) {
    return area + (joliet ? d->JolietDirBlock : d->IsoDirBlock);
  };
  auto size = [&](const TDEntry* d) { return joliet ? d->JolietDirSize : d->IsoDirSize; };
  const TDateTime now = DateTimeNow();
  std::vector<uint8_t> extent;
  extent.reserve(static_cast<size_t>(size(dir)));
  size_t blockStart = 0;
  // kind: 0 ".", 1 "..", 2 an entry (for the system use entries of Rock Ridge).
  auto add = [&](const std::vector<uint8_t>& id, uint32_t location, uint32_t length, TDateTime date,
                 uint8_t flags, int kind, const TFEntry* e) {
    // 33 fixed bytes plus the identifier, plus one pad byte when the identifier length is even, so
    // the record length is even: 4 bytes give 33 + 4 + 1 = 38.
    const size_t base = 33 + id.size() + (id.size() % 2 == 0 ? 1 : 0);
    const std::vector<uint8_t> su =
        rock ? SystemUse(dir, e, kind, kind == 2 ? 254 - base : 220) : std::vector<uint8_t>{};
    const size_t recordLength = base + su.size();
    // A record may not span a block boundary: with 2000 bytes used in the block, a 60-byte record
    // would reach 2060, so the block is closed at 2048 and the record starts the next one.
    if (extent.size() - blockStart + recordLength > 2048) {
      extent.resize(blockStart + 2048, 0);  // the rest of the block stays zero
      blockStart = extent.size();
    }
    uint8_t r[33];
    r[0] = static_cast<uint8_t>(recordLength);
    r[1] = 0;
    PutBoth32(r + 2, location);
    PutBoth32(r + 10, length);
    PutRecordDate(r + 18, date, OffsetAt(date));
    r[25] = flags;
    r[26] = 0;
    r[27] = 0;
    PutBoth16(r + 28, 1);
    r[32] = static_cast<uint8_t>(id.size());
    extent.insert(extent.end(), r, r + 33);
    extent.insert(extent.end(), id.begin(), id.end());
    if (id.size() % 2 == 0) extent.push_back(0);
    extent.insert(extent.end(), su.begin(), su.end());
    // A record that exactly fills the block starts a new one for the next record.
    if (extent.size() - blockStart == 2048) blockStart = extent.size();
  };
  // The ISO tree uses IsoParent so that ".." of a relocated folder points to the relocation
  // folder; for the root this is the root itself.
  const TDEntry* up = joliet ? dir->Parent : dir->IsoParent;
  add({0}, block(dir), static_cast<uint32_t>(size(dir)), now, 2, 0, nullptr);
  add({1}, block(up), static_cast<uint32_t>(size(up)), now, 2, 1, nullptr);
  const bool moved = dir == rrMoved_.get();
  for (const TFEntry* e : joliet ? dir->JolietRecords : dir->IsoRecords) {
    std::vector<uint8_t> id;
    if (joliet) {
      id = Ucs2(e->JolietName + (e->IsDirectory() ? u"" : u";1"));
    } else {
      const std::string name =
          (moved ? e->Directory->IsoName : e->IsoName) + (e->IsDirectory() ? "" : ";1");
      id.assign(name.begin(), name.end());
    }
    // A folder moved below the relocation folder leaves a file record in its place,
    // which Rock Ridge readers follow to the folder.
    const bool placeholder = !joliet && !moved && e->Directory && e->Directory->Relocated;
    // Flag 2 marks a directory and flag 1 a hidden entry (attribute 0x02); a placeholder is
    // written as a file.
    uint8_t flags = e->IsDirectory() && !placeholder ? 2 : 0;
    if (e->Attributes & 0x02) flags |= 1;
    const int64_t length = joliet ? e->JolietLength : e->IsoLength;
    if (placeholder) {
      add(id, area + e->Directory->IsoDirBlock, 0, e->DateTime, flags, 2, e);
      continue;
    }
    if (e->IsDirectory()) {
      add(id, area + (joliet ? e->JolietLocation : e->IsoLocation), static_cast<uint32_t>(length),
          e->DateTime, flags, 2, e);
      continue;
    }
    uint32_t location;
    // Empty files get location 0. Imported files and boot-image files already hold absolute blocks
    // in IsoLocation, used for both trees; new files are relative to FirstFileBlock.
    if (length == 0)
      location = 0;
    else if (e->Imported || e->IsBootImage)
      location = e->IsoLocation;
    else
      location = FirstFileBlock + (joliet ? e->JolietLocation : e->IsoLocation);
    // Files of 4 GiB and more: one record per extent, all but the last flagged.
    int64_t left = length;
    // A length of kMaxExtent + 100 gives two records: kMaxExtent flagged 0x80 (more extents
    // follow), then 100 unflagged. Each next location advances by the whole blocks of the part
    // before it.
    do {
      const int64_t part = std::min(left, kMaxExtent);
      left -= part;
      add(id, location, static_cast<uint32_t>(part), e->DateTime,
          static_cast<uint8_t>(flags | (left > 0 ? 0x80 : 0)), 2, e);
      location += static_cast<uint32_t>(part / 2048);
    } while (left > 0);
  }
  // Pads the extent with zeros to the size the layout gave the directory.
  extent.resize(static_cast<size_t>(size(dir)), 0);
  header_.insert(header_.end(), extent.begin(), extent.end());
}

void TCompilation::WriteIsoDirectories() {
  continuation_.clear();
  continuationUsed_ = 0;
  // continuationWrite_ holds RockRidge only while the primary tree's directories are written, and
  // is cleared before the area itself is written.
  continuationWrite_ = RockRidge;
  for (TDEntry* d : IsoDirectories()) WriteDirectory(d, false);
  continuationWrite_ = false;
  WriteRockRidgeArea();
}

// The continuation areas follow the primary tree's directories, as the layout placed them.
void TCompilation::WriteRockRidgeArea() {
  // The area is then sized to exactly RockRidgeBytes, so the blocks after it stay where the layout
  // placed them.
  if (static_cast<int64_t>(continuation_.size()) > RockRidgeBytes)
    Message(">>> " + std::string(msg::kInternalError0004) + " ROCK RIDGE AREA " +
                std::to_string(continuation_.size()) + "<>" + std::to_string(RockRidgeBytes),
            4);
  continuation_.resize(static_cast<size_t>(RockRidgeBytes), 0);
  header_.insert(header_.end(), continuation_.begin(), continuation_.end());
  continuation_.clear();
  // Frees the buffer once its bytes are copied into header_.
  continuation_.shrink_to_fit();
}

void TCompilation::WriteJolietDirectories() {
  // Joliet directories carry no Rock Ridge data (rock is false), so no continuation area follows
  // them.
  for (const auto& d : dirs_) WriteDirectory(d.get(), true);
}

}  // namespace melvaro
