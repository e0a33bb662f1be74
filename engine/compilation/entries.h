// The two record types of the compilation tree: a directory (TDEntry) and an entry of a
// directory's child list (TFEntry), a file or the item standing for a subdirectory.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_dates.h"

namespace melvaro {

struct TFEntry;

// The POSIX side of an entry, written as Rock Ridge: file type and permissions, links,
// owner, group, serial number and times (seconds since the epoch). Mode 0: not known
// (a folder made by name, or an entry read from a disc without Rock Ridge); the layout
// then writes read-only defaults and the entry's DateTime.
struct TPosixInfo {
  uint32_t Mode = 0;
  uint32_t Links = 0;
  uint32_t Uid = 0, Gid = 0;
  uint64_t Serial = 0;
  int64_t ModifyTime = 0, AccessTime = 0, ChangeTime = 0;
  bool Known() const { return Mode != 0; }
};

struct TDEntry {
  std::string ShortName;  // 8.3 alternate name ("CD_ROOT" for the root)
  std::string LongName;   // Joliet name ("CD Root Directory" for the root)
  uint8_t Reserved1[8] = {};
  int64_t IsoDirSize = 0;     // bytes of the ISO directory extent, a multiple of 2048
  int64_t JolietDirSize = 0;  // the same for Joliet
  std::string Path;           // "\" or "\A\B", upper-cased long names from the root
  uint32_t IsoDirBlock = 0;   // relative to the ISO directory area
  uint32_t JolietDirBlock = 0;
  uint8_t Level = 1;          // 1 for the root
  uint32_t Number = 0;        // path-table number, root = 1
  TDEntry* Parent = nullptr;  // the root is its own parent
  TFEntry* FirstEntry = nullptr;
  uint32_t Reserved2 = 0;

  // Kept by the compilation so that appending and looking up stay cheap with many
  // entries: the last child, and the children by upper-cased long name in list order.
  TFEntry* LastEntry = nullptr;
  std::unordered_map<std::string, std::vector<TFEntry*>> ByName;
  std::string ExactPath;    // Path with the long names as they are
  TFEntry* Item = nullptr;  // the item standing for it in its parent's list; none for the root

  // Set by the layout for the primary tree: folders deeper than ISO 9660 allows are
  // moved below a relocation folder there (Rock Ridge shows them in their place).
  TDEntry* IsoParent = nullptr;
  uint8_t IsoLevel = 1;
  bool Relocated = false;
  uint32_t SubdirCount = 0;  // folders in its child list, for the Rock Ridge link count

  // Set by the layout: the identifiers of the directory in both trees, its number in
  // the Joliet path table (which is ordered by the Joliet identifiers), and the child
  // list in the order of each tree's directory records (by identifier).
  std::string IsoName;
  std::u16string JolietName;
  uint32_t JolietNumber = 0;
  std::vector<TFEntry*> IsoRecords;
  std::vector<TFEntry*> JolietRecords;
};

struct TFEntry {
  std::string ShortName;   // 8.3 alternate name, upper case; the ISO 9660 name is made of it
  std::string LongName;    // the name as given; Joliet names are made of it, lookups compare it
  std::string SourcePath;  // the disk file; empty for directory items and imported files
  bool Imported = false;   // lies in an earlier session; its locations are final
  TDateTime DateTime = 0;
  int64_t IsoLength = 0;
  int64_t JolietLength = 0;
  int64_t Reserved1 = 0;
  uint32_t IsoLocation = 0;  // relative to FirstFileBlock for new files
  uint32_t JolietLocation = 0;
  uint32_t Attributes = 0;  // 0x10 directory, 0x02 hidden, 0x20 archive
  bool ResetArchive = false;
  TDEntry* Directory = nullptr;  // for a directory item
  TFEntry* Next = nullptr;
  uint8_t Reserved2 = 0;
  uint32_t Reserved3 = 0;

  // The identifiers the layout writes, ";1" not included; unique in the directory.
  std::string IsoName;
  std::u16string JolietName;
  std::u16string JolietReported;  // the changed Joliet name last reported
  // Set by the layout when the file is a boot image's: its data are the boot image's,
  // and IsoLocation and JolietLocation are absolute blocks.
  bool IsBootImage = false;
  TPosixInfo Posix;
  std::string LinkTarget;  // a symbolic link: what it points to; it has no data then
  uint32_t Serial = 0;     // the Rock Ridge file serial number, set by the layout
  bool IsDirectory() const { return Attributes & 0x10; }
  bool IsLink() const { return !LinkTarget.empty(); }
};

}  // namespace melvaro
