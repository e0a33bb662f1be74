// Tags written by independent taggers (the encoders' own tag options, and mutagen for the
// ID3 chunks of WAV and AIFF files) read back as the texts of a CD-Text block; files
// whose tags are missing or damaged read as empty tags.
#include "audio/audio_tags.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace melvaro::audio {
namespace {}  // namespace

// Defined in the type's own namespace rather than the unnamed one, so gtest's argument-dependent
// lookup finds it and a failed EXPECT_EQ on two tag sets prints every field by name.
void PrintTo(const TAudioTags& t, std::ostream* os) {
  *os << "{title \"" << t.title << "\", artist \"" << t.artist << "\", album \"" << t.album
      << "\", album artist \"" << t.albumArtist << "\", composer \"" << t.composer
      << "\", songwriter \"" << t.songwriter << "\", comment \"" << t.comment << "\"}";
}

namespace {

// The whole suite shares one temporary folder, made once; each case builds its files there from
// the same short WAV.
class AudioTagsFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The template must be a writable array because mkdtemp replaces the trailing X's in place.
    char pattern[] = "/tmp/melvaro-tags-XXXXXX";
    folder = mkdtemp(pattern);
    // With -n sox needs no input file: it writes half a second of a 440 Hz sine as 44.1 kHz,
    // 16-bit stereo into s.wav, the source every other file is made from.
    Run("sox -n -r 44100 -c 2 -b 16 s.wav synth 0.5 sine 440 vol 0.5");
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder); }
  static std::string Path(const std::string& name) { return folder + "/" + name; }
  static void Run(const std::string& command) {
    // The command runs inside the folder, so cases can name files bare, and all of its output is
    // discarded; only its exit status is checked.
    const std::string line = "cd '" + folder + "' && (" + command + ") >/dev/null 2>&1";
    // Being in a static void helper, a failed ASSERT_EQ returns from Run alone, and the calling
    // test goes on.
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
  }
  // Declared inline, so the static member needs no definition outside the class.
  static inline std::string folder;
};

// The ID3 frames every mutagen case writes.
const char* const kMutagenFrames =
    "t.add(id3.TIT2(encoding=3, text='Tïtle'));"
    "t.add(id3.TPE1(encoding=3, text='Ärtist'));"
    "t.add(id3.TALB(encoding=3, text='Album'));"
    "t.add(id3.TPE2(encoding=3, text='Album Artist'));"
    "t.add(id3.TCOM(encoding=3, text='Composer'));"
    "t.add(id3.TEXT(encoding=3, text='Lyricist'));"
    "t.add(id3.COMM(encoding=3, lang='eng', desc='', text='Comment'));";

std::string Mutagen(const std::string& module, const std::string& file) {
  // The Python string sits inside double quotes for the shell, with single quotes for Python's own
  // strings. add_tags creates an empty ID3 chunk in the WAV or AIFF file before the frames are
  // added and saved.
  return "/usr/bin/python3 -c \"from mutagen import id3, " + module + " as m; f = m.Open('" + file +
         "'); f.add_tags(); t = f.tags; " + kMutagenFrames + " f.save()\"";
}

TEST_F(AudioTagsFiles, EachFormatsTagsReadAsCdText) {
  // Values follow the field order PrintTo shows; the lyricist text goes to songwriter.
  const TAudioTags full{"Tïtle",    "Ärtist",   "Album",  "Album Artist",
                        "Composer", "Lyricist", "Comment"};
  const std::string vorbisComments =
      "ALBUMARTIST='Album Artist' COMPOSER=Composer LYRICIST=Lyricist COMMENT=Comment";
  struct TCase {
    const char* name;
    const char* file;
    std::string make;  // in the folder, from s.wav
    TAudioTags expected;
  };
  // ID3v1 has no fields for album artist, composer or lyricist, so those three are expected empty
  // in the second case.
  const TCase cases[] = {
      {"MP3 with ID3v2",
       "a.mp3",
       "lame --quiet --add-id3v2 --tt Title --ta Artist --tl Album --tc Comment "
       "--tv 'TPE2=Album Artist' --tv TCOM=Composer --tv TEXT=Lyricist s.wav a.mp3",
       {"Title", "Artist", "Album", "Album Artist", "Composer", "Lyricist", "Comment"}},
      {"MP3 with ID3v1 alone",
       "b.mp3",
       "lame --quiet --id3v1-only --tt Title --ta Artist --tl Album --tc Comment s.wav b.mp3",
       {"Title", "Artist", "Album", "", "", "", "Comment"}},
      {"FLAC", "c.flac",
       "flac -s -T 'TITLE=Tïtle' -T 'ARTIST=Ärtist' -T ALBUM=Album -T 'ALBUMARTIST=Album Artist' "
       "-T COMPOSER=Composer -T LYRICIST=Lyricist -T COMMENT=Comment -o c.flac s.wav",
       full},
      {"FLAC without tags", "d.flac", "flac -s -o d.flac s.wav", {}},
      {"Ogg Vorbis", "e.ogg",
       "oggenc -Q -t 'Tïtle' -a 'Ärtist' -l Album -c " +
           std::string("'ALBUMARTIST=Album Artist' -c COMPOSER=Composer -c LYRICIST=Lyricist "
                       "-c COMMENT=Comment -o e.ogg s.wav"),
       full},
      {"Opus", "f.opus",
       "opusenc --quiet --title 'Tïtle' --artist 'Ärtist' --album Album "
       "--comment 'ALBUMARTIST=Album Artist' --comment COMPOSER=Composer "
       "--comment LYRICIST=Lyricist --comment COMMENT=Comment s.wav f.opus",
       full},
      // Told by its content: TagLib would take a .ogg file for Vorbis.
      {"Opus named .ogg",
       "g.ogg",
       "opusenc --quiet --title Title s.wav g.ogg",
       {"Title", "", "", "", "", "", ""}},
      {"WAV with an ID3 chunk", "h.wav", "cp s.wav h.wav && " + Mutagen("wave", "h.wav"), full},
      {"AIFF with an ID3 chunk", "i.aiff", "sox s.wav i.aiff && " + Mutagen("aiff", "i.aiff"),
       full},
      {"WAV without tags", "s.wav", "true", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file is made just before it is read; the untagged WAV case reads s.wav itself and makes
    // nothing, since "true" always succeeds.
    Run(c.make);
    const TAudioTags tags = ReadAudioTags(Path(c.file));
    EXPECT_EQ(tags, c.expected);
    // Empty() is checked on its own, so the untagged cases also show that it reports an all-empty
    // result.
    EXPECT_EQ(tags.Empty(), c.expected.Empty());
  }
}

// A WAV file's RIFF INFO list: title (INAM), artist (IART), album (IPRD), comment (ICMT).
TEST_F(AudioTagsFiles, WavInfoListReadsAsCdText) {
  std::ifstream in(Path("s.wav"), std::ios::binary);
  // info.wav is s.wav with a LIST INFO chunk appended after the existing chunks.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string info = "INFO";
  for (auto [id, text] : {std::pair{"INAM", "Title"}, std::pair{"IART", "Artist"},
                          std::pair{"IPRD", "Album"}, std::pair{"ICMT", "A comment"}}) {
    std::string value = std::string(text) + '\0';
    // RIFF chunks are word-aligned, so an odd length gets one more NUL: "Title" plus its NUL is 6
    // bytes, while "Artist" plus its NUL is 7 and becomes 8.
    if (value.size() & 1) value += '\0';
    const uint32_t size = static_cast<uint32_t>(value.size());
    info += id;
    // The 32-bit size goes in as its in-memory bytes, and RIFF sizes are little-endian. The size
    // given is the padded one.
    info.append(reinterpret_cast<const char*>(&size), 4);
    info += value;
  }
  // The LIST size counts "INFO" and every subchunk, but not the LIST id and size field in front of
  // them.
  const uint32_t listSize = static_cast<uint32_t>(info.size());
  bytes += "LIST";
  bytes.append(reinterpret_cast<const char*>(&listSize), 4);
  bytes += info;
  // The RIFF size at offset 4 excludes the 8 bytes of "RIFF" and the size field. It is rewritten
  // after the append so that a reader reaches the new chunk.
  const uint32_t riffSize = static_cast<uint32_t>(bytes.size() - 8);
  bytes.replace(4, 4, reinterpret_cast<const char*>(&riffSize), 4);
  std::ofstream(Path("info.wav"), std::ios::binary) << bytes;
  const TAudioTags tags = ReadAudioTags(Path("info.wav"));
  EXPECT_EQ(tags, (TAudioTags{"Title", "Artist", "Album", "", "", "", "A comment"}));
}

// Damaged, cut and foreign files read as empty tags, without a crash (the suite runs under
// the address and undefined-behaviour sanitizers too).
TEST_F(AudioTagsFiles, DamagedFilesReadAsEmptyTags) {
  // Three sound files with a title, whose bytes are cut short below and which are read whole at
  // the end for contrast.
  Run("lame --quiet --add-id3v2 --tt Title s.wav tagged.mp3 && "
      "flac -s -T TITLE=Title -o tagged.flac s.wav && oggenc -Q -t Title -o tagged.ogg s.wav");
  auto bytesOf = [&](const char* name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // An ID3v2 header that claims more bytes than the file has, with a frame cut short.
  const std::string id3Cut = std::string("ID3\x03\x00\x00\x7f\x7f\x7f\x7f", 10) + "TIT2" +
                             std::string("\x00\x10\x00\x00\x00\x00", 6) + "Ti";
  struct TCase {
    const char* name;
    const char* file;
    std::string bytes;
  };
  const TCase cases[] = {
      {"an ID3v2 tag cut short", "cut.mp3", id3Cut},
      {"a FLAC file cut in its comments", "cut.flac", bytesOf("tagged.flac").substr(0, 60)},
      {"an Ogg file cut in its first page", "cut.ogg", bytesOf("tagged.ogg").substr(0, 40)},
      {"text named .flac", "text.flac", "fLaC and then nothing of the kind"},
      {"text named .opus", "text.opus", "OggS but not an Ogg page"},
      {"text named .wav", "text.wav", "RIFF\xff\xff\xff\xffWAVEjunk"},
      {"an empty file", "empty.mp3", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is truncated and rewritten with exactly the case's bytes, which may be none at all.
    std::ofstream(Path(c.file), std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_TRUE(ReadAudioTags(Path(c.file)).Empty());
  }
  // A path that does not exist reads as empty tags too.
  EXPECT_TRUE(ReadAudioTags(Path("missing.flac")).Empty());
  // The folder path itself reads as empty tags as well.
  EXPECT_TRUE(ReadAudioTags(folder).Empty()) << "a folder";
  // The whole files, for contrast: the cut ones lost their tags to the cut alone.
  EXPECT_EQ(ReadAudioTags(Path("tagged.flac")).title, "Title");
  EXPECT_EQ(ReadAudioTags(Path("tagged.ogg")).title, "Title");
  EXPECT_EQ(ReadAudioTags(Path("tagged.mp3")).title, "Title");
}

}  // namespace
}  // namespace melvaro::audio
