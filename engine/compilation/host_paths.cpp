#include "compilation/host_paths.h"

#include <sys/stat.h>

#include "compilation/compilation.h"
#include "platform/file_search.h"

namespace melvaro {

namespace {

bool Fail(THostPathFault* fault, THostPathFault::TKind kind, const std::string& path) {
  if (fault) *fault = {kind, path};
  return false;
}

bool InsertFolder(TCompilation& c, const std::string& folder, const std::string& discPath,
                  THostPathFault* fault) {
  if (!c.ForceDirectory(discPath)) return Fail(fault, THostPathFault::DiscFolder, discPath);
  for (const TSearchRec& rec : FindFiles(folder + "/*")) {
    if (rec.Name == "." || rec.Name == "..") continue;
    const std::string path = folder + "/" + rec.Name;
    if (rec.Attr & faDirectory) {
      if (!InsertFolder(c, path, discPath + "\\" + rec.Name, fault)) return false;
    } else if (rec.Size > kLargestDiscFile) {
      return Fail(fault, THostPathFault::TooLarge, path);
    } else if (c.InsertFile(discPath, path, false) != 1) {
      return Fail(fault, THostPathFault::NotAdded, path);
    }
  }
  return true;
}

}  // namespace

bool InsertHostPath(TCompilation& compilation, std::string path, const std::string& rootName,
                    THostPathFault* fault) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0)
    return Fail(fault, THostPathFault::Missing, path);
  if (S_ISDIR(st.st_mode)) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.empty()) name = rootName;
    return InsertFolder(compilation, path, "\\" + name, fault);
  }
  if (st.st_size > kLargestDiscFile) return Fail(fault, THostPathFault::TooLarge, path);
  if (compilation.InsertFile("\\", path, false) != 1)
    return Fail(fault, THostPathFault::NotAdded, path);
  return true;
}

}  // namespace melvaro
