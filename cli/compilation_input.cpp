#include "compilation_input.h"

#include <sys/stat.h>

#include "platform/file_search.h"

namespace melvaro::cli {

namespace {

bool AddFolder(TCompilation& c, const std::string& folder, const std::string& discPath,
               std::string* error) {
  TDEntry* dir = c.ForceDirectory(discPath);
  if (!dir) {
    if (error) *error = "cannot create the disc folder " + discPath;
    return false;
  }
  c.TakeFolderInfo(dir, folder);
  for (const TSearchRec& rec : FindFiles(folder + "/*")) {
    if (rec.Name == "." || rec.Name == "..") continue;
    const std::string path = folder + "/" + rec.Name;
    // A link to a folder is a link on a Rock Ridge disc, not the folder again.
    if ((rec.Attr & faDirectory) && !(c.RockRidge && rec.IsLink())) {
      if (!AddFolder(c, path, discPath + "\\" + rec.Name, error)) return false;
    } else if (c.InsertFile(discPath, path, false) != 1) {
      if (error) *error = "cannot add " + path;
      return false;
    }
  }
  return true;
}

}  // namespace

bool AddPaths(TCompilation& compilation, const std::vector<std::string>& paths,
              std::string* error) {
  for (std::string path : paths) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) {
      if (error) *error = "no such file or folder: " + path;
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      const std::string name = path.substr(path.find_last_of('/') + 1);
      if (!AddFolder(compilation, path, "\\" + name, error)) return false;
    } else if (compilation.InsertFile("\\", path, false) != 1) {
      if (error) *error = "cannot add " + path;
      return false;
    }
  }
  return true;
}

}  // namespace melvaro::cli
