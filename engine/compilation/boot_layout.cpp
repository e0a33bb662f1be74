// The boot images in the layout: which there are, their blocks after the boot catalog
// (the BIOS image first, then the EFI image), the files of the tree that are boot
// images, and the images as the producers copy them.
#include <sys/stat.h>

#include "compilation/compilation.h"

namespace melvaro {

namespace {

// The size of a non-empty regular file, else 0.
int64_t ImageSize(const std::string& path, struct stat& st) {
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `f` has the file `st` describes as its source. Only entries of the same name
// are looked at on the disk, so that the layout does not stat the whole tree.
bool SameSource(const TFEntry& f, const std::string& path, const std::string& name,
                const struct stat& st) {
  if (f.IsDirectory() || f.Imported || f.SourcePath.empty()) return false;
  if (f.SourcePath == path) return true;
  if (BaseName(f.SourcePath) != name) return false;
  struct stat other;
  return stat(f.SourcePath.c_str(), &other) == 0 && other.st_dev == st.st_dev &&
         other.st_ino == st.st_ino;
}

}  // namespace

void TCompilation::FindBootImages() {
  struct stat st;
  biosImageBytes_ = BootImageEnabled ? ImageSize(BootImagePath, st) : 0;
  efiImageBytes_ = BootImageEnabled ? ImageSize(EfiBootImagePath, st) : 0;
  if (biosImageBytes_ == 0 && efiImageBytes_ == 0) BootImageEnabled = false;
}

int64_t TCompilation::PlaceBootImages(int64_t b) {
  BootImageBlocks = 0;
  EfiBootImageBlocks = 0;
  BootMediaType = 0;
  bootSystemType_ = 0;
  for (const auto& f : files_) f->IsBootImage = false;
  if (!BootImageEnabled) return b;
  BootCatalogBlock = static_cast<uint32_t>(b);
  ++b;
  struct TImage {
    const std::string& path;
    int64_t bytes;
    uint32_t& block;
    uint32_t& blocks;
  } images[] = {{BootImagePath, biosImageBytes_, BootImageBlock, BootImageBlocks},
                {EfiBootImagePath, efiImageBytes_, EfiBootImageBlock, EfiBootImageBlocks}};
  for (TImage& image : images) {
    if (image.bytes == 0) continue;
    image.block = static_cast<uint32_t>(b);
    image.blocks = static_cast<uint32_t>((image.bytes + 2047) / 2048);
    b += image.blocks;
    struct stat st;
    if (!BootImageInTree || stat(image.path.c_str(), &st) != 0) continue;
    const std::string name = BaseName(image.path);
    for (const auto& f : files_) {
      if (f->IsBootImage || !SameSource(*f, image.path, name, st)) continue;
      f->IsBootImage = true;
      f->IsoLocation = f->JolietLocation = image.block;
      f->JolietLength = f->IsoLength;
      break;
    }
  }
  if (BootImageBlocks > 0) {
    BootMediaType = melvaro::BootMediaType(BootMode, BootImageBlocks);
    if (BootMode == TBootMode::Floppy && BootMediaType == 0)
      Message(">>> BOOT IMAGE IS NO DISKETTE IMAGE: NO EMULATION", 4);
    if (BootMediaType == 4) bootSystemType_ = HardDiskSystemType(BootImagePath);
  }
  return b;
}

void TCompilation::PrepareBootImages() {
  bootImages_.clear();
  if (!BootImageEnabled) return;
  if (BootImageBlocks > 0) {
    TBootImageData bios{BootImagePath, biosImageBytes_, {}};
    if (BootInfoTable && BootMediaType == 0 &&
        !PatchBootInfoTable(BootImagePath, StartBlock + 16, BootImageBlock, bios.head)) {
      bios.head.clear();
      Message(">>> CANNOT WRITE THE BOOT-INFO TABLE: " + BootImagePath, 4);
    }
    bootImages_.push_back(std::move(bios));
  }
  if (EfiBootImageBlocks > 0) bootImages_.push_back({EfiBootImagePath, efiImageBytes_, {}});
}

}  // namespace melvaro
