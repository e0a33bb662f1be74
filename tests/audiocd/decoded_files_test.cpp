// AIFF, FLAC, Ogg Vorbis and Opus files made by their own encoders, read as CD audio and
// checked against the same music decoded by an independent decoder (flac, sox, oggdec,
// opusdec) into a WAVE file: the same exact length, and the same samples (lossless
// formats) or the same within a step of 16 bits (lossy ones, decoded to float twice).
// Damaged and cut files fail with a reason, before any of their music is taken.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "audiocd/wav_source.h"
#include "platform/byte_order.h"

namespace melvaro::audiocd {
namespace {

class DecodedFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/melvaro-decoded-XXXXXX";
    folder = mkdtemp(pattern);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder); }

  static std::string Path(const std::string& name) { return folder + "/" + name; }
  // Runs a shell command in the folder; every tool's output is dropped.
  static void Run(const std::string& command) {
    const std::string line = "cd '" + folder + "' && (" + command + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
  }
  // The whole file as CD audio, read in pieces of 5 sectors; empty when it fails.
  static std::vector<uint8_t> ReadAll(const std::string& path, std::string& error) {
    TCdAudioReader reader;
    if (!reader.Open(path, error)) return {};
    std::vector<uint8_t> all;
    std::vector<uint8_t> piece(5 * kCdSectorBytes);
    for (;;) {
      const int n = reader.Read(piece.data(), 5, error);
      if (n < 0) return {};
      if (n == 0) break;
      all.insert(all.end(), piece.begin(), piece.begin() + n * kCdSectorBytes);
    }
    return all;
  }
  // The largest difference of two CD audio byte runs, sample by sample.
  static int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i + 1 < std::min(a.size(), b.size()); i += 2) {
      const int d = static_cast<int16_t>(GetLe16(&a[i])) - static_cast<int16_t>(GetLe16(&b[i]));
      largest = std::max(largest, std::abs(d));
    }
    return largest;
  }
  static inline std::string folder;
};

TEST_F(DecodedFiles, EachFormatReadsAsItsIndependentDecoderHearsIt) {
  struct TCase {
    const char* name;
    const char* source;  // sox options of the source WAVE file
    const char* encode;  // source.wav to the file under test
    const char* file;
    const char* decode;  // the file under test to reference.wav
    TAudioFileKind kind;
    uint32_t rate;  // the rate the file decodes at
    int tolerance;  // in steps of 16 bits
  };
  const TCase cases[] = {
      {"FLAC, CD layout", "-r 44100 -c 2 -b 16", "flac -s -o a.flac source.wav", "a.flac",
       "flac -s -d -o reference.wav a.flac", TAudioFileKind::Flac, 44100, 0},
      {"FLAC, 24-bit mono at 48 kHz", "-r 48000 -c 1 -b 24", "flac -s -o b.flac source.wav",
       "b.flac", "flac -s -d -o reference.wav b.flac", TAudioFileKind::Flac, 48000, 0},
      {"AIFF", "-r 44100 -c 2 -b 16", "sox source.wav c.aiff", "c.aiff", "sox c.aiff reference.wav",
       TAudioFileKind::Aiff, 44100, 0},
      {"AIFF, 8-bit mono at 22.05 kHz", "-r 22050 -c 1 -b 8", "sox source.wav d.aif", "d.aif",
       "sox d.aif -e signed -b 8 reference.wav", TAudioFileKind::Aiff, 22050, 0},
      {"Ogg Vorbis", "-r 44100 -c 2 -b 16", "oggenc -Q -o e.ogg source.wav", "e.ogg",
       "oggdec -Q -o reference.wav e.ogg", TAudioFileKind::OggVorbis, 44100, 1},
      {"Ogg Vorbis, mono at 32 kHz", "-r 32000 -c 1 -b 16", "oggenc -Q -o f.oga source.wav",
       "f.oga", "oggdec -Q -o reference.wav f.oga", TAudioFileKind::OggVorbis, 32000, 1},
      // Opus decodes at 48 kHz whatever the source's rate: resampled to 44.1 kHz here.
      {"Opus", "-r 44100 -c 2 -b 16", "opusenc --quiet source.wav g.opus", "g.opus",
       "opusdec --quiet --rate 48000 --float g.opus reference.wav", TAudioFileKind::Opus, 48000, 1},
      {"Opus, mono", "-r 44100 -c 1 -b 16", "opusenc --quiet source.wav h.opus", "h.opus",
       "opusdec --quiet --rate 48000 --float h.opus reference.wav", TAudioFileKind::Opus, 48000, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 1.3 s of two tones, an odd number of frames at every rate: the last sector is partial.
    Run(std::string("rm -f source.wav reference.wav && sox -n ") + c.source +
        " source.wav synth 1.3 sine 440 sine 660 vol 0.5");
    Run(c.encode);
    Run(c.decode);
    TWavFormat format, reference, source;
    std::string error;
    ASSERT_TRUE(ReadWavFormat(Path(c.file), format, error)) << error;
    ASSERT_TRUE(ReadWavFormat(Path("reference.wav"), reference, error)) << error;
    ASSERT_TRUE(ReadWavFormat(Path("source.wav"), source, error)) << error;
    EXPECT_TRUE(IsCdAudioFile(Path(c.file)));
    EXPECT_EQ(format.kind, c.kind);
    EXPECT_FALSE(format.IsCdAudio()) << "decoded files are never copied as bytes";
    EXPECT_EQ(format.rate, c.rate);
    EXPECT_EQ(format.channels, source.channels);
    // Exact lengths: the reference decoder's, and the source's at 44.1 kHz.
    EXPECT_EQ(format.frames, reference.frames);
    EXPECT_EQ(format.CdFrames(), reference.CdFrames());
    EXPECT_NEAR(static_cast<double>(format.CdFrames()), source.CdFrames(), 1.0);

    const auto read = ReadAll(Path(c.file), error);
    const auto expected = ReadAll(Path("reference.wav"), error);
    ASSERT_EQ(read.size(), size_t{format.CdSectors()} * kCdSectorBytes) << error;
    ASSERT_EQ(read.size(), expected.size());
    EXPECT_LE(LargestDifference(read, expected), c.tolerance);
    // Not silence: a decoder that gave nothing would match a silent reference.
    EXPECT_GT(LargestDifference(read, std::vector<uint8_t>(read.size())), 8000);
    if (c.tolerance == 0) {
      EXPECT_TRUE(read == ReadAll(Path("source.wav"), error));
    }
  }
}

// A file cut short or damaged in the middle is refused when it opens, or its read fails:
// never silence or a shorter track in the place of its music.
TEST_F(DecodedFiles, DamagedAndCutFilesFailWithAReason) {
  Run("sox -n -r 44100 -c 2 -b 16 long.wav synth 4 sine 440 sine 660 vol 0.5");
  Run("flac -s -f -o damaged.flac long.wav && oggenc -Q -o damaged.ogg long.wav && "
      "opusenc --quiet long.wav damaged.opus");
  enum class TDamage { CutAtHalf, CutAfterHeader, CutAtPageEnd, GarbageInMiddle, ZeroedMiddle };
  struct TCase {
    const char* name;
    const char* file;
    TDamage damage;
  };
  const TCase cases[] = {
      {"FLAC cut at half", "damaged.flac", TDamage::CutAtHalf},
      {"FLAC cut after its header", "damaged.flac", TDamage::CutAfterHeader},
      {"FLAC with garbage in the middle", "damaged.flac", TDamage::GarbageInMiddle},
      {"FLAC with zeros in the middle", "damaged.flac", TDamage::ZeroedMiddle},
      {"Ogg Vorbis cut at half", "damaged.ogg", TDamage::CutAtHalf},
      {"Ogg Vorbis cut after its header", "damaged.ogg", TDamage::CutAfterHeader},
      {"Ogg Vorbis cut at a page's end", "damaged.ogg", TDamage::CutAtPageEnd},
      {"Ogg Vorbis with garbage in the middle", "damaged.ogg", TDamage::GarbageInMiddle},
      {"Ogg Vorbis with zeros in the middle", "damaged.ogg", TDamage::ZeroedMiddle},
      {"Opus cut at half", "damaged.opus", TDamage::CutAtHalf},
      {"Opus cut after its header", "damaged.opus", TDamage::CutAfterHeader},
      {"Opus cut at a page's end", "damaged.opus", TDamage::CutAtPageEnd},
      {"Opus with garbage in the middle", "damaged.opus", TDamage::GarbageInMiddle},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ifstream in(Path(c.file), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4096u);
    const size_t middle = bytes.size() / 2;
    switch (c.damage) {
      case TDamage::CutAtHalf:
        bytes.resize(middle);
        break;
      case TDamage::CutAfterHeader:
        bytes.resize(200);
        break;
      case TDamage::CutAtPageEnd:  // the whole pages before the middle: no half page left
        bytes.resize(bytes.rfind("OggS", middle));
        break;
      case TDamage::GarbageInMiddle:
        for (size_t i = 0; i < 64; ++i) bytes[middle + i] = static_cast<char>(0xA5 ^ (i * 37));
        break;
      case TDamage::ZeroedMiddle:
        std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(middle), 4096, '\0');
        break;
    }
    const std::string path = Path(std::string("x-") + c.file);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::string error;
    TWavFormat format;
    const bool opened = ReadWavFormat(path, format, error);
    if (opened) {
      // Whatever opened must fail while reading.
      EXPECT_TRUE(ReadAll(path, error).empty()) << "the damage went unnoticed";
    }
    EXPECT_TRUE(error.find("damaged") != std::string::npos ||
                error.find("cut short") != std::string::npos)
        << error;
  }
}

TEST_F(DecodedFiles, FilesOfOtherKindsAreRefused) {
  Run("sox -n -r 44100 -c 2 -b 16 other.wav synth 0.5 sine 440 && "
      "lame --quiet other.wav other.mp3 && "
      "sox other.wav -c 6 six.flac && "
      "flac -s -f --ogg -o ogg-flac.oga other.wav && "
      "echo 'not music' > text.flac && : > empty.ogg && "
      "flac -s -f -o id3.flac other.wav && id3v2 -t Title id3.flac && "
      "oggenc -Q -o junk.ogg other.wav && "
      "printf 'TAG%0125d' 0 >> junk.ogg");
  struct TCase {
    const char* file;
    const char* reason;
  };
  const TCase cases[] = {
      {"other.mp3", "not a WAV, AIFF, FLAC, Ogg Vorbis or Opus file"},
      {"six.flac", "6 channels; a CD track takes one or two"},
      {"ogg-flac.oga", "the Ogg file is damaged or of a kind that cannot be decoded"},
      {"text.flac", "not a WAV, AIFF, FLAC, Ogg Vorbis or Opus file"},
      {"empty.ogg", "not a WAV, AIFF, FLAC, Ogg Vorbis or Opus file"},
      {"missing.flac", "cannot open the file"},
      {"id3.flac", "the FLAC file starts with an ID3v2 tag"},
      // Bytes after the last page: the decoder cannot find the length of such a file.
      {"junk.ogg", "the Ogg file is damaged"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    TWavFormat format;
    std::string error;
    EXPECT_FALSE(ReadWavFormat(Path(c.file), format, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(IsCdAudioFile(Path(c.file)));
    TCdAudioReader reader;
    EXPECT_FALSE(reader.Open(Path(c.file), error));
  }
}

}  // namespace
}  // namespace melvaro::audiocd
