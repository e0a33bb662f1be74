// The music of one audio CD track, read from an audio file as CD audio: 44 100 Hz,
// 16-bit signed little-endian samples, two channels, in 2 352-byte sectors.
//
// RIFF/WAVE files are read here; AIFF, FLAC, Ogg Vorbis and Opus files are decoded with
// libsndfile (sndfile_input.h) and converted in the same way. PCM WAVE files (format 1, and format
// FFFEh with the PCM or IEEE float sub-format) of 1 or 2 channels with 8, 16, 24 or 32-bit integer
// or 32/64-bit float samples are accepted. A file already in CD form is copied as it is; any other
// is converted: mono becomes two equal channels, samples are scaled to 16 bits, and another sample
// rate is converted with libsamplerate. The last sector is filled with silence.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sndfile_input.h"

namespace melvaro::audiocd {

inline constexpr uint32_t kCdSectorBytes = 2352;
inline constexpr uint32_t kCdFramesPerSector = 588;  // 2 352 bytes of 16-bit stereo
inline constexpr uint32_t kCdRate = 44100;

struct TWavFormat {
  TAudioFileKind kind = TAudioFileKind::Wave;
  uint16_t format = 0;  // 1 integer PCM, 3 IEEE float (after resolving FFFEh)
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bitsPerSample = 0;
  uint16_t blockAlign = 0;  // bytes per frame
  uint64_t dataOffset = 0;  // of the first sample in a WAVE file
  uint64_t frames = 0;      // sample frames in the data chunk (cut to the file's size), or
                            // of the decoded file

  // A WAVE file whose bytes are the CD's.
  bool IsCdAudio() const {
    return kind == TAudioFileKind::Wave && format == 1 && channels == 2 && rate == kCdRate &&
           bitsPerSample == 16;
  }
  // Frames of CD audio the file gives.
  uint64_t CdFrames() const;
  // Sectors of CD audio the file gives (at least 1 for a file with samples).
  uint32_t CdSectors() const;
};

// Reads the header of a WAVE file, or opens and checks an AIFF, FLAC, Ogg Vorbis or Opus
// file for its exact length. False with `error` set (a sentence for the user) when the
// file cannot be opened, is damaged, or is not a file of these kinds that can be written.
bool ReadWavFormat(const std::string& path, TWavFormat& format, std::string& error);

// Whether `path` is a WAV, AIFF, FLAC, Ogg Vorbis or Opus file that can be written as a
// track (ReadWavFormat accepts it).
bool IsCdAudioFile(const std::string& path);

class TCdAudioReader {
 public:
  TCdAudioReader();
  ~TCdAudioReader();
  TCdAudioReader(const TCdAudioReader&) = delete;
  TCdAudioReader& operator=(const TCdAudioReader&) = delete;

  // Opens a file; false with `error` set as ReadWavFormat does.
  bool Open(const std::string& path, std::string& error);
  const TWavFormat& Format() const { return format_; }
  uint32_t Sectors() const { return format_.CdSectors(); }
  uint32_t SectorsRead() const { return sectorsRead_; }
  // Fills `out` with the next `sectors` sectors (fewer at the end: the count given back).
  // -1 when the file cannot be read (`error` set).
  int Read(uint8_t* out, uint32_t sectors, std::string& error);

 private:
  struct TState;
  // Decodes up to `frames` input frames as interleaved stereo floats; the frames read.
  // -1 (with `error` set) when the file cannot be read or decoded.
  int64_t ReadInput(float* stereo, uint32_t frames, std::string& error);

  TWavFormat format_;
  std::unique_ptr<TState> state_;
  uint32_t sectorsRead_ = 0;
};

}  // namespace melvaro::audiocd
