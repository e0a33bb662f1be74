// The compilation: a tree of directories and files that names every file of a data
// disc, where its data comes from, and its ISO 9660 and Joliet names; its layout as an
// image (layout.cpp), and the bytes of the image header (header.cpp, descriptors.cpp,
// directory_records.cpp) and of a whole image file (image_file.cpp).
//
// The four tables own the records: the file table and the directory table in creation
// order (the order file data and directory extents take in the image), and two ordering
// tables of the same directories that the layout sorts into path-table order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compilation/boot_images.h"
#include "compilation/entries.h"
#include "platform/file_copy.h"
#include "platform/file_search.h"

namespace melvaro {

class TSCSIDevice;

// The largest extent of a file: a multiple of 2048 below 4 GiB. Larger files are
// recorded as several extents, every record but the last with the multi-extent flag.
inline constexpr int64_t kMaxExtent = 0xFFFFF800;

// How many files and folders a compilation takes.
struct TCapacities {
  uint32_t files;
  uint32_t folders;
};
// Those of the compilation a burn or an image job builds (and of the imports that read a
// disc's session for one).
inline constexpr TCapacities kJobCapacities{600000, 20000};
struct TFEntry;
int64_t ExtentCount(const TFEntry* e);

// What the layout needs of its target, read by a job's preparation: an image file, or
// a disc in a drive with the block a new session starts at, the medium and its room.
struct TLayoutTarget {
  bool toFile = true;
  uint32_t startBlock = 0;
  uint8_t mediumKind = 0;
  uint32_t freeBlocks = 0;
  static TLayoutTarget File() { return {}; }
};

class TCompilation {
 public:
  using TAddFileEvent =
      std::function<void(TCompilation* sender, const std::string& fullPath,
                         std::string& longFileName, std::string& shortFileName, TDateTime& dateTime,
                         uint32_t attr, int64_t fileSize, bool& skip)>;
  using TAddDirEvent = std::function<void(TCompilation* sender, std::string& longName,
                                          std::string& shortName, bool& skip)>;
  // Debug and error lines: the text and its message type.
  using TMessageSink = std::function<void(const std::string& message, uint8_t mType)>;

  // A file the compilation could not take, with the reason; the caller tells the user.
  struct TLeftOut {
    std::string path;  // the source file, or the disc path of an imported one
    std::string reason;
  };

  TCompilation();
  virtual ~TCompilation();
  TCompilation(const TCompilation&) = delete;
  TCompilation& operator=(const TCompilation&) = delete;

  // The tree.
  bool ClearCompilation(uint32_t maxFiles, uint32_t maxDirs);
  bool ClearCompilation(TCapacities capacities) {
    return ClearCompilation(capacities.files, capacities.folders);
  }
  uint32_t DirectoryCount() const { return static_cast<uint32_t>(dirs_.size()) - 1; }
  uint32_t FileCount() const { return static_cast<uint32_t>(files_.size()); }
  // 1 when the file was handed to AddFileEntry, 255 when FileName matched nothing, 0
  // when the destination directory does not exist.
  uint8_t InsertFile(const std::string& destPath, const std::string& fileName, bool keepPath);
  TDEntry* ForceDirectory(const std::string& path);
  TDEntry* CreateDirectory(TDEntry* parent, const std::string& name, uint32_t attr);
  TDEntry* AddDirectory(TDEntry* parent, const TSearchRec& search);
  int AddFileEntry(TDEntry* dir, const TSearchRec& search, bool resetArchive,
                   uint32_t importedLocation, const std::string& fullPath);
  // Names differing only in case are distinct entries, as on the disk they come from;
  // the lookups prefer the exact name and otherwise take the first equal ignoring case.
  TDEntry* FindDirectory(const std::string& path) const;
  TFEntry* FindEntry(const TDEntry* dir, const std::string& name) const;
  bool RemoveEntry(TDEntry* dir, TFEntry*& entry);
  bool RemoveDirectory(TDEntry*& dir);
  bool RemoveFile(const std::string& dirPath, const std::string& name);
  bool ClearArchiveBits();
  static int64_t SourceFileSize(const std::string& path);
  static std::string MakeShortName(const std::string& name);
  // Gives a folder of the tree the permissions, owner and times of a folder on the disk.
  void TakeFolderInfo(TDEntry* dir, const std::string& folder);
  // Files given to the compilation since ClearCompilation that are not in it.
  const std::vector<TLeftOut>& LeftOut() const { return leftOut_; }

  TDEntry* RootDir() const { return dirs_.front().get(); }
  const std::vector<std::unique_ptr<TFEntry>>& Files() const { return files_; }
  const std::vector<std::unique_ptr<TDEntry>>& Directories() const { return dirs_; }
  const std::vector<TDEntry*>& IsoOrder() const { return isoOrder_; }
  const std::vector<TDEntry*>& JolietOrder() const { return jolietOrder_; }
  int8_t TimeZone15() const { return timeZone15_; }

  // Published options.
  bool ReplaceFile = false;
  bool LastFolderOnly = false;
  bool JolietFileSystem = true;
  // Rock Ridge in the primary tree: POSIX names, permissions, times and symbolic links,
  // and folders deeper than eight levels. Symbolic links are added as links (not
  // followed) while it is set; set it before inserting files.
  bool RockRidge = true;
  // Rock Ridge owner and group as on the disk; otherwise both are written as 0.
  bool KeepOwnership = false;
  bool WritePostGap = true;
  // A bootable disc: a BIOS image (BootImagePath), an EFI system partition image
  // (EfiBootImagePath), or both; an empty or missing path is no image.
  bool BootImageEnabled = false;
  std::string BootImagePath;
  TBootMode BootMode = TBootMode::Automatic;
  uint16_t BootLoadSegment = 0x07C0;  // of a no-emulation image
  // 512-byte sectors the BIOS loads of a no-emulation image; 0 the whole image.
  uint16_t BootLoadSize = 4;
  bool BootInfoTable = false;  // patched into a no-emulation image
  // When a file of the tree is a boot image's file, its directory records name the boot
  // image's blocks (one copy, with the boot-info table); otherwise the boot images are
  // hidden, and a file of the tree is a copy of its own.
  bool BootImageInTree = false;
  std::string EfiBootImagePath;
  std::string IdVolume, IdSystem, IdVolumeSet, IdPublisher, IdPreparer, IdApplication,
      FileCopyright, FileAbstract, FileBibliographic;
  TDateTime DateCreation = 0, DateModification = 0, DateEffective = 0, DateExpiration = 0;
  int64_t CompilationSize = 0;
  TAddFileEvent OnAddFile;
  TAddDirEvent OnAddDir;  // declared by the design; nothing raises it
  TMessageSink OnMessage;

  // Layout (layout.cpp) for an image file or a disc target, from the target's start
  // block. Returns 1.
  int LayoutImage(const TLayoutTarget& target);
  int64_t ImageBlocks() const;

  // Layout results.
  uint32_t StartBlock = 0;
  uint32_t PathTableL = 0, PathTableM = 0, JolietPathTableL = 0, JolietPathTableM = 0;
  uint32_t IsoPathTableSize = 0, JolietPathTableSize = 0;
  uint32_t IsoDirArea = 0, JolietDirArea = 0;
  int64_t IsoDirBytes = 0, JolietDirBytes = 0;
  // The Rock Ridge continuation areas, right after the ISO directory extents.
  uint32_t RockRidgeArea = 0;
  int64_t RockRidgeBytes = 0;
  uint32_t BootCatalogBlock = 0, BootImageBlock = 0, BootImageBlocks = 0;
  uint32_t EfiBootImageBlock = 0, EfiBootImageBlocks = 0;
  uint8_t BootMediaType = 0;  // of the BIOS entry
  int64_t PadBlocks = 0;
  uint32_t FirstFileBlock = 0;
  int64_t TotalFileBlocks = 0;
  int64_t VolumeEnd = 0;
  int64_t ImageBlockCount = 0;
  uint8_t CurrentMediumKind = 0;
  // What the laid-out block `block` (absolute) holds: the disc path of the file whose
  // data it carries ("\MUSIC\a.mp3"), or the area of the file system ("file system:
  // directories"). For reports; walks the tree.
  std::string PlaceOfBlock(uint32_t block) const;

  // The image header (header.cpp).
  bool BuildHeader(bool toFile, TDEntry* root = nullptr);
  const std::vector<uint8_t>& HeaderStream() const { return header_; }
  const std::vector<uint8_t>& DescriptorCopy() const { return descriptorCopy_; }
  size_t DescriptorCopyLength() const { return descriptorCopyLength_; }
  TDEntry* LayoutRoot() const { return layoutRoot_; }
  // Record writers, each appending to the header stream.
  void WriteIsoPathTable(bool bigEndian);
  void WriteJolietPathTable(bool bigEndian);
  void WriteIsoDirectories();
  void WriteJolietDirectories();
  void WriteRockRidgeArea();
  void WritePrimaryDescriptor();
  void WriteBootRecord();
  void WriteJolietDescriptor();
  void WriteTerminator();
  void WriteBootCatalog();
  // The boot images in the order they follow the boot catalog (set by BuildHeader).
  const std::vector<TBootImageData>& BootImages() const { return bootImages_; }

  // Session import and extraction (session_import.cpp), from the disc in `drive`.
  // Session 255, or above the disc's count, is the last session; True when a file system
  // was read.
  bool ImportSession(TSCSIDevice& drive, uint8_t session, TDEntry* root = nullptr);
  // Copies an imported file off the disc; 1 when complete, 0 when a block could not be
  // read (reported, and no file is left). Throws std::system_error when DestName cannot
  // be created.
  int ExtractFile(TSCSIDevice& drive, const TFEntry* entry, const std::string& destName);
  // The disc paths ("\\MUSIC (block 1234)") of directories the last import could not
  // read; their entries are missing from the tree.
  std::vector<std::string> UnreadDirectories;
  // Why the last import did not bring the whole session in (no start, no file system,
  // unreadable directories, broken files), empty when it did or when the disc held no
  // session; cleared by ClearCompilation. A burn asked to keep the earlier files is
  // refused while it is set.
  std::string ImportError;
  // The block the last ExtractFile could not read, when it failed for that.
  std::optional<uint32_t> ReadFailureBlock;
  uint16_t ImportSessionNumber = 0;
  // The session the last ImportSession brought in (its number on the disc), 0 when it
  // brought none.
  uint8_t ImportedSession = 0;

  // An image file written on the caller's thread (image_file.cpp). Returns 1; throws
  // std::system_error when a file cannot be opened, read or written.
  int BuildImageDirect(const std::string& fileName);
  std::function<void(const std::string& error)> OnImageDone;
  // The kernel copy that moves the files' data into the image; where it refuses, the data
  // goes through a buffer. Tests put a refusing or failing one here.
  TKernelCopyCall KernelCopy = SystemKernelCopy();

  // The header stream a job's cache reads (and empties).
  std::vector<uint8_t>& HeaderStreamForJob() { return header_; }
  void Message(const std::string& text, uint8_t mType) const {
    if (OnMessage) OnMessage(text, mType);
  }

 private:
  TDEntry* NewDirectory();
  TFEntry* NewFileEntry();
  void Append(TDEntry* dir, TFEntry* entry);
  void Unlink(TDEntry* dir, TFEntry* entry);
  void Index(TDEntry* dir, TFEntry* entry);
  void Unindex(TDEntry* dir, TFEntry* entry);
  std::string BuildPath(const TDEntry* dir) const;
  TDEntry* FindExactDirectory(const std::string& path) const;
  TFEntry* FindExactEntry(const TDEntry* dir, const std::string& name) const;
  void LeaveOut(const std::string& path, const std::string& reason);
  void NumberDirectories();
  void AssignIsoNames();
  void AssignJolietNames();
  void SortRecords();
  int64_t ExtentSize(const TDEntry* dir, bool joliet);
  void Relocate();
  void AssignSerials();
  // The directories of the primary tree in extent order: the root, the relocation
  // folder when there is one, then the tree's others.
  std::vector<TDEntry*> IsoDirectories() const;
  // The local time zone's offset at a local date, in 15-minute units.
  int8_t OffsetAt(TDateTime local);
  void WriteDirectory(const TDEntry* dir, bool joliet);
  // Layout of the boot images (boot_layout.cpp): which images there are, and their
  // blocks from block `b` on; returns the block after them.
  void FindBootImages();
  int64_t PlaceBootImages(int64_t b);
  void PrepareBootImages();

  std::vector<std::unique_ptr<TFEntry>> files_;
  std::vector<std::unique_ptr<TDEntry>> dirs_;
  std::vector<TDEntry*> isoOrder_;
  std::vector<TDEntry*> jolietOrder_;
  std::unordered_map<std::string, std::vector<TDEntry*>> byPath_;  // upper-cased, in creation order
  std::unordered_map<std::string, TDEntry*> byExactPath_;
  std::vector<TLeftOut> leftOut_;
  uint32_t maxFiles_ = 0;
  uint32_t maxDirs_ = 0;
  int8_t timeZone15_ = 0;
  std::unordered_map<int64_t, int8_t> offsetByHour_;  // what OffsetAt found, by local hour
  std::vector<uint8_t> header_;
  std::vector<uint8_t> descriptorCopy_;
  size_t descriptorCopyLength_ = 0;
  TDEntry* layoutRoot_ = nullptr;
  int64_t biosImageBytes_ = 0, efiImageBytes_ = 0;  // 0: no such image
  uint8_t bootSystemType_ = 0;
  std::vector<TBootImageData> bootImages_;
  // Rock Ridge (rock_ridge.cpp, rock_layout.cpp).
  std::unique_ptr<TDEntry> rrMoved_;  // the relocation folder of the primary tree
  std::unique_ptr<TFEntry> rrMovedItem_;
  std::vector<uint8_t> continuation_;  // the continuation areas being written
  int64_t continuationUsed_ = 0;       // bytes of them placed so far
  bool continuationWrite_ = false;     // the writer fills continuation_; the layout counts
  // The system use bytes of one record of the primary tree (kind 0: ".", 1: "..",
  // 2: an entry; every extent of a file carries the same), placed in the record
  // within `room` bytes and, beyond it, in the continuation areas.
  std::vector<uint8_t> SystemUse(const TDEntry* dir, const TFEntry* e, int kind, size_t room);
};

}  // namespace melvaro
