/*
 * Finds what keeps a file or device busy. FileHolders scans the open descriptors of every numbered
 * /proc entry for one that resolves to the same file. MountPoints reads the mounts table for
 * entries whose source is the same block device. HoldersText joins both into one comma-separated
 * line.
 */
#include "file_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace melvaro {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  // Device nodes match by node type and device number, because two paths to one device can be
  // different inodes; other files match by filesystem and inode.
  const bool device = S_ISBLK(a.st_mode) || S_ISCHR(a.st_mode);
  if (device)
    return (S_ISBLK(b.st_mode) || S_ISCHR(b.st_mode)) &&
           (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only non-empty, all-digit names count, which keeps entries such as self, . and .. out.
bool Number(const char* text) {
  if (!*text) return false;
  for (const char* c = text; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// The mounts file escapes blanks and backslashes as octal (\040).
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // An escape needs three characters after the backslash, all octal, and they become one byte
    // ("a\040b" gives "a b"); otherwise the backslash is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::vector<TFileHolder> FileHolders(const std::string& path) {
  std::vector<TFileHolder> holders;
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return holders;
  DIR* proc = opendir("/proc");
  if (!proc) return holders;
  const pid_t self = getpid();
  while (const dirent* process = readdir(proc)) {
    if (!Number(process->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(process->d_name));
    // This process is skipped, so descriptors this program holds on the device are not reported.
    if (pid == self) continue;
    const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
    DIR* fds = opendir(fdFolder.c_str());
    if (!fds) continue;  // gone, or another user's
    bool holds = false;
    while (const dirent* fd = readdir(fds)) {
      if (!Number(fd->d_name)) continue;
      struct stat st {};
      // stat follows the fd link to the open file itself; the first match ends the scan of that
      // process.
      if (stat((fdFolder + "/" + fd->d_name).c_str(), &st) == 0 && SameFile(target, st)) {
        holds = true;
        break;
      }
    }
    closedir(fds);
    if (!holds) continue;
    TFileHolder h;
    h.pid = pid;
    std::ifstream comm(std::string("/proc/") + process->d_name + "/comm");
    // An unreadable comm leaves the name empty, which HoldersText shows as "a program".
    std::getline(comm, h.name);
    holders.push_back(h);
  }
  closedir(proc);
  std::sort(holders.begin(), holders.end(),
            [](const TFileHolder& a, const TFileHolder& b) { return a.pid < b.pid; });
  return holders;
}

std::vector<std::string> MountPoints(const std::string& path) {
  std::vector<std::string> points;
  struct stat target {};
  if (stat(path.c_str(), &target) != 0 || !S_ISBLK(target.st_mode)) return points;
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, point;
    if (!(fields >> source >> point)) continue;
    struct stat st {};
    // A mount that names the same device through another path still matches; sources that are not
    // files fail stat and are passed over.
    if (stat(Unescape(source).c_str(), &st) == 0 && SameFile(target, st))
      points.push_back(Unescape(point));
  }
  return points;
}

std::string HoldersText(const std::string& path) {
  std::string text;
  auto add = [&](const std::string& piece) { text += (text.empty() ? "" : ", ") + piece; };
  for (const TFileHolder& h : FileHolders(path))
    add((h.name.empty() ? std::string("a program") : h.name) + " (process " +
        std::to_string(h.pid) + ")");
  for (const std::string& point : MountPoints(path)) add("mounted at " + point);
  return text;
}

}  // namespace melvaro
