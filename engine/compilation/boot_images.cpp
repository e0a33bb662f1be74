// Boot modes, media types, the boot-info table and the checks of boot images.
#include "compilation/boot_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/byte_order.h"

namespace melvaro {

namespace {

// Reads up to `n` bytes at `offset`; the count read, -1 on an error.
ssize_t ReadAt(int fd, uint8_t* data, size_t n, off_t offset) {
  // Loops because pread may return fewer bytes than asked. A signal before any byte (EINTR) is
  // retried, and a zero return means end of file, so a short file gives a count below `n`, not an
  // error.
  size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, data + got, n - got, offset + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Closes the read-only descriptor on every return path of its callers; fd() is negative when open
// failed, and copying is deleted so the descriptor is closed once.
class TReadOnly {
 public:
  explicit TReadOnly(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TReadOnly() {
    if (fd_ >= 0) close(fd_);
  }
  TReadOnly(const TReadOnly&) = delete;
  TReadOnly& operator=(const TReadOnly&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The first 512 bytes, when the file has them and ends them with 55h AAh.
bool BootSector(const std::string& path, uint8_t (&sector)[512]) {
  TReadOnly f(path);
  // A file shorter than 512 bytes fails the read test before the signature at offsets 510 and 511
  // is looked at.
  return f.fd() >= 0 && ReadAt(f.fd(), sector, 512, 0) == 512 && sector[510] == 0x55 &&
         sector[511] == 0xAA;
}

// The file's size in bytes, -1 when it is no readable regular file.
int64_t ReadableSize(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a readable regular file gives the target's size;
  // access tests read permission for the real user.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0)
    return -1;
  return st.st_size;
}

}  // namespace

bool ParseBootMode(const std::string& text, TBootMode& mode) {
  static const struct {
    const char* text;
    TBootMode mode;
  } kModes[] = {{"", TBootMode::Automatic},
                {"floppy", TBootMode::Floppy},
                {"hard-disk", TBootMode::HardDisk},
                {"no-emulation", TBootMode::NoEmulation}};
  // The empty text is the first row, so an empty setting means Automatic; the match is
  // case-sensitive.
  for (const auto& m : kModes)
    if (text == m.text) {
      mode = m.mode;
      return true;
    }
  return false;
}

std::string FormatBootMode(TBootMode mode) {
  switch (mode) {
    case TBootMode::Floppy:
      return "floppy";
    case TBootMode::HardDisk:
      return "hard-disk";
    case TBootMode::NoEmulation:
      return "no-emulation";
    case TBootMode::Automatic:
      break;
  }
  return "";
}

uint8_t BootMediaType(TBootMode mode, uint32_t blocks) {
  // Only the exact block counts of the three diskettes emulate a floppy: 1474560 bytes round up to
  // 720 blocks and give 2, while 721 blocks give 0 even in Floppy mode.
  const uint8_t floppy = blocks == 600 ? 1 : blocks == 720 ? 2 : blocks == 1440 ? 3 : 0;
  switch (mode) {
    case TBootMode::Automatic:
    case TBootMode::Floppy:
      return floppy;
    case TBootMode::HardDisk:
      return 4;
    case TBootMode::NoEmulation:
      break;
  }
  return 0;
}

uint8_t HardDiskSystemType(const std::string& path) {
  uint8_t sector[512];
  if (!BootSector(path, sector)) return 0;
  // The partition table starts at byte 446 with four 16-byte entries whose type is their fifth
  // byte: entry 1 has it at 446 + 16 + 4 = 466.
  for (int entry = 0; entry < 4; ++entry)
    if (const uint8_t type = sector[446 + 16 * entry + 4]; type != 0) return type;
  return 0;
}

bool PatchBootInfoTable(const std::string& path, uint32_t descriptorBlock, uint32_t imageBlock,
                        std::vector<uint8_t>& head) {
  TReadOnly f(path);
  if (f.fd() < 0) return false;
  // Zero-filled first, so a file shorter than 2048 bytes leaves zeros after its end in `head`.
  head.assign(2048, 0);
  const ssize_t first = ReadAt(f.fd(), head.data(), head.size(), 0);
  if (first < 64) return false;
  // The sum runs over the whole file; a last word cut short counts as if zero-padded.
  uint32_t sum = 0;
  int64_t length = first;
  std::vector<uint8_t> chunk(1 << 16);
  auto add = [&](const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; i += 4) {
      uint8_t word[4] = {};
      std::memcpy(word, data + i, std::min<size_t>(4, n - i));
      sum += GetLe32(word);
    }
  };
  // The first 64 bytes, which hold the table, are left out of the sum, which wraps modulo 2^32.
  add(head.data() + 64, static_cast<size_t>(first) - 64);
  // Only a full first read can leave more file; ReadAt returns short counts only at the end, so
  // only the file's last word can be padded.
  if (first == static_cast<ssize_t>(head.size())) {
    for (;;) {
      const ssize_t n = ReadAt(f.fd(), chunk.data(), chunk.size(), static_cast<off_t>(length));
      if (n < 0) return false;
      if (n == 0) break;
      add(chunk.data(), static_cast<size_t>(n));
      length += n;
    }
  }
  // Only `head` changes, never the file; bytes 24 to 63 end as zeros whatever the file held there.
  std::memset(head.data() + 8, 0, 56);
  PutLe32(head.data() + 8, descriptorBlock);
  PutLe32(head.data() + 12, imageBlock);
  PutLe32(head.data() + 16, static_cast<uint32_t>(length));
  PutLe32(head.data() + 20, sum);
  return true;
}

std::string BootImageProblem(const std::string& biosImage, TBootMode mode, bool infoTable,
                             const std::string& efiImage) {
  if (!biosImage.empty()) {
    const int64_t size = ReadableSize(biosImage);
    if (size < 0) return "cannot read the boot image " + biosImage;
    if (size == 0) return "the boot image " + biosImage + " is empty";
    const uint32_t blocks = static_cast<uint32_t>((size + 2047) / 2048);
    uint8_t sector[512];
    if (mode == TBootMode::Floppy && BootMediaType(mode, blocks) == 0)
      return "the boot image " + biosImage +
             " is no diskette image: floppy emulation needs 1.2, 1.44 or 2.88 MB";
    if (mode == TBootMode::HardDisk && !BootSector(biosImage, sector))
      return "the boot image " + biosImage +
             " holds no partitioned disk (no master boot record) for hard-disk emulation";
    // The first failing check is returned. Automatic mode with a diskette-sized image gets type 1
    // to 3 here, and hard-disk mode 4, so both refuse the table.
    if (infoTable && BootMediaType(mode, blocks) != 0)
      return "a boot-info table is written only into a no-emulation boot image";
    if (infoTable && size < 64)
      return "the boot image " + biosImage + " is too short for a boot-info table";
  } else if (infoTable) {
    return "a boot-info table needs a boot image";
  }
  if (!efiImage.empty()) {
    uint8_t sector[512];
    const int64_t size = ReadableSize(efiImage);
    if (size < 0) return "cannot read the EFI boot image " + efiImage;
    // Only the 55h AAh signature of the first sector is tested.
    if (!BootSector(efiImage, sector))
      return "the EFI boot image " + efiImage + " is no FAT file system image";
  }
  return "";
}

}  // namespace melvaro
