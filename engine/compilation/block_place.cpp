// What a block of the laid-out session holds, in words: the disc path of the file whose
// data it carries, or the area of the file system it lies in. For the reports of a
// verify that found a block differing from what was written.
#include "compilation/compilation.h"

namespace melvaro {

namespace {

// The disc path ("\MUSIC\a.mp3") of the entry `target` below `dir`, or empty.
std::string PathOf(const TDEntry* dir, const TFEntry* target) {
  for (const TFEntry* e = dir->FirstEntry; e; e = e->Next) {
    const std::string path = (dir->ExactPath == "\\" ? "" : dir->ExactPath) + "\\" + e->LongName;
    if (e == target) return path;
    if (e->IsDirectory() && e->Directory && e->Directory != dir) {
      std::string below = PathOf(e->Directory, target);
      if (!below.empty()) return below;
    }
  }
  return {};
}

bool Inside(uint32_t block, int64_t first, int64_t count) {
  return count > 0 && block >= first && block < first + count;
}

}  // namespace

std::string TCompilation::PlaceOfBlock(uint32_t block) const {
  if (block < StartBlock || block >= VolumeEnd) return "beyond the file system";
  if (block < int64_t{StartBlock} + 16) return "file system: system area";
  if (block < PathTableL) return "file system: volume descriptors";
  if (BootImageEnabled && block == BootCatalogBlock) return "file system: boot catalog";
  if (Inside(block, BootImageBlock, BootImageBlocks)) return "boot image " + BootImagePath;
  if (Inside(block, EfiBootImageBlock, EfiBootImageBlocks))
    return "EFI boot image " + EfiBootImagePath;
  if (block < IsoDirArea) return "file system: path tables";
  if (block < FirstFileBlock) {
    const int64_t padStart = PadBlocks > 0 ? int64_t{FirstFileBlock} - PadBlocks : FirstFileBlock;
    return block >= padStart ? "file system: padding" : "file system: directories";
  }
  for (const auto& f : files_) {
    if (f->IsDirectory() || f->Imported || f->IsBootImage || f->IsoLength == 0) continue;
    if (!Inside(block, int64_t{FirstFileBlock} + f->IsoLocation, (f->IsoLength + 2047) / 2048))
      continue;
    const std::string path = PathOf(RootDir(), f.get());
    return path.empty() ? f->LongName : path;
  }
  return "file system: padding";
}

}  // namespace melvaro
