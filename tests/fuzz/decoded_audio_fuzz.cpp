// Fuzz target: the CD audio reader on arbitrary bytes taken as an AIFF, FLAC, Ogg Vorbis
// or Opus file (the Ogg page walk, the decoder's checks and the conversion to CD audio),
// and the tag reader on the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_tags.h"
#include "audiocd/wav_source.h"

using namespace melvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("decoded-audio-fuzz", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  audiocd::TCdAudioReader reader;
  std::string error;
  if (reader.Open(path, error)) {
    // At most 64 sectors: a header may promise hours of music.
    std::vector<uint8_t> sectors(8 * audiocd::kCdSectorBytes);
    for (int i = 0; i < 8 && reader.Read(sectors.data(), 8, error) > 0; ++i) {
    }
  }
  audio::ReadAudioTags(path);
  return 0;
}
