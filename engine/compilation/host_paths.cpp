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
  TDEntry* dir = c.ForceDirectory(discPath);
  if (!dir) return Fail(fault, THostPathFault::DiscFolder, discPath);
  c.TakeFolderInfo(dir, folder);
  for (const TSearchRec& rec : FindFiles(folder + "/*")) {
    if (rec.Name == "." || rec.Name == "..") continue;
    const std::string path = folder + "/" + rec.Name;
    // A link to a folder is a link on a Rock Ridge disc, not the folder again.
    if ((rec.Attr & faDirectory) && !(c.RockRidge && rec.IsLink())) {
      if (!InsertFolder(c, path, discPath + "\\" + rec.Name, fault)) return false;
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
  // A link that names nothing is still a link to put on a Rock Ridge disc.
  if (path.empty() || (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0))
    return Fail(fault, THostPathFault::Missing, path);
  if (S_ISDIR(st.st_mode)) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.empty()) name = rootName;
    return InsertFolder(compilation, path, "\\" + name, fault);
  }
  if (compilation.InsertFile("\\", path, false) != 1)
    return Fail(fault, THostPathFault::NotAdded, path);
  return true;
}

}  // namespace melvaro
