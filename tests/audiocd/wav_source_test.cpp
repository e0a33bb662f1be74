// Reading WAVE files as CD audio: CD audio copied as it is, other layouts converted
// exactly, other rates resampled, and files that cannot be written refused.
#include "audiocd/wav_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "platform/byte_order.h"
#include "wav_files.h"

namespace melvaro::audiocd {
namespace {

using test::TWaveSpec;
using test::WaveBytes;

// Each test gets a fresh folder from mkdtemp, which fills in the pattern in place; the name is
// copied into `folder` before the array goes out of scope. TearDown removes the folder and
// everything in it.
class WavSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/melvaro-wav-XXXXXX";
    folder = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // Writes the bytes under `name` in the test's folder. Every call with the default name
  // overwrites the same t.wav, so each file must be read before the next Put.
  std::string Put(const std::vector<uint8_t>& bytes, const std::string& name = "t.wav") {
    const std::string path = folder + "/" + name;
    test::WriteFile(path, bytes);
    return path;
  }
  // The whole file as CD audio, read in pieces of `step` sectors.
  std::vector<uint8_t> ReadAll(const std::string& path, uint32_t step = 7) {
    TCdAudioReader reader;
    std::string error;
    EXPECT_TRUE(reader.Open(path, error)) << error;
    std::vector<uint8_t> all;
    std::vector<uint8_t> piece(size_t{step} * kCdSectorBytes);
    for (;;) {
      // A positive count means more sectors follow, 0 means the end, and a negative value is a
      // failure. The failure is reported through EXPECT_GE and ends the loop.
      const int n = reader.Read(piece.data(), step, error);
      EXPECT_GE(n, 0) << error;
      if (n <= 0) break;
      all.insert(all.end(), piece.begin(), piece.begin() + n * kCdSectorBytes);
    }
    // The bytes read must match the sector count the reader reported at Open, including a partial
    // last sector.
    EXPECT_EQ(all.size(), size_t{reader.Sectors()} * kCdSectorBytes);
    return all;
  }
  std::string folder;
};

TEST_F(WavSourceTest, CdAudioIsCopiedAndTheLastSectorFilledWithSilence) {
  // 1864 frames: three whole sectors of 588 frames plus 100 frames. The 100 frames start a fourth
  // sector, and its remaining 488 frames must be zeros.
  const uint32_t frames = 3 * 588 + 100;
  const auto pcm = test::CdTones(frames);
  const std::string path = Put(WaveBytes({}, pcm));
  TWavFormat f;
  std::string error;
  ASSERT_TRUE(ReadWavFormat(path, f, error)) << error;
  EXPECT_TRUE(f.IsCdAudio());
  EXPECT_EQ(f.frames, frames);
  EXPECT_EQ(f.CdSectors(), 4u);
  // A step of 3 reads three sectors first and then the single last one, so both a full read and a
  // short read are exercised.
  const auto all = ReadAll(path, 3);
  ASSERT_EQ(all.size(), 4u * kCdSectorBytes);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), all.begin()));
  EXPECT_TRUE(std::all_of(all.begin() + pcm.size(), all.end(), [](uint8_t b) { return b == 0; }));
}

// Every layout at 44.1 kHz with samples that 16 bits hold exactly gives the same CD
// audio: the left channel k * 256, the right -k * 256 (mono: both left).
TEST_F(WavSourceTest, OtherLayoutsAreConvertedExactly) {
  const uint32_t frames = 700;
  // k runs from -128 to 127. The right channel uses -k - 1 so that k = -128 gives 32512 rather
  // than 32768, which int16_t cannot hold. Multiples of 256 survive 8-bit samples, and v / 32768
  // is exact in a float.
  auto value = [](uint32_t i, int channel) {
    const int k = static_cast<int>(i % 256) - 128;
    return static_cast<int16_t>((channel == 0 ? k : -k - 1) * 256);
  };
  struct TCase {
    const char* name;
    TWaveSpec spec;
  };
  const TCase cases[] = {
      {"16-bit mono", {1, 1, 44100, 16}},
      {"8-bit stereo", {1, 2, 44100, 8}},
      {"24-bit stereo", {1, 2, 44100, 24}},
      {"32-bit stereo", {1, 2, 44100, 32}},
      {"float stereo", {3, 2, 44100, 32}},
      {"double mono", {3, 1, 44100, 64}},
      {"extensible 16-bit", {0xFFFE, 2, 44100, 16}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < frames; ++i)
      for (int ch = 0; ch < c.spec.channels; ++ch) {
        const int16_t v = value(i, ch);
        uint8_t b[8] = {};
        if (c.spec.format == 3 && c.spec.bits == 32) {
          const float f = v / 32768.0f;
          std::memcpy(b, &f, 4);
        } else if (c.spec.format == 3) {
          const double d = v / 32768.0;
          std::memcpy(b, &d, 8);
        } else if (c.spec.bits == 8) {
          // 8-bit WAVE samples are unsigned, so the high byte of v, which is k, is offset by 128.
          b[0] = static_cast<uint8_t>((v >> 8) + 128);
        } else {
          // Shifts v into the top 16 bits of a 24- or 32-bit sample. On a little-endian machine
          // the first bits / 8 bytes of `wide` are its low bytes, in WAVE order.
          const int32_t wide = int32_t{v} * (1 << (c.spec.bits - 16));
          std::memcpy(b, &wide, 4);
        }
        samples.insert(samples.end(), b, b + c.spec.bits / 8);
      }
    const auto all = ReadAll(Put(WaveBytes(c.spec, samples)));
    // 700 frames fill one sector of 588 frames and 112 frames of a second.
    ASSERT_EQ(all.size(), 2u * kCdSectorBytes);
    for (uint32_t i = 0; i < frames; ++i) {
      const int16_t left = static_cast<int16_t>(GetLe16(&all[i * 4]));
      const int16_t right = static_cast<int16_t>(GetLe16(&all[i * 4 + 2]));
      ASSERT_EQ(left, value(i, 0)) << "frame " << i;
      // A mono file gives both CD channels the same sample.
      ASSERT_EQ(right, c.spec.channels == 1 ? value(i, 0) : value(i, 1)) << "frame " << i;
    }
  }
}

TEST_F(WavSourceTest, OtherRatesAreResampledToTheSameTone) {
  for (uint32_t rate : {48000u, 22050u}) {
    SCOPED_TRACE(rate);
    // rate / 2 frames is half a second at either rate, which makes 22050 frames at 44.1 kHz.
    const uint32_t frames = rate / 2;  // half a second of 1 kHz
    const std::string path = Put(WaveBytes({1, 1, rate, 16}, test::MonoTone(frames, rate, 1000)));
    TWavFormat f;
    std::string error;
    ASSERT_TRUE(ReadWavFormat(path, f, error)) << error;
    EXPECT_EQ(f.CdFrames(), 22050u);
    const auto all = ReadAll(path);
    // 22050 frames round up to 38 sectors, since 22050 / 588 = 37.5.
    ASSERT_EQ(all.size(), size_t{(22050 + 587) / 588} * kCdSectorBytes);
    // Over the middle 0.4 s: 400 periods (800 zero crossings) of the same amplitude.
    int crossings = 0;
    double power = 0;
    int16_t previous = 0;
    // Starts 0.05 s in and spans 0.4 s (17640 frames), which keeps the converter's start and end
    // out of the measurement.
    for (uint32_t i = 2205; i < 2205 + 17640; ++i) {
      const auto left = static_cast<int16_t>(GetLe16(&all[i * 4]));
      ASSERT_EQ(left, static_cast<int16_t>(GetLe16(&all[i * 4 + 2]))) << "mono: equal channels";
      // The first frame only sets `previous`. Zero counts as positive, so a crossing is counted
      // only when the sign actually changes.
      if (i > 2205 && (previous < 0) != (left < 0)) ++crossings;
      previous = left;
      power += static_cast<double>(left) * left;
    }
    EXPECT_NEAR(crossings, 800, 2);
    // A sine of amplitude 16000 has an RMS of 16000 / √2 ≈ 11314. The tolerance is 2% of the
    // amplitude, 320.
    EXPECT_NEAR(std::sqrt(power / 17640), 16000 / std::sqrt(2.0), 16000 * 0.02);
  }
}

// Float samples the file cannot mean as sound: NaN is silence, infinities and values
// beyond full scale are full scale, in single and double precision alike. Through the
// rate converter such a sample must not spread into its neighbours: the file reads as
// the same file with silence or full scale in its place.
TEST_F(WavSourceTest, FloatSamplesThatAreNotNumbersBecomeSilenceOrFullScale) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TSample {
    double value;
    int16_t cd;    // at 44.1 kHz
    double sound;  // what it stands for
  };
  // Full scale is asymmetric: 1.0 gives 32767 because 32768 does not fit, while -1.0 gives -32768.
  // 0.5 × 32768 = 16384.
  const TSample samples[] = {
      {nan, 0, 0.0},      {-nan, 0, 0.0},        {inf, 32767, 1.0}, {-inf, -32768, -1.0},
      {1e30, 32767, 1.0}, {-1e30, -32768, -1.0}, {0.5, 16384, 0.5}, {-0.25, -8192, -0.25},
      {1.0, 32767, 1.0},  {-1.0, -32768, -1.0},
  };
  auto floats = [](uint16_t bits, const std::vector<double>& values) {
    std::vector<uint8_t> bytes;
    for (double v : values) {
      uint8_t b[8];
      if (bits == 32) {
        // Narrowing to float keeps 1e30 finite and beyond full scale, and keeps infinities
        // infinite, so single precision meets the same cases.
        const float f = static_cast<float>(v);
        std::memcpy(b, &f, 4);
      } else {
        std::memcpy(b, &v, 8);
      }
      bytes.insert(bytes.end(), b, b + bits / 8);
    }
    return bytes;
  };
  for (uint16_t bits : {uint16_t{32}, uint16_t{64}}) {
    SCOPED_TRACE(bits);
    std::vector<double> values;
    for (const TSample& s : samples) values.push_back(s.value);
    const auto all = ReadAll(Put(WaveBytes({3, 1, 44100, bits}, floats(bits, values))));
    // Ten mono samples at 44.1 kHz fit in one sector, and each sample becomes one stereo frame.
    ASSERT_EQ(all.size(), kCdSectorBytes);
    for (size_t i = 0; i < std::size(samples); ++i) {
      SCOPED_TRACE(samples[i].value);
      EXPECT_EQ(static_cast<int16_t>(GetLe16(&all[i * 4])), samples[i].cd);
      EXPECT_EQ(static_cast<int16_t>(GetLe16(&all[i * 4 + 2])), samples[i].cd);
    }

    // 48 kHz: a quiet tone with each odd sample at frame 2000.
    for (const TSample& s : samples) {
      SCOPED_TRACE(s.value);
      std::vector<double> odd(4800), plain(4800);
      for (size_t i = 0; i < odd.size(); ++i)
        odd[i] = plain[i] = 0.1 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000);
      odd[2000] = s.value;
      plain[2000] = s.sound;
      // Different names keep both files on disk while they are compared.
      const auto read = ReadAll(Put(WaveBytes({3, 1, 48000, bits}, floats(bits, odd)), "odd.wav"));
      const auto expected =
          ReadAll(Put(WaveBytes({3, 1, 48000, bits}, floats(bits, plain)), "plain.wav"));
      ASSERT_EQ(read.size(), expected.size());
      const auto differ = std::mismatch(read.begin(), read.end(), expected.begin()).first;
      // Dividing the byte offset by 4 bytes per stereo frame gives the frame where the first
      // difference lies.
      EXPECT_TRUE(differ == read.end()) << "differs from frame " << (differ - read.begin()) / 4;
    }
  }
}

TEST_F(WavSourceTest, FilesThatCannotBeWrittenAreRefusedWithTheReason) {
  const auto pcm = test::CdTones(10);
  auto withFormat = [&](uint16_t format) {
    auto bytes = WaveBytes({}, pcm);
    // Byte 20 of the header WaveBytes writes is the fmt chunk's format code. 0x55 is 85, the
    // number the reason quotes.
    PutLe16(&bytes[20], format);
    return bytes;
  };
  auto withoutData = [&] {
    auto bytes = WaveBytes({}, pcm);
    // The data chunk's tag lies 8 bytes (tag and size) before the samples. Renaming it leaves only
    // unknown chunks.
    std::memcpy(&bytes[bytes.size() - pcm.size() - 8], "junk", 4);
    return bytes;
  };
  struct TCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const TCase cases[] = {
      {"an MP3 file",
       {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "not a WAV, AIFF, FLAC, Ogg Vorbis or Opus file"},
      {"MPEG audio in a WAVE file", withFormat(0x55), "the samples are compressed (format 85)"},
      {"six channels", WaveBytes({1, 6, 44100, 16}, std::vector<uint8_t>(120)), "6 channels"},
      {"12-bit samples", WaveBytes({1, 2, 44100, 12}, std::vector<uint8_t>(30)), "12-bit"},
      {"no data chunk", withoutData(), "the file has no data chunk"},
      {"no samples", WaveBytes({}, {}), "the file holds no samples"},
      {"a header cut short", {'R', 'I', 'F', 'F', 0, 0}, "not a RIFF/WAVE file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put(c.bytes);
    TWavFormat f;
    std::string error;
    EXPECT_FALSE(ReadWavFormat(path, f, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    TCdAudioReader reader;
    // The reader must refuse every file that ReadWavFormat refuses.
    EXPECT_FALSE(reader.Open(path, error));
  }
  TWavFormat f;
  std::string error;
  EXPECT_FALSE(ReadWavFormat(folder + "/missing.wav", f, error));
  EXPECT_NE(error.find("cannot open the file"), std::string::npos) << error;
}

TEST_F(WavSourceTest, AFileCutShortAfterOpeningEndsInSilence) {
  const auto pcm = test::CdTones(4 * 588);
  const std::string path = Put(WaveBytes({}, pcm));
  TCdAudioReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  // The file is shortened after Open, so the reader still expects the four sectors it measured
  // then.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 2 * kCdSectorBytes);
  // The buffer is prefilled with 0xEE, so zeros in the last two sectors prove the reader wrote
  // silence rather than leaving the buffer untouched.
  std::vector<uint8_t> all(4 * kCdSectorBytes, 0xEE);
  ASSERT_EQ(reader.Read(all.data(), 4, error), 4) << error;
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 2 * kCdSectorBytes, all.begin()));
  EXPECT_TRUE(
      std::all_of(all.begin() + 2 * kCdSectorBytes, all.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace melvaro::audiocd
