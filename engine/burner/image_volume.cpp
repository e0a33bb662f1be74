#include "burner/image_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace melvaro {

namespace {

constexpr off_t kFirstDescriptor = 16 * 2048;
// Volume structure descriptors read at most: an ISO 9660 set (primary, supplementary,
// boot record, terminator) followed by the extended area stays far below this.
constexpr int kMaxDescriptors = 64;

// One block at `offset`; false when the file ends before the block does.
bool ReadBlock(int fd, off_t offset, uint8_t (&block)[2048], bool& failed) {
  size_t got = 0;
  while (got < sizeof block) {
    const ssize_t n = pread(fd, block + got, sizeof block - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool Identifier(const uint8_t (&block)[2048], const char* id) {
  return std::memcmp(block + 1, id, 5) == 0;
}

}  // namespace

TImageVolume FindImageVolume(const std::string& fileName) {
  const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return TImageVolume::Unreadable;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return TImageVolume::Unreadable;
  }
  bool failed = false;
  bool iso = false, isoSetOpen = true;
  // The volume recognition sequence (ECMA-167 2/8.3): an extended area begins with
  // BEA01 and ends with TEA01; a UDF volume has NSR02 or NSR03 inside it. ISO 9660
  // descriptors (CD001) may come before it, as on a bridge image.
  bool inExtendedArea = false, nsr = false, udf = false;
  uint8_t block[2048];
  for (int i = 0; i < kMaxDescriptors && !udf; ++i) {
    if (!ReadBlock(fd, kFirstDescriptor + off_t{i} * 2048, block, failed)) break;
    // The primary volume descriptor comes first as a rule; a boot record before it is
    // taken as well, but nothing after the set's terminator or the extended area's start.
    if (Identifier(block, "CD001") && block[0] == 255) isoSetOpen = false;
    if (Identifier(block, "BEA01")) isoSetOpen = false;
    if (isoSetOpen && block[0] == 1 && Identifier(block, "CD001") && block[6] == 1) iso = true;
    if (Identifier(block, "BEA01")) {
      inExtendedArea = true;
      nsr = false;
    } else if (Identifier(block, "NSR02") || Identifier(block, "NSR03")) {
      nsr = inExtendedArea;
    } else if (Identifier(block, "TEA01")) {
      udf = inExtendedArea && nsr;
      inExtendedArea = false;
    } else if (!Identifier(block, "CD001") && !Identifier(block, "CDW02") &&
               !Identifier(block, "BOOT2")) {
      break;  // the end of the volume descriptors
    }
  }
  close(fd);
  if (failed) return TImageVolume::Unreadable;
  if (iso && udf) return TImageVolume::Iso9660Udf;
  if (iso) return TImageVolume::Iso9660;
  if (udf) return TImageVolume::Udf;
  return TImageVolume::None;
}

}  // namespace melvaro
