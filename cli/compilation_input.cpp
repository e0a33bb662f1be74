/*
 * Adds host files and folders to a compilation in the given order, stopping at the first one that
 * cannot be inserted and turning its fault into a message.
 */
#include "compilation_input.h"

#include "compilation/host_paths.h"

namespace melvaro::cli {

// Paths inserted before a failing one stay in the compilation. error may be null, in which case
// only the false result reports the failure.
bool AddPaths(TCompilation& compilation, const std::vector<std::string>& paths,
              std::string* error) {
  for (const std::string& path : paths) {
    THostPathFault fault;
    if (InsertHostPath(compilation, path, "", &fault)) continue;
    if (error) {
      switch (fault.kind) {
        case THostPathFault::Missing:
          *error = "no such file or folder: " + fault.path;
          break;
        case THostPathFault::DiscFolder:
          *error = "cannot create the disc folder " + fault.path;
          break;
        // A fault of None or NotAdded gets the same generic "cannot add" text.
        case THostPathFault::None:
        case THostPathFault::NotAdded:
          *error = "cannot add " + fault.path;
          break;
      }
    }
    return false;
  }
  return true;
}

}  // namespace melvaro::cli
