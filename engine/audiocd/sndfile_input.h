// Compressed and non-RIFF audio files decoded with libsndfile: AIFF (and AIFF-C), FLAC,
// Ogg Vorbis and Ogg Opus, as float samples of one or two channels. Every other kind that
// libsndfile knows (MP3 among them) is refused here: MP3 files take the encoder's way.
//
// The exact length is known when the file opens: FLAC and AIFF give it in their headers,
// Ogg files in their last granule position. Damage that decoders would skip in silence is
// found when the file opens too: a FLAC file must decode at its last sample, and every Ogg
// page must be whole (ogg_pages.h). A decode that still ends early is an error.
#pragma once

#include <cstdint>
#include <string>

struct sf_private_tag;

namespace melvaro::audiocd {

enum class TAudioFileKind : uint8_t { Wave, Aiff, Flac, OggVorbis, Opus };

// "WAV", "AIFF", "FLAC", "Ogg Vorbis", "Opus".
const char* AudioFileKindName(TAudioFileKind kind);

class TSndFileInput {
 public:
  TSndFileInput() = default;
  ~TSndFileInput();
  TSndFileInput(const TSndFileInput&) = delete;
  TSndFileInput& operator=(const TSndFileInput&) = delete;

  // Opens and checks `path`; false with `error` set (a sentence for the user).
  bool Open(const std::string& path, std::string& error);

  TAudioFileKind Kind() const { return kind_; }
  uint32_t Rate() const { return rate_; }
  uint16_t Channels() const { return channels_; }
  uint16_t BitsPerSample() const { return bits_; }
  bool IsFloat() const { return float_; }  // lossy codecs decode to float
  uint64_t Frames() const { return frames_; }

  // Decodes up to `frames` frames as interleaved float samples (Channels() a frame), not
  // beyond Frames(). The frames given; -1 (with `error` set) when the file cannot be
  // decoded, or ends before its length.
  int64_t Read(float* samples, uint32_t frames, std::string& error);

 private:
  sf_private_tag* file_ = nullptr;
  TAudioFileKind kind_ = TAudioFileKind::Wave;
  uint32_t rate_ = 0;
  uint16_t channels_ = 0;
  uint16_t bits_ = 0;
  bool float_ = false;
  uint64_t frames_ = 0;
  uint64_t framesRead_ = 0;
};

}  // namespace melvaro::audiocd
