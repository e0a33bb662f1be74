// Rock Ridge (RRIP 1.12 on SUSP 1.12) in the primary tree: the system use entries of
// every directory record, placed in the record as far as it holds them and in
// continuation areas beyond; and the relocation of folders deeper than ISO 9660's eight
// levels below a relocation folder of the root.
//
// The layout and the writer build the same entries in the same order, so that the
// continuation areas the layout counts are the ones the writer fills.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "compilation/compilation.h"
#include "compilation/iso_fields.h"
#include "compilation/names.h"

namespace melvaro {

namespace {

constexpr size_t kEntryPayload = 250;  // an entry is at most 255 bytes, 5 of them its head
constexpr size_t kCeLength = 28;
constexpr uint8_t kMaxIsoLevel = 8;

// The entries of one record, back to back, with where each ends.
struct TEntries {
  std::vector<uint8_t> bytes;
  std::vector<size_t> ends;
  uint8_t* Add(const char* sig, size_t payload) {
    const size_t at = bytes.size();
    bytes.resize(at + 4 + payload, 0);
    bytes[at] = static_cast<uint8_t>(sig[0]);
    bytes[at + 1] = static_cast<uint8_t>(sig[1]);
    bytes[at + 2] = static_cast<uint8_t>(4 + payload);
    bytes[at + 3] = 1;
    ends.push_back(bytes.size());
    return bytes.data() + at + 4;
  }
  size_t Start(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
};

void PutTime(uint8_t* p, int64_t epoch) {
  const time_t t = static_cast<time_t>(epoch);
  struct tm u {};
  if (!gmtime_r(&t, &u) || u.tm_year < 0 || u.tm_year > 255) {
    std::memset(p, 0, 7);
    return;
  }
  p[0] = static_cast<uint8_t>(u.tm_year);
  p[1] = static_cast<uint8_t>(u.tm_mon + 1);
  p[2] = static_cast<uint8_t>(u.tm_mday);
  p[3] = static_cast<uint8_t>(u.tm_hour);
  p[4] = static_cast<uint8_t>(u.tm_min);
  p[5] = static_cast<uint8_t>(u.tm_sec);
  p[6] = 0;  // UTC
}

int64_t EpochOf(TDateTime local) {
  const TDateFields f = DecodeDateTime(local);
  struct tm t {};
  t.tm_year = f.year - 1900, t.tm_mon = f.month - 1, t.tm_mday = f.day;
  t.tm_hour = f.hour, t.tm_min = f.minute, t.tm_sec = f.second, t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t));
}

constexpr char kErId[] = "IEEE_1282";
constexpr char kErDescriptor[] =
    "THE IEEE 1282 PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS.";
constexpr char kErSource[] =
    "PLEASE CONTACT THE IEEE STANDARDS DEPARTMENT, PISCATAWAY, NJ, USA FOR THE 1282 "
    "SPECIFICATION.";

void AddName(TEntries& out, const std::string& name) {
  size_t at = 0;
  do {
    const size_t n = std::min(kEntryPayload, name.size() - at);
    uint8_t* p = out.Add("NM", 1 + n);
    p[0] = at + n < name.size() ? 0x01 : 0x00;  // CONTINUE
    std::memcpy(p + 1, name.data() + at, n);
    at += n;
  } while (at < name.size());
}

// SL entries: the target's components ("/" the root, "." and ".." the current and the
// parent folder); a component that does not fit an entry continues in the next one.
void AddLink(TEntries& out, const std::string& target) {
  std::vector<uint8_t> current;
  auto flush = [&](bool more) {
    uint8_t* p = out.Add("SL", 1 + current.size());
    p[0] = more ? 0x01 : 0x00;
    std::memcpy(p + 1, current.data(), current.size());
    current.clear();
  };
  const size_t room = kEntryPayload - 1;
  size_t at = 0;
  if (!target.empty() && target[0] == '/') {
    current.insert(current.end(), {0x08, 0});
    at = target.find_first_not_of('/');
    if (at == std::string::npos) at = target.size();
  }
  while (at < target.size()) {
    size_t end = target.find('/', at);
    if (end == std::string::npos) end = target.size();
    const std::string part = target.substr(at, end - at);
    at = target.find_first_not_of('/', end);
    if (at == std::string::npos) at = target.size();
    if (part == "." || part == "..") {
      if (current.size() + 2 > room) flush(true);
      current.insert(current.end(), {static_cast<uint8_t>(part == "." ? 0x02 : 0x04), 0});
      continue;
    }
    size_t from = 0;
    while (true) {
      if (current.size() + 3 > room) flush(true);
      const size_t n = std::min({room - current.size() - 2, part.size() - from, size_t{255}});
      size_t n2 = n;
      // Readers disagree on whether a link continued in the next entry gets a "/"
      // between the entries; a component split across them reads the same everywhere.
      if (from + n == part.size() && at < target.size() && n > 1 &&
          room - current.size() - 2 - n < 3)
        --n2;
      const bool last = from + n2 == part.size();
      current.push_back(last ? 0x00 : 0x01);
      current.push_back(static_cast<uint8_t>(n2));
      current.insert(current.end(), part.begin() + static_cast<std::ptrdiff_t>(from),
                     part.begin() + static_cast<std::ptrdiff_t>(from + n2));
      from += n2;
      if (last) break;
    }
  }
  flush(false);
}

}  // namespace

std::vector<TDEntry*> TCompilation::IsoDirectories() const {
  std::vector<TDEntry*> list;
  list.reserve(dirs_.size() + 1);
  // The relocation folder's extent comes right after the root's, before the folders
  // that leave records pointing into it: readers that read a disc from front to back
  // then know the moved folders when they meet those records.
  for (const auto& d : dirs_) {
    list.push_back(d.get());
    if (rrMoved_ && list.size() == 1) list.push_back(rrMoved_.get());
  }
  return list;
}

// The primary tree's hierarchy: with Rock Ridge, a folder that would stand on a ninth
// level moves below the relocation folder (level 2) and starts counting again there.
void TCompilation::Relocate() {
  rrMoved_.reset();
  rrMovedItem_.reset();
  TDEntry* root = RootDir();
  auto rr = std::make_unique<TDEntry>();
  // Creation order puts every parent before its folders, so each parent's level in the
  // primary tree is known when its folders are placed.
  std::vector<TDEntry*> moved;
  for (const auto& d : dirs_) {
    d->SubdirCount = 0;
    d->Relocated = false;
    if (d.get() == root) {
      d->IsoParent = root;
      d->IsoLevel = 1;
      continue;
    }
    d->IsoParent = d->Parent;
    d->IsoLevel = static_cast<uint8_t>(std::min<int>(d->Parent->IsoLevel + 1, 255));
    if (RockRidge && d->IsoLevel > kMaxIsoLevel) {
      d->Relocated = true;
      d->IsoParent = rr.get();
      d->IsoLevel = 3;
      moved.push_back(d.get());
    }
  }
  for (const auto& d : dirs_)
    if (d.get() != root) ++d->Parent->SubdirCount;
  if (moved.empty()) return;

  rrMoved_ = std::move(rr);
  rrMovedItem_ = std::make_unique<TFEntry>();
  TFEntry* item = rrMovedItem_.get();
  std::string name = "RR_MOVED";
  for (int n = 1; std::any_of(root->IsoRecords.begin(), root->IsoRecords.end(),
                              [&](const TFEntry* e) { return e->IsoName == name; });
       ++n)
    name = "RR_MOVE" + std::to_string(n);
  rrMoved_->IsoName = item->IsoName = item->ShortName = rrMoved_->ShortName = name;
  // The name readers know it by (some leave it out of the tree they show).
  item->LongName = rrMoved_->LongName = "rr_moved";
  item->Attributes = faDirectory;
  item->Directory = rrMoved_.get();
  item->DateTime = DateTimeNow();
  rrMoved_->Item = item;
  rrMoved_->Parent = rrMoved_->IsoParent = root;
  rrMoved_->Level = rrMoved_->IsoLevel = 2;
  auto byName = [](const TFEntry* a, const TFEntry* b) {
    return CompareIsoIdentifiers(a->IsoName, a->IsDirectory(), b->IsoName, b->IsDirectory()) < 0;
  };
  root->IsoRecords.insert(
      std::upper_bound(root->IsoRecords.begin(), root->IsoRecords.end(), item, byName), item);
  // The moved folders' identifiers, unique in the relocation folder.
  std::unordered_set<std::string> used;
  int serial = 0;
  for (TDEntry* d : moved) {
    std::string id = d->IsoName;
    while (!used.insert(id).second) id = "D" + std::to_string(++serial);
    d->IsoName = id;
    rrMoved_->IsoRecords.push_back(d->Item);
  }
  std::sort(rrMoved_->IsoRecords.begin(), rrMoved_->IsoRecords.end(),
            [](const TFEntry* a, const TFEntry* b) {
              return CompareIsoIdentifiers(a->Directory->IsoName, true, b->Directory->IsoName,
                                           true) < 0;
            });
}

std::vector<uint8_t> TCompilation::SystemUse(const TDEntry* dir, const TFEntry* e, int kind,
                                             size_t room) {
  TEntries out;
  out.bytes.reserve(192);
  const TDEntry* root = RootDir();
  // Whose attributes: the folder itself for ".", its parent for "..", else the entry.
  const TDEntry* folder = kind == 0 ? dir : kind == 1 ? dir->IsoParent : nullptr;
  const TFEntry* owner = folder ? folder->Item : e;
  const bool isDir = folder || e->IsDirectory();
  const bool link = !folder && e->IsLink();
  if (kind == 0 && dir == root) {
    uint8_t* p = out.Add("SP", 3);
    p[0] = 0xBE, p[1] = 0xEF, p[2] = 0;
  }
  TPosixInfo info = owner ? owner->Posix : TPosixInfo{};
  const bool known = info.Known();
  uint32_t mode = known ? (info.Mode & 07777) : isDir ? 0555 : link ? 0777 : 0444;
  mode |= isDir ? 0040000 : link ? 0120000 : 0100000;
  {
    uint8_t* p = out.Add("PX", 40);
    const TDEntry* counted = folder ? folder : e->Directory;
    const uint32_t links =
        isDir ? 2 + (counted && counted != rrMoved_.get() ? counted->SubdirCount : 0) : 1;
    PutBoth32(p, mode);
    PutBoth32(p + 8, links);
    PutBoth32(p + 16, KeepOwnership ? info.Uid : 0);
    PutBoth32(p + 24, KeepOwnership ? info.Gid : 0);
    PutBoth32(p + 32, owner ? owner->Serial : 1);
  }
  {
    uint8_t* p = out.Add("TF", 22);
    p[0] = 0x0E;  // modification, access, attribute change; 7-byte dates
    const int64_t modify =
        known ? info.ModifyTime : EpochOf(owner ? owner->DateTime : DateTimeNow());
    PutTime(p + 1, modify);
    PutTime(p + 8, known ? info.AccessTime : modify);
    PutTime(p + 15, known ? info.ChangeTime : modify);
  }
  if (kind == 1 && dir->Relocated) {
    uint8_t* p = out.Add("PL", 8);
    PutBoth32(p, IsoDirArea + dir->Parent->IsoDirBlock);
  }
  if (kind == 2) {
    AddName(out, e->LongName);
    if (link) AddLink(out, e->LinkTarget);
    if (dir == rrMoved_.get()) {
      out.Add("RE", 0);
    } else if (e->Directory && e->Directory->Relocated) {
      uint8_t* p = out.Add("CL", 8);
      PutBoth32(p, IsoDirArea + e->Directory->IsoDirBlock);
    }
  }
  if (kind == 0 && dir == root) {
    const size_t id = sizeof kErId - 1, des = sizeof kErDescriptor - 1, src = sizeof kErSource - 1;
    uint8_t* p = out.Add("ER", 4 + id + des + src);
    p[0] = static_cast<uint8_t>(id), p[1] = static_cast<uint8_t>(des);
    p[2] = static_cast<uint8_t>(src), p[3] = 1;
    std::memcpy(p + 4, kErId, id);
    std::memcpy(p + 4 + id, kErDescriptor, des);
    std::memcpy(p + 4 + id + des, kErSource, src);
  }

  // Placement: the record takes entries while they fit (keeping room for a CE entry
  // when not all do); the rest goes to continuation areas, each within one block, the
  // next one chained by a CE entry at the end of the one before.
  const size_t count = out.ends.size();
  std::vector<uint8_t> inlineBytes;
  size_t first = 0;
  if (out.bytes.size() <= room) {
    first = count;
  } else {
    while (first < count && out.ends[first] + kCeLength <= room) ++first;
  }
  inlineBytes.assign(out.bytes.begin(),
                     out.bytes.begin() + static_cast<std::ptrdiff_t>(out.Start(first)));
  // Appends the CE entry for an area starting at `start` with `length` bytes to `to`.
  auto putCe = [&](std::vector<uint8_t>& to, int64_t start, size_t length) {
    const size_t at = to.size();
    to.resize(at + kCeLength, 0);
    uint8_t* p = to.data() + at;
    p[0] = 'C', p[1] = 'E', p[2] = kCeLength, p[3] = 1;
    PutBoth32(p + 4, RockRidgeArea + static_cast<uint32_t>(start / 2048));
    PutBoth32(p + 12, static_cast<uint32_t>(start % 2048));
    PutBoth32(p + 20, static_cast<uint32_t>(length));
  };
  std::vector<uint8_t>* chainFrom = &inlineBytes;
  std::vector<uint8_t> area;
  int64_t areaStart = 0;
  while (first < count) {
    // Where the next area goes and which entries it holds.
    const size_t rest = out.bytes.size() - out.Start(first);
    int64_t start = continuationUsed_;
    const size_t free = static_cast<size_t>(2048 - start % 2048);
    size_t last = count;  // one past the last entry of this area
    size_t length = rest;
    if (rest > free) {
      if (rest <= 2048 || free < 255 + kCeLength) start += static_cast<int64_t>(free);
      const size_t capacity = static_cast<size_t>(2048 - start % 2048);
      if (rest > capacity) {
        last = first;
        while (last < count && out.ends[last] - out.Start(first) + kCeLength <= capacity) ++last;
        length = out.Start(last) - out.Start(first) + kCeLength;
      }
    }
    putCe(*chainFrom, start, length);
    if (continuationWrite_ && chainFrom == &area) {
      continuation_.resize(static_cast<size_t>(areaStart), 0);
      continuation_.insert(continuation_.end(), area.begin(), area.end());
    }
    area.assign(out.bytes.begin() + static_cast<std::ptrdiff_t>(out.Start(first)),
                out.bytes.begin() + static_cast<std::ptrdiff_t>(out.Start(last)));
    areaStart = start;
    continuationUsed_ = start + static_cast<int64_t>(length);
    chainFrom = &area;
    first = last;
  }
  if (continuationWrite_ && chainFrom == &area) {
    continuation_.resize(static_cast<size_t>(areaStart), 0);
    continuation_.insert(continuation_.end(), area.begin(), area.end());
  }
  if (inlineBytes.size() % 2) inlineBytes.push_back(0);
  return inlineBytes;
}

}  // namespace melvaro
