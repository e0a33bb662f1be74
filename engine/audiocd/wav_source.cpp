/*
 * Turns an audio file into CD audio sectors: RIFF/WAVE files are parsed and read here with pread,
 * and every other file is decoded through TSndFileInput. ReadWavFormat and TCdAudioReader::Open
 * both choose the way by the file's first four bytes, and Open also starts a two-channel
 * libsamplerate converter when the rate is not 44 100 Hz. Read fills whole sectors. A 16-bit
 * stereo 44 100 Hz WAVE is copied byte for byte; any other file goes through ReadInput as
 * interleaved stereo floats in [-1, 1], is resampled where needed, and is scaled by ToCd. The
 * position, the converter and its buffers live in TState from one Read call to the next.
 */
#include "wav_source.h"

#include <fcntl.h>
#include <samplerate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/byte_order.h"

namespace melvaro::audiocd {

namespace {

// Reads exactly `length` bytes at `offset`; the bytes read (fewer at the end of file),
// -1 on a read error.
ssize_t ReadAt(int fd, uint64_t offset, void* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, static_cast<uint8_t*>(out) + done, length - done,
                            static_cast<off_t>(offset + done));
    // An interrupted pread is tried again at the same place.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of file: the loop stops and the short count is returned.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

std::string SystemReason() {
  return std::strerror(errno);
}

// A float sample as a finite value in [-1, 1]: NaN is silence, louder values (infinities
// included) are full scale, so that neither the rate converter nor the conversion to 16
// bits ever sees a value they cannot take.
float FiniteSample(double v) {
  // NaN is checked first because std::clamp compares, and every comparison with NaN is false, so
  // it would pass NaN through unchanged.
  if (std::isnan(v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -1.0, 1.0));
}

// A sample of the file as a float in [-1, 1].
float Sample(const uint8_t* p, const TWavFormat& f) {
  // Format 3 is IEEE float; the format checks let only 32 or 64-bit floats reach here.
  if (f.format == 3) {
    if (f.bitsPerSample == 32) {
      float v;
      const uint32_t bits = GetLe32(p);
      std::memcpy(&v, &bits, 4);
      return FiniteSample(v);
    }
    // The 64-bit sample is two little-endian words, low word first.
    const uint64_t bits = uint64_t{GetLe32(p)} | uint64_t{GetLe32(p + 4)} << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return FiniteSample(v);
  }
  switch (f.bitsPerSample) {
    case 8:
      // 8-bit WAVE samples are unsigned with 128 as zero: 0 gives -1.0 and 255 gives 0.9921875.
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
      return static_cast<int16_t>(GetLe16(p)) / 32768.0f;
    case 24: {
      // The three bytes go into the top of a 32-bit word, and shifting back by 8 carries the sign:
      // bytes 00 00 80 become -8388608, which is -1.0.
      const int32_t v =
          static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24) >>
          8;
      return static_cast<float>(v / 8388608.0);
    }
    default:
      // Only 32-bit integer samples reach the default.
      return static_cast<float>(static_cast<int32_t>(GetLe32(p)) / 2147483648.0);
  }
}

// The format of a file decoded by libsndfile.
TWavFormat FormatOf(const TSndFileInput& input) {
  TWavFormat f;
  f.kind = input.Kind();
  f.format = input.IsFloat() ? 3 : 1;
  f.channels = input.Channels();
  f.rate = input.Rate();
  f.bitsPerSample = input.BitsPerSample();
  // For example, 2 channels of 16 bits give 4 bytes a frame.
  f.blockAlign = static_cast<uint16_t>(f.channels * f.bitsPerSample / 8);
  f.frames = input.Frames();
  return f;
}

// Whether the file starts as a RIFF file; false too when it cannot be read, which the
// decoder then reports.
bool StartsAsRiff(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  // A file shorter than four bytes reads fewer than 4 and counts as not RIFF.
  const bool riff = ReadAt(fd, 0, head, 4) == 4 && std::memcmp(head, "RIFF", 4) == 0;
  close(fd);
  return riff;
}

int16_t ToCd(float v) {
  // Finite: the samples read are, and so is what the rate converter makes of them; it
  // may overshoot full scale a little.
  const float scaled = std::nearbyint(std::clamp(v, -1.0f, 1.0f) * 32768.0f);
  // Scaling can give +32768 at full scale, which does not fit int16_t, so the top is held at
  // 32767; -1.0 still gives -32768.
  return static_cast<int16_t>(std::min(scaled, 32767.0f));
}

}  // namespace

uint64_t TWavFormat::CdFrames() const {
  // A rate of 0 is returned as is, so the division below never divides by zero.
  if (rate == kCdRate || rate == 0) return frames;
  // The result is rounded to the nearest frame: 1000 frames at 48 000 Hz give (44 100 000 + 24
  // 000) / 48 000 = 919.
  return (frames * kCdRate + rate / 2) / rate;
}

uint32_t TWavFormat::CdSectors() const {
  // The count is rounded up to whole sectors: 919 frames give (919 + 587) / 588 = 2 sectors.
  const uint64_t sectors = (CdFrames() + kCdFramesPerSector - 1) / kCdFramesPerSector;
  return static_cast<uint32_t>(std::min<uint64_t>(sectors, UINT32_MAX));
}

namespace {

bool ReadRiffWave(const std::string& path, TWavFormat& format, std::string& error) {
  format = TWavFormat();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open the file: " + SystemReason();
    return false;
  }
  struct stat st {};
  fstat(fd, &st);
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  // Every failure while the file is open goes through here, so the descriptor is closed on each
  // early return.
  auto fail = [&](const std::string& text) {
    close(fd);
    error = text;
    return false;
  };
  uint8_t riff[12];
  if (ReadAt(fd, 0, riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return fail("not a RIFF/WAVE file");
  bool haveFormat = false, haveData = false;
  uint64_t dataSize = 0;
  // The walk ends when both chunks are found or when no further 8-byte chunk header fits in the
  // file.
  for (uint64_t at = 12; at + 8 <= fileSize && !(haveFormat && haveData);) {
    uint8_t chunk[8];
    if (ReadAt(fd, at, chunk, 8) != 8) return fail("the file cannot be read: " + SystemReason());
    const uint32_t size = GetLe32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t f[40] = {};
      // At most 40 bytes are read, enough for the extensible form; fewer than 16 is damage.
      if (size < 16 || ReadAt(fd, at + 8, f, std::min<uint32_t>(size, 40)) < 16)
        return fail("the format chunk is damaged");
      format.format = GetLe16(f);
      format.channels = GetLe16(f + 2);
      format.rate = GetLe32(f + 4);
      format.blockAlign = GetLe16(f + 12);
      format.bitsPerSample = GetLe16(f + 14);
      if (format.format == 0xFFFE) {  // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID
        if (size < 40) return fail("the format chunk is damaged");
        // The sub-format GUID begins at byte 24, and its first two bytes carry the format code.
        format.format = GetLe16(f + 24);
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      format.dataOffset = at + 8;
      // A streamed file may give no size (0 or FFFFFFFFh) or more than it holds.
      dataSize = std::min<uint64_t>(size, fileSize - format.dataOffset);
      // A size of 0 is taken to mean that the data run to the end of the file.
      if (size == 0) dataSize = fileSize - format.dataOffset;
      haveData = true;
    }
    // Chunks are padded to an even size: a 15-byte chunk moves the walk on by 8 + 15 + 1 = 24
    // bytes.
    at += 8 + uint64_t{size} + (size & 1);
  }
  if (!haveFormat) return fail("the file has no format chunk");
  if (!haveData) return fail("the file has no data chunk");
  // The descriptor is closed here, so the checks below return without going through `fail`.
  close(fd);
  const TWavFormat& f = format;
  if (f.format != 1 && f.format != 3) {
    error = "the samples are compressed (format " + std::to_string(f.format) +
            "); only PCM WAVE files can be written";
    return false;
  }
  if (f.channels != 1 && f.channels != 2) {
    error = std::to_string(f.channels) + " channels; a CD track takes one or two";
    return false;
  }
  const bool integer = f.format == 1 && (f.bitsPerSample == 8 || f.bitsPerSample == 16 ||
                                         f.bitsPerSample == 24 || f.bitsPerSample == 32);
  const bool real = f.format == 3 && (f.bitsPerSample == 32 || f.bitsPerSample == 64);
  if (!integer && !real) {
    error = std::to_string(f.bitsPerSample) + "-bit samples are not supported";
    return false;
  }
  if (f.rate < 1000 || f.rate > 768000) {
    error = "a sample rate of " + std::to_string(f.rate) + " Hz is not supported";
    return false;
  }
  // The frame size must match exactly, for example 6 bytes for two channels of 24 bits. This also
  // keeps blockAlign nonzero for the division below.
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) {
    error = "the format chunk is damaged";
    return false;
  }
  // Only whole frames count; the bytes of a trailing partial frame are dropped.
  format.frames = dataSize / f.blockAlign;
  if (format.frames == 0) {
    error = "the file holds no samples";
    return false;
  }
  return true;
}

}  // namespace

bool ReadWavFormat(const std::string& path, TWavFormat& format, std::string& error) {
  // A RIFF file that is not WAVE is refused here and never goes to libsndfile.
  if (StartsAsRiff(path)) return ReadRiffWave(path, format, error);
  format = TWavFormat();
  TSndFileInput input;
  if (!input.Open(path, error)) return false;
  format = FormatOf(input);
  return true;
}

bool IsCdAudioFile(const std::string& path) {
  TWavFormat format;
  std::string error;
  // The reason for a refusal is dropped; only the yes or no is kept.
  return ReadWavFormat(path, format, error);
}

struct TCdAudioReader::TState {
  int fd = -1;                             // of a WAVE file
  std::unique_ptr<TSndFileInput> decoder;  // of any other file
  uint64_t inputFrame = 0;                 // next frame of the file
  uint64_t outputFrames = 0;               // CD frames given so far
  SRC_STATE* resampler = nullptr;
  // Holds interleaved stereo, so it holds size() / 2 frames.
  std::vector<float> input;  // stereo frames read, not yet taken by the resampler
  size_t inputUsed = 0;      // frames of `input` taken
  bool inputEnded = false;
  bool resamplerEnded = false;
  std::vector<float> output;  // resampled stereo frames
  std::vector<uint8_t> raw;
  std::vector<float> decoded;

  // Frees the converter and closes the WAVE file. The decoder is released by its unique_ptr.
  ~TState() {
    if (resampler) src_delete(resampler);
    if (fd >= 0) close(fd);
  }
};

TCdAudioReader::TCdAudioReader() = default;
TCdAudioReader::~TCdAudioReader() = default;

bool TCdAudioReader::Open(const std::string& path, std::string& error) {
  // The earlier file is released first, so after a failed Open, Read reports that no file is open.
  state_.reset();
  sectorsRead_ = 0;
  // The new state is built aside and kept only on success; on failure the unique_ptr frees
  // whatever it opened.
  auto state = std::make_unique<TState>();
  if (StartsAsRiff(path)) {
    if (!ReadRiffWave(path, format_, error)) return false;
    state->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (state->fd < 0) {
      error = "cannot open the file: " + SystemReason();
      return false;
    }
  } else {
    format_ = TWavFormat();
    state->decoder = std::make_unique<TSndFileInput>();
    if (!state->decoder->Open(path, error)) return false;
    format_ = FormatOf(*state->decoder);
  }
  if (format_.rate != kCdRate) {
    int code = 0;
    // Two channels, because ReadInput always gives stereo, mono included.
    state->resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &code);
    if (!state->resampler) {
      error = std::string("the sample rate converter cannot start: ") + src_strerror(code);
      return false;
    }
  }
  state_ = std::move(state);
  return true;
}

int64_t TCdAudioReader::ReadInput(float* stereo, uint32_t frames, std::string& error) {
  TState& s = *state_;
  // The count is never negative: a short read at the end sets inputFrame to frames, and the calls
  // after it give 0.
  const uint64_t left = format_.frames - s.inputFrame;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, left));
  if (n == 0) return 0;
  if (s.decoder) {
    // A decoder that ends early fails the read: its file is damaged, and silence in the
    // place of its music would be written without a word.
    const bool mono = format_.channels == 1;
    float* samples = stereo;
    // A mono decoder gives one sample per frame, so it decodes into a buffer of its own and the
    // loop widens the samples into `stereo`.
    if (mono) {
      s.decoded.resize(n);
      samples = s.decoded.data();
    }
    const int64_t got = s.decoder->Read(samples, n, error);
    if (got < 0) return -1;
    // For stereo the decoder wrote straight into `stereo`, and the loop only makes each sample
    // finite.
    for (int64_t i = got - 1; i >= 0; --i) {
      const float l = FiniteSample(samples[mono ? i : 2 * i]);
      const float r = mono ? l : FiniteSample(samples[2 * i + 1]);
      stereo[2 * i] = l;
      stereo[2 * i + 1] = r;
    }
    s.inputFrame += static_cast<uint64_t>(got);
    return got;
  }
  s.raw.resize(size_t{n} * format_.blockAlign);
  // The byte offset of the next frame is dataOffset + inputFrame × blockAlign.
  const ssize_t got = ReadAt(s.fd, format_.dataOffset + s.inputFrame * format_.blockAlign,
                             s.raw.data(), s.raw.size());
  if (got < 0) {
    error = "the file cannot be read: " + SystemReason();
    return -1;
  }
  // A file that shrank since it was opened ends where it ends now.
  const uint32_t whole = static_cast<uint32_t>(static_cast<size_t>(got) / format_.blockAlign);
  const uint32_t bytesPerSample = format_.bitsPerSample / 8u;
  for (uint32_t i = 0; i < whole; ++i) {
    const uint8_t* frame = s.raw.data() + size_t{i} * format_.blockAlign;
    const float l = Sample(frame, format_);
    const float r = format_.channels == 2 ? Sample(frame + bytesPerSample, format_) : l;
    stereo[2 * i] = l;
    stereo[2 * i + 1] = r;
  }
  s.inputFrame += whole;
  // A short read ends the input, so later calls give 0 and the rest of the track stays silent.
  if (whole < n) s.inputFrame = format_.frames;
  return whole;
}

int TCdAudioReader::Read(uint8_t* out, uint32_t sectors, std::string& error) {
  if (!state_) {
    error = "no file is open";
    return -1;
  }
  TState& s = *state_;
  // At the end of the track n is 0, and the call gives back 0 sectors.
  const uint32_t n = std::min(sectors, Sectors() - sectorsRead_);
  // The last sector takes only the frames left: with 919 CD frames, the second sector wants 331,
  // and its last 257 frames stay zero.
  const uint64_t wanted =
      std::min<uint64_t>(uint64_t{n} * kCdFramesPerSector, format_.CdFrames() - s.outputFrames);
  // Silence first, so any frames that are not produced read as zero samples.
  std::memset(out, 0, size_t{n} * kCdSectorBytes);
  uint64_t made = 0;
  if (format_.IsCdAudio()) {
    // The file's samples are the sector's bytes: CD audio is 16-bit little-endian too.
    const ssize_t got = ReadAt(s.fd, format_.dataOffset + s.outputFrames * 4, out, wanted * 4);
    if (got < 0) {
      error = "the file cannot be read: " + SystemReason();
      return -1;
    }
    // A short read still counts as `wanted`; the bytes not read stay zero.
    made = wanted;
  } else {
    std::vector<float> stereo(2 * size_t{wanted});
    while (made < wanted) {
      if (!s.resampler) {
        const int64_t got =
            ReadInput(stereo.data() + 2 * made, static_cast<uint32_t>(wanted - made), error);
        if (got < 0) return -1;
        if (got == 0) break;  // the rest stays silent
        made += static_cast<uint64_t>(got);
        continue;
      }
      if (s.resamplerEnded) break;
      // The input buffer is refilled only when the converter has taken all of it.
      if (s.inputUsed * 2 >= s.input.size() && !s.inputEnded) {
        s.input.resize(2 * 4096);
        const int64_t got = ReadInput(s.input.data(), 4096, error);
        if (got < 0) return -1;
        s.input.resize(2 * static_cast<size_t>(got));
        s.inputUsed = 0;
        // A read of 0 frames sets end_of_input, which lets the converter give out the tail it
        // still holds.
        s.inputEnded = got == 0;
      }
      SRC_DATA d{};
      d.data_in = s.input.data() + 2 * s.inputUsed;
      d.input_frames = static_cast<long>(s.input.size() / 2 - s.inputUsed);
      d.data_out = stereo.data() + 2 * made;
      d.output_frames = static_cast<long>(wanted - made);
      d.end_of_input = s.inputEnded ? 1 : 0;
      // For example, 44 100 / 48 000 gives a ratio of 0.91875.
      d.src_ratio = static_cast<double>(kCdRate) / format_.rate;
      if (const int code = src_process(s.resampler, &d); code != 0) {
        error = std::string("the sample rate converter failed: ") + src_strerror(code);
        return -1;
      }
      s.inputUsed += static_cast<size_t>(d.input_frames_used);
      made += static_cast<uint64_t>(d.output_frames_gen);
      // Once the input has ended, a pass that makes no frames means the converter is drained.
      if (s.inputEnded && d.output_frames_gen == 0) s.resamplerEnded = true;
    }
    // Frames short of `wanted` (a file that shrank) stay silent.
    for (uint64_t i = 0; i < 2 * made; ++i)
      PutLe16(out + 2 * i, static_cast<uint16_t>(ToCd(stereo[i])));
  }
  // The position moves by `wanted` even when fewer frames were made, so later sectors keep their
  // place in the track.
  s.outputFrames += wanted;
  sectorsRead_ += n;
  return static_cast<int>(n);
}

}  // namespace melvaro::audiocd
