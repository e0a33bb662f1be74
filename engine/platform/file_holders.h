// Who holds a file or device node open: the processes with a descriptor on it (found
// under /proc, best effort: processes of other users are not seen without the right to
// look) and the mount points of a device node.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace melvaro {

struct TFileHolder {
  pid_t pid = 0;
  std::string name;  // the program's name (its comm), empty when it cannot be read
};

// The other processes with `path` open (this process left out), in pid order. A device
// node is matched by its device number, any other file by its device and inode.
std::vector<TFileHolder> FileHolders(const std::string& path);

// Where the device node `path` is mounted, from /proc/self/mounts; empty when nowhere.
std::vector<std::string> MountPoints(const std::string& path);

// What holds the node, in words: "NAME (process PID)" for each holder, then "mounted
// at DIR" for each mount point, joined with ", "; empty when nothing is found.
std::string HoldersText(const std::string& path);

}  // namespace melvaro
