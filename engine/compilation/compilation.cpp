/*
 * Keeps the compilation's tree in memory and edits it. The directory table holds the root first,
 * whose Parent is itself, and each directory made by AddDirectory has a file entry (its Item) in
 * its parent's list. A directory's entries form a singly linked list from FirstEntry through Next
 * to LastEntry, mirrored in ByName, whose buckets are keyed by the upper-cased name. byPath_ and
 * byExactPath_ map a directory's upper-cased and exact paths to it. AddDirectory and AddFileEntry
 * add within the table caps, RemoveEntry keeps every table in step, and CompilationSize counts the
 * block-rounded size of files that are not imported.
 */
#include "compilation/compilation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "compilation/names.h"
#include "drive/messages.h"
#include "platform/file_dates.h"
#include "platform/text_encoding.h"

namespace melvaro {

namespace {

int64_t RoundUpBlock(int64_t bytes) {
  // 5000 bytes round up to 6144, three blocks; 0 stays 0.
  return (bytes + 2047) / 2048 * 2048;
}

TDateTime DateOf(int32_t packed) {
  TDateTime value;
  // A packed date that cannot be converted becomes the current time.
  return DosDateToDateTime(packed, value) ? value : DateTimeNow();
}

TPosixInfo PosixOf(const TSearchRec& search) {
  TPosixInfo p;
  p.Mode = search.Mode;
  p.Links = search.Links;
  p.Uid = search.Uid;
  p.Gid = search.Gid;
  p.Serial = search.Serial;
  p.ModifyTime = search.ModifyTime;
  p.AccessTime = search.AccessTime;
  p.ChangeTime = search.ChangeTime;
  return p;
}

// Tree paths use "\" between names; disk paths "/".
std::string TreePathOfFolder(const std::string& folder) {
  std::string path = folder;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace

TCompilation::TCompilation() {
  // Caps of 65535 files and 8191 directories besides the root; running ClearCompilation here gives
  // RootDir its root from the start.
  ClearCompilation(65535, 8191);
}

TCompilation::~TCompilation() = default;

bool TCompilation::ClearCompilation(uint32_t maxFiles, uint32_t maxDirs) {
  // The zone offset is read again and the per-hour cache emptied, so a cleared compilation follows
  // a change of the zone.
  timeZone15_ = TimeZoneOffset15();
  offsetByHour_.clear();
  header_.clear();
  files_.clear();
  dirs_.clear();
  isoOrder_.clear();
  jolietOrder_.clear();
  byPath_.clear();
  byExactPath_.clear();
  leftOut_.clear();
  ImportError.clear();
  UnreadDirectories.clear();
  maxFiles_ = maxFiles;
  maxDirs_ = maxDirs;
  CompilationSize = 0;
  layoutRoot_ = nullptr;
  rrMoved_.reset();
  rrMovedItem_.reset();
  auto root = std::make_unique<TDEntry>();
  root->ShortName = "CD_ROOT";
  root->LongName = "CD Root Directory";
  root->Path = "\\";
  root->ExactPath = "\\";
  root->Level = 1;
  // The root is its own parent; BuildPath stops at the directory whose Parent is itself.
  root->Parent = root.get();
  isoOrder_.push_back(root.get());
  jolietOrder_.push_back(root.get());
  dirs_.push_back(std::move(root));
  return true;
}

// Dates are local times; every date carries the offset in effect then (daylight saving
// included), so that readers show the time the file had. Offsets change on the hour,
// so one look-up per local hour serves every date in it.
int8_t TCompilation::OffsetAt(TDateTime local) {
  // `local` counts days, so times 24 gives hours: 45000.75 days is hour 1080018, looked up at half
  // past that hour, clear of the hour's edges where offsets change.
  const auto hour = static_cast<int64_t>(std::floor(local * 24));
  auto [it, added] = offsetByHour_.try_emplace(hour, 0);
  if (added) it->second = LocalOffset15At(static_cast<double>(hour) / 24 + 0.5 / 24);
  return it->second;
}

TDEntry* TCompilation::NewDirectory() {
  // The root is not counted: with a cap of 8191, the 8192nd directory below it is refused. After
  // ClearCompilation dirs_ is never empty, so size() - 1 cannot wrap.
  if (dirs_.size() - 1 >= maxDirs_) {
    Message(">>> " + msg::Format(msg::kMaximumDirectories, maxDirs_), 3);
    return nullptr;
  }
  dirs_.push_back(std::make_unique<TDEntry>());
  TDEntry* d = dirs_.back().get();
  isoOrder_.push_back(d);
  jolietOrder_.push_back(d);
  return d;
}

TFEntry* TCompilation::NewFileEntry() {
  if (files_.size() >= maxFiles_) {
    Message(msg::Format(msg::kMaximumFiles, maxFiles_), 3);
    return nullptr;
  }
  // The new entry is in no directory yet; the caller appends it.
  files_.push_back(std::make_unique<TFEntry>());
  return files_.back().get();
}

void TCompilation::Index(TDEntry* dir, TFEntry* entry) {
  // Names that differ only in case share one bucket, in the order they were indexed.
  dir->ByName[UpperAscii(entry->LongName)].push_back(entry);
}

void TCompilation::Unindex(TDEntry* dir, TFEntry* entry) {
  auto it = dir->ByName.find(UpperAscii(entry->LongName));
  if (it == dir->ByName.end()) return;
  std::erase(it->second, entry);
  // An empty bucket is erased, so any bucket found holds an entry.
  if (it->second.empty()) dir->ByName.erase(it);
}

void TCompilation::Append(TDEntry* dir, TFEntry* entry) {
  entry->Next = nullptr;
  // LastEntry makes appending constant-time and keeps the list in insertion order.
  if (dir->LastEntry)
    dir->LastEntry->Next = entry;
  else
    dir->FirstEntry = entry;
  dir->LastEntry = entry;
  Index(dir, entry);
}

std::string TCompilation::BuildPath(const TDEntry* dir) const {
  std::vector<const TDEntry*> chain;
  // B under A under the root gives "\A\B"; the root itself gives "\".
  for (const TDEntry* d = dir; d->Parent != d; d = d->Parent) chain.push_back(d);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += "\\" + (*it)->LongName;
  return path.empty() ? "\\" : path;
}

void TCompilation::LeaveOut(const std::string& path, const std::string& reason) {
  leftOut_.push_back({path, reason});
  Message(">>> FILE LEFT OUT: " + path + " (" + reason + ")", 4);
}

std::string TCompilation::MakeShortName(const std::string& name) {
  std::string s = UpperAscii(name.substr(0, 13));
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Spaces, control characters, bytes above 'z' such as '{' and '~', and each byte of a
    // multi-byte UTF-8 character become '_': "my file.txt" gives "MY_FILE.TXT".
    if (u < 33 || u > 122) c = '_';
  }
  return s;
}

TDEntry* TCompilation::FindExactDirectory(const std::string& path) const {
  // The root is not in byExactPath_, so it is answered here; one trailing "\" is dropped, so "\A\"
  // finds "\A". The match is case-sensitive.
  if (path.empty() || path == "\\") return RootDir();
  std::string key = path;
  if (key.size() > 1 && key.back() == '\\') key.pop_back();
  auto it = byExactPath_.find(key);
  return it == byExactPath_.end() ? nullptr : it->second;
}

TDEntry* TCompilation::FindDirectory(const std::string& path) const {
  if (TDEntry* exact = FindExactDirectory(path)) return exact;
  std::string key = path;
  if (key.size() > 1 && key.back() == '\\') key.pop_back();
  auto it = byPath_.find(UpperAscii(key));
  // Falls back to the directory created first among those equal ignoring case.
  return it == byPath_.end() || it->second.empty() ? nullptr : it->second.front();
}

TFEntry* TCompilation::FindExactEntry(const TDEntry* dir, const std::string& name) const {
  if (!dir) return nullptr;
  auto it = dir->ByName.find(UpperAscii(name));
  if (it == dir->ByName.end()) return nullptr;
  for (TFEntry* e : it->second)
    if (e->LongName == name) return e;
  return nullptr;
}

TFEntry* TCompilation::FindEntry(const TDEntry* dir, const std::string& name) const {
  if (!dir) return nullptr;
  auto it = dir->ByName.find(UpperAscii(name));
  if (it == dir->ByName.end() || it->second.empty()) return nullptr;
  for (TFEntry* e : it->second)
    if (e->LongName == name) return e;
  // No exact match: the first entry indexed under the same upper-cased name stands in.
  return it->second.front();
}

TDEntry* TCompilation::AddDirectory(TDEntry* parent, const TSearchRec& search) {
  std::string path = parent->ExactPath + "\\" + search.Name;
  // Under the root, "\" plus "\" would give "\\NAME", so one backslash is dropped.
  if (path.rfind("\\\\", 0) == 0) path.erase(0, 1);
  // Adding the same exact path twice returns the directory made the first time.
  if (TDEntry* existing = FindExactDirectory(path)) return existing;
  TDEntry* dir = NewDirectory();
  if (!dir) return nullptr;
  TFEntry* item = NewFileEntry();
  if (!item) {
    // Undo the directory record: the tree stays as it was.
    isoOrder_.pop_back();
    jolietOrder_.pop_back();
    dirs_.pop_back();
    return nullptr;
  }
  const std::string shortName = search.AlternateName.empty() ? ShortName83(search.Name, true)
                                                             : UpperAscii(search.AlternateName);
  dir->Parent = parent;
  dir->LongName = search.Name;
  dir->ShortName = shortName;
  dir->Level = static_cast<uint8_t>(parent->Level + 1);
  item->LongName = search.Name;
  item->ShortName = shortName;
  item->Attributes = search.Attr;
  item->Directory = dir;
  item->DateTime = DateOf(search.Time);
  item->Posix = PosixOf(search);
  dir->Item = item;
  Append(parent, item);
  dir->ExactPath = BuildPath(dir);
  dir->Path = UpperAscii(dir->ExactPath);
  // Directories equal ignoring case stay in creation order here, the order FindDirectory falls
  // back on.
  byPath_[dir->Path].push_back(dir);
  byExactPath_.emplace(dir->ExactPath, dir);
  return dir;
}

TDEntry* TCompilation::CreateDirectory(TDEntry* parent, const std::string& name, uint32_t attr) {
  std::string n = name;
  // One leading and one trailing backslash are stripped, so "\NEW\" names NEW; its date is now.
  if (!n.empty() && n.front() == '\\') n.erase(0, 1);
  if (!n.empty() && n.back() == '\\') n.pop_back();
  TSearchRec search;
  search.Name = n;
  search.Time = PackDosDate(std::time(nullptr));
  search.Attr = attr;
  return AddDirectory(parent, search);
}

TDEntry* TCompilation::ForceDirectory(const std::string& path) {
  // A folder whose name differs only in case from an existing one is another folder.
  if (TDEntry* existing = FindExactDirectory(path)) return existing;
  // Parents are made first, recursively: "\A\B" makes "\A" (whose parent path is "" and so the
  // root), then B in it. A path ending in "\" creates its folders but returns null, its last name
  // being empty; InsertFile looks the folder up afterwards.
  const size_t slash = path.find_last_of('\\');
  const std::string parentPath = slash == std::string::npos ? "\\" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!FindExactDirectory(parentPath)) ForceDirectory(parentPath);
  if (name.empty()) return nullptr;
  TDEntry* parent = FindExactDirectory(parentPath);
  return parent ? CreateDirectory(parent, name, 16) : nullptr;
}

int TCompilation::AddFileEntry(TDEntry* dir, const TSearchRec& search, bool resetArchive,
                               uint32_t importedLocation, const std::string& fullPath) {
  // The name stays as it is: the "." that an ISO 9660 file identifier needs is added
  // to the ISO name only, and names that differ in case are different files.
  std::string longName = search.Name;
  // A symbolic link is a link on a Rock Ridge disc: it carries its target and no data.
  // Without Rock Ridge the file it points to is taken, and a link to nothing is left out.
  const bool link = search.IsLink() && RockRidge;
  // A kept link loses the directory attribute, so a link to a folder is one entry with no tree
  // below it.
  const uint32_t attr = link ? search.Attr & ~faDirectory : search.Attr;
  const bool directory = attr & faDirectory;
  std::string shortName =
      search.AlternateName.empty() ? ShortName83(longName, directory) : search.AlternateName;
  TDateTime dateTime = DateOf(search.Time);
  // Files of 4 GiB and more are written in several extents.
  const int64_t size = link ? 0 : search.Size;
  bool skip = false;
  // The handler may change the names and date, or skip the file, before any other check.
  if (OnAddFile) OnAddFile(this, fullPath, longName, shortName, dateTime, attr, size, skip);
  if (skip) return 0;  // the handler's choice
  // Without Rock Ridge, a link whose search gave no attributes and no size is tested with stat,
  // which follows the link; failure means its target is missing.
  if (search.IsLink() && !link && search.Attr == 0 && search.Size == 0 && !fullPath.empty()) {
    struct stat st;
    if (stat(fullPath.c_str(), &st) != 0) {
      LeaveOut(fullPath, "LINK TO NOTHING");
      return 0;
    }
  }
  const std::string shownPath = fullPath.empty() ? BuildPath(dir) + "\\" + longName : fullPath;
  TFEntry* existing = FindExactEntry(dir, longName);
  // A folder of the same exact name blocks the file.
  if (existing && existing->IsDirectory()) {
    if (!fullPath.empty()) LeaveOut(fullPath, "THE FOLDER HOLDS A FOLDER " + longName);
    return 0;
  }
  const bool replace = existing && ReplaceFile;
  // Without ReplaceFile the first entry stays; the same source given again is dropped without a
  // report.
  if (!replace && existing) {
    // The same file given twice is there once; another file of that name is left out.
    // Imported entries meet their own names again when a session is imported twice,
    // and a new file of the same name keeps its place over the older one.
    if (!fullPath.empty() && existing->SourcePath != fullPath)
      LeaveOut(fullPath, "THE FOLDER HOLDS " + longName + " ALREADY");
    return 0;
  }
  TFEntry* entry = existing;
  if (!entry) {
    entry = NewFileEntry();
    if (!entry) {
      leftOut_.push_back({shownPath, "MAXIMUM FILES REACHED"});
      return 0;
    }
    entry->LongName = longName;
    Append(dir, entry);
  } else {
    // A replaced entry keeps its place in the folder's list; its old rounded size leaves
    // CompilationSize, and it is indexed again.
    CompilationSize -= RoundUpBlock(entry->IsoLength);
    Unindex(dir, entry);
    entry->LongName = longName;
    Index(dir, entry);
  }
  entry->ShortName = UpperAscii(shortName);
  entry->IsoLength = size;
  entry->JolietLength = size;
  entry->Attributes = attr;
  entry->Posix = PosixOf(search);
  // Links without a source path, as imported ones are, keep their target as well.
  entry->LinkTarget = link || (fullPath.empty() && search.IsLink()) ? search.LinkTarget : "";
  entry->DateTime = dateTime;
  entry->SourcePath = fullPath;
  entry->ResetArchive = resetArchive;
  entry->Reserved2 = 0;
  // An imported file keeps its blocks on the disc and adds nothing to CompilationSize; a new one
  // adds its size rounded to blocks.
  if (importedLocation != 0) {
    entry->IsoLocation = entry->JolietLocation = importedLocation;
    entry->Imported = true;
  } else {
    CompilationSize += RoundUpBlock(size);
    entry->Imported = false;
  }
  return 1;
}

uint8_t TCompilation::InsertFile(const std::string& destPath, const std::string& fileName,
                                 bool keepPath) {
  TDEntry* dir = nullptr;
  if (!keepPath) {
    dir = FindDirectory(destPath);
  } else {
    // The file's folder below the root: "/home/u/Music/Rock/x.mp3" goes to
    // \home\u\Music\Rock, or to \Rock with LastFolderOnly.
    const size_t slash = fileName.find_last_of('/');
    // A name with no "/" goes to the root.
    std::string folder = slash == std::string::npos ? "/" : fileName.substr(0, slash + 1);
    std::string path = TreePathOfFolder(folder);
    if (path.empty() || path[0] != '\\') path = "\\" + path;
    if (LastFolderOnly && path.size() > 1) {
      const std::string inner = path.substr(0, path.size() - 1);
      path = "\\" + inner.substr(inner.find_last_of('\\') + 1) + "\\";
      if (path == "\\\\") path = "\\";
    }
    ForceDirectory(path);
    dir = FindDirectory(path);
  }
  if (!dir) {
    Message(std::string(msg::kInvalidDestinationPath), 4);
    return 0;
  }
  const auto found = FindFiles(fileName);
  // Only the first match is added, and the 1 returned does not tell whether AddFileEntry took it.
  if (found.empty()) return 255;
  AddFileEntry(dir, found.front(), false, 0, fileName);
  return 1;
}

void TCompilation::Unlink(TDEntry* dir, TFEntry* entry) {
  TFEntry* before = nullptr;
  // The list is singly linked, so the predecessor is found by walking from the start.
  for (TFEntry* e = dir->FirstEntry; e && e != entry; e = e->Next) before = e;
  if (before)
    before->Next = entry->Next;
  else if (dir->FirstEntry == entry)
    dir->FirstEntry = entry->Next;
  if (dir->LastEntry == entry) dir->LastEntry = before;
  Unindex(dir, entry);
}

bool TCompilation::RemoveEntry(TDEntry* dir, TFEntry*& entry) {
  if (!dir || !entry) return false;
  if (entry->IsDirectory() && entry->Directory) {
    TDEntry* sub = entry->Directory;
    // Next is read before each call because RemoveEntry destroys the entry it removes; the
    // children go before their directory.
    for (TFEntry* e = sub->FirstEntry; e;) {
      TFEntry* next = e->Next;
      RemoveEntry(sub, e);
      e = next;
    }
    sub->FirstEntry = sub->LastEntry = nullptr;
    // The directory leaves both path maps, both ordering tables and then the directory table,
    // which destroys it; its paths are read before that.
    if (auto it = byPath_.find(sub->Path); it != byPath_.end()) {
      std::erase(it->second, sub);
      if (it->second.empty()) byPath_.erase(it);
    }
    byExactPath_.erase(sub->ExactPath);
    std::erase(isoOrder_, sub);
    std::erase(jolietOrder_, sub);
    std::erase_if(dirs_, [sub](const auto& d) { return d.get() == sub; });
  }
  // The entry is unlinked before files_ destroys it, and the caller's pointer is then set to null.
  Unlink(dir, entry);
  TFEntry* gone = entry;
  std::erase_if(files_, [gone](const auto& f) { return f.get() == gone; });
  entry = nullptr;
  return true;
}

bool TCompilation::RemoveDirectory(TDEntry*& dir) {
  // The root, with Path "\", cannot be removed.
  if (!dir || dir->Path == "\\") return false;
  for (TFEntry* e = dir->FirstEntry; e;) {
    TFEntry* next = e->Next;
    RemoveEntry(dir, e);
    e = next;
  }
  // The item that stands for the directory in its parent's list.
  TDEntry* parent = dir->Parent;
  TFEntry* item = parent->FirstEntry;
  while (item && item->Directory != dir) item = item->Next;
  // Removing the item also runs RemoveEntry on the now empty directory, dropping it from every
  // table.
  if (item) RemoveEntry(parent, item);
  dir = nullptr;
  return true;
}

bool TCompilation::RemoveFile(const std::string& dirPath, const std::string& name) {
  TDEntry* dir = FindDirectory(dirPath);
  // With no exact name, FindEntry may take an entry that differs in case.
  TFEntry* entry = FindEntry(dir, name);
  if (!dir || !entry) return false;
  return RemoveEntry(dir, entry);
}

void TCompilation::TakeFolderInfo(TDEntry* dir, const std::string& folder) {
  if (!dir || !dir->Item) return;
  const auto found = FindFiles(folder);
  // The root has no Item and so takes nothing.
  if (!found.empty()) dir->Item->Posix = PosixOf(found.front());
}

bool TCompilation::ClearArchiveBits() {
  // Only files that have the archive attribute and were added with resetArchive get it cleared on
  // their source; the result is always true.
  for (const auto& f : files_)
    if (!f->IsDirectory() && (f->Attributes & faArchive) && f->ResetArchive)
      SetFileAttributes(f->SourcePath, f->Attributes & ~faArchive);
  return true;
}

int64_t TCompilation::SourceFileSize(const std::string& path) {
  // A path ending in "/" is a folder, searched with "*.*". Subfolders other than "." and ".." are
  // summed recursively against the pattern's folder: "/a/" with subfolder b goes on with "/a/b/".
  const bool folder = !path.empty() && path.back() == '/';
  int64_t total = 0;
  for (const TSearchRec& rec : FindFiles(folder ? path + "*.*" : path)) {
    if (rec.Attr & faDirectory) {
      if (rec.Name != "." && rec.Name != "..") {
        const std::string base = folder ? path : path.substr(0, path.find_last_of('/') + 1);
        total += SourceFileSize(base + rec.Name + "/");
      }
    } else {
      total += rec.Size;
    }
  }
  return total;
}

}  // namespace melvaro
