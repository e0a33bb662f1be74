// Puts host files and folders into a compilation the way the burning lists and the
// command line mean them: a file goes into the disc's root; a folder becomes a disc folder
// of its name in the root, holding the folder's whole contents (in name order, folders
// below included). With Rock Ridge a symbolic link is put in as a link, also when it
// names a folder or nothing.
#pragma once

#include <cstdint>
#include <string>

namespace melvaro {

class TCompilation;

// Why a path could not be put in; `path` is the host path concerned (for DiscFolder the
// disc path), so that each front end words the message its own way.
struct THostPathFault {
  enum TKind {
    None,
    Missing,     // the path names nothing
    DiscFolder,  // the disc folder could not be made
    NotAdded,    // InsertFile refused the file
  };
  TKind kind = None;
  std::string path;
};

// Adds `path` (trailing "/" ignored). A folder's disc folder takes the folder's name;
// `rootName` names it when the path is the file system's root. False with `fault` set
// at the first failure; what was added before stays.
bool InsertHostPath(TCompilation& compilation, std::string path, const std::string& rootName,
                    THostPathFault* fault);

}  // namespace melvaro
