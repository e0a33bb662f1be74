/*
 * Lists the directory entries that match a path, filling one TSearchRec per entry from lstat and,
 * for a symbolic link that resolves, from stat of its target. A path without * or ? is looked up
 * as the single entry it names. SetFileAttributes maps only the read-only bit onto the write
 * permissions.
 */
#include "file_search.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "file_dates.h"

namespace melvaro {

namespace {

bool Fill(const std::string& full, const std::string& name, TSearchRec& rec) {
  struct stat own;
  if (lstat(full.c_str(), &own) != 0) return false;
  rec.Mode = own.st_mode;
  rec.Links = static_cast<uint32_t>(own.st_nlink);
  rec.Uid = own.st_uid;
  rec.Gid = own.st_gid;
  rec.Serial = own.st_ino;
  rec.ModifyTime = own.st_mtime;
  rec.AccessTime = own.st_atime;
  rec.ChangeTime = own.st_ctime;
  rec.LinkTarget.clear();
  struct stat st = own;
  if (S_ISLNK(own.st_mode)) {
    // readlink writes no terminating NUL, so the buffer is cut back to the n bytes it returns.
    std::string target(static_cast<size_t>(own.st_size > 0 ? own.st_size : 0) + 256, '\0');
    const ssize_t n = readlink(full.c_str(), target.data(), target.size());
    if (n < 0) return false;
    target.resize(static_cast<size_t>(n));
    rec.LinkTarget = target;
    if (stat(full.c_str(), &st) != 0) {
      // A link to nothing: only its own data is there.
      rec.Name = name;
      rec.AlternateName.clear();
      rec.Size = 0;
      rec.Attr = 0;
      rec.Time = PackDosDate(own.st_mtime);
      return true;
    }
  }
  rec.Name = name;
  rec.AlternateName.clear();
  // Size, Attr and Time come from st, which for a resolving link is its target's stat, while Mode,
  // the times and the owner above stay the link's own.
  rec.Size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  rec.Attr = S_ISDIR(st.st_mode) ? faDirectory : 0;
  if (!(st.st_mode & S_IWUSR)) rec.Attr |= 0x01;  // read-only
  rec.Time = PackDosDate(st.st_mtime);
  return true;
}

}  // namespace

std::vector<TSearchRec> FindFiles(const std::string& path) {
  std::vector<TSearchRec> found;
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  // Without a wildcard the path is looked up directly: "dir/a.txt" gives one record named "a.txt",
  // or none when lstat fails.
  if (pattern.find_first_of("*?") == std::string::npos) {
    if (pattern.empty()) return found;  // a folder path ending in "/" names no entry
    TSearchRec rec;
    if (Fill(path, pattern, rec)) found.push_back(rec);
    return found;
  }
  // fnmatch would require a dot in the name for "*.*", so the pattern is widened to "*" to match
  // every entry.
  if (pattern == "*.*") pattern = "*";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return found;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
    TSearchRec rec;
    if (Fill(folder + name, name, rec)) found.push_back(rec);
  }
  closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const TSearchRec& a, const TSearchRec& b) { return a.Name < b.Name; });
  return found;
}

bool SetFileAttributes(const std::string& path, uint32_t attributes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // Only the permission and special bits are kept, with the file type dropped; clearing read-only
  // restores only the owner's write bit.
  mode_t mode = st.st_mode & 07777;
  if (attributes & 0x01)
    mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return chmod(path.c_str(), mode) == 0;
}

}  // namespace melvaro
