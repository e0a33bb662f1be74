// The boot images of a bootable disc: how the BIOS entry presents its image, the media
// type that follows from it, the boot-info table that no-emulation loaders such as
// isolinux and GRUB read at byte 8 of their image, and the images as the image
// producers copy them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace melvaro {

// How the BIOS entry of the boot catalog presents its image. Automatic takes floppy
// emulation for an image of 1.2, 1.44 or 2.88 MB and no emulation for any other size.
enum class TBootMode : uint8_t { Automatic, Floppy, HardDisk, NoEmulation };

// The texts of the settings file: "", "floppy", "hard-disk", "no-emulation". Parse
// returns false (and leaves `mode` alone) for any other text.
bool ParseBootMode(const std::string& text, TBootMode& mode);
std::string FormatBootMode(TBootMode mode);

// The catalog's media type for an image of `blocks` 2048-byte blocks: 0 no emulation,
// 1, 2, 3 the 1.2, 1.44 and 2.88 MB diskettes, 4 hard disk. Floppy mode with an image
// of another size, which no diskette drive could present, gives no emulation.
uint8_t BootMediaType(TBootMode mode, uint32_t blocks);

// The system type of a hard-disk image: the partition type of the first used entry of
// its master boot record; 0 when it has no boot record signature or cannot be read.
uint8_t HardDiskSystemType(const std::string& path);

// A boot image as the producers of an image copy it: the file, its length at the layout
// (it takes whole blocks, zeros after its end), and, when not empty, 2048 bytes that
// stand for the file's first block (the boot-info table patched in).
struct TBootImageData {
  std::string path;
  int64_t length = 0;
  std::vector<uint8_t> head;
};

// The first block of the boot image at `path` with its boot-info table filled in: bytes
// 8-11 the primary volume descriptor's block, 12-15 the image's block, 16-19 the file's
// length, 20-23 the sum of the file's 32-bit little-endian words from byte 64 on, 24-63
// zero. False when the file cannot be read or is shorter than 64 bytes.
bool PatchBootInfoTable(const std::string& path, uint32_t descriptorBlock, uint32_t imageBlock,
                        std::vector<uint8_t>& head);

// What keeps the given boot images from making a sound boot record, as a text for the
// user; empty when they can be used. An empty path is no image.
std::string BootImageProblem(const std::string& biosImage, TBootMode mode, bool infoTable,
                             const std::string& efiImage);

}  // namespace melvaro
