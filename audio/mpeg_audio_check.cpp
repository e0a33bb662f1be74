#include "mpeg_audio_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "mpeg_frame_header.h"

namespace melvaro::audio {

namespace {

// The longest frame there is (MPEG-1 Layer II or III at 384 kbit/s and 32 kHz, padded)
// with the next header: what is read beyond the search range to see a frame through.
constexpr size_t kFrameReserve = 4096;

bool UsableHeader(const uint8_t* at, size_t count, TMpegFrameHdr& header) {
  if (!header.Decode(at, count)) return false;
  return header.BitRate() > 0 && header.FrameLength() > 4 && (at[3] & 0x03) != 0x02;
}

bool ReadAt(int fd, off_t offset, uint8_t* buffer, size_t length, size_t& got) {
  got = 0;
  while (got < length) {
    const ssize_t n = pread(fd, buffer + got, length - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool HoldsMpegAudio(const uint8_t* data, size_t count, bool atEnd) {
  TMpegFrameHdr first, second;
  for (size_t i = 0; i + 4 <= count; ++i) {
    if (data[i] != 0xFF || (data[i + 1] & 0xE0) != 0xE0) continue;
    if (!UsableHeader(data + i, count - i, first)) continue;
    const size_t next = i + static_cast<size_t>(first.FrameLength());
    if (next + 4 <= count) {
      if (UsableHeader(data + next, count - next, second) && second.Version() == first.Version() &&
          second.Layer() == first.Layer() && second.SampleRate() == first.SampleRate())
        return true;
      // A frame that ends where an ID3v1 tag closes the file.
      if (atEnd && next + 128 == count && std::memcmp(data + next, "TAG", 3) == 0) return true;
    } else if (atEnd && next == count) {
      return true;
    }
  }
  return false;
}

bool HoldsMpegAudio(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  // An ID3v2 tag: "ID3", version, revision, flags, a 28-bit size in four 7-bit bytes
  // (the tag without its 10-byte header), 10 more bytes when the footer flag is set.
  off_t start = 0;
  uint8_t head[10];
  size_t got = 0;
  if (!ReadAt(fd, 0, head, sizeof head, got)) {
    close(fd);
    return false;
  }
  if (got == sizeof head && std::memcmp(head, "ID3", 3) == 0 && head[3] != 0xFF &&
      head[4] != 0xFF && (head[6] | head[7] | head[8] | head[9]) < 0x80) {
    const off_t size =
        (off_t{head[6]} << 21) | (off_t{head[7]} << 14) | (off_t{head[8]} << 7) | off_t{head[9]};
    start = 10 + size + ((head[5] & 0x10) ? 10 : 0);
  }
  std::vector<uint8_t> data(kMpegSearchBytes + kFrameReserve);
  const bool read = ReadAt(fd, start, data.data(), data.size(), got);
  close(fd);
  if (!read) return false;
  const bool atEnd = start + static_cast<off_t>(got) >= st.st_size;
  return HoldsMpegAudio(data.data(), got, atEnd);
}

}  // namespace melvaro::audio
