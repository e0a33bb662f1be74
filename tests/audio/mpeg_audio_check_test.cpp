// Whether a file holds MPEG audio: frames made byte by byte around every way a header
// can fail, an ID3v2 tag skipped, and files that are no audio at all.
#include "audio/mpeg_audio_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace melvaro::audio {
namespace {

using TBytes = std::string;

// One frame: its 4-byte header, then filler up to the frame's length.
TBytes Frame(const TBytes& header, size_t length) {
  TBytes f = header;
  f.resize(length, '\x55');
  return f;
}
// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes.
const TBytes kMp3Header("\xFF\xFB\x90\x00", 4);
const TBytes kMp3 = Frame(kMp3Header, 417);
// MPEG-2 Layer III, 64 kbit/s, 22.05 kHz: 208 bytes.
const TBytes kMpeg2 = Frame(TBytes("\xFF\xF3\x80\x00", 4), 208);
// MPEG-1 Layer II, 192 kbit/s, 48 kHz: 576 bytes.
const TBytes kLayer2 = Frame(TBytes("\xFF\xFD\xA4\x00", 4), 576);
// Headers that never make a frame: free format (bit-rate index 0), bit-rate index 15,
// sample-rate index 3, reserved version, reserved layer, reserved emphasis.
const TBytes kFree = Frame(TBytes("\xFF\xFB\x00\x00", 4), 417);
const TBytes kBadRate = Frame(TBytes("\xFF\xFB\xF0\x00", 4), 417);
const TBytes kBadSampleRate = Frame(TBytes("\xFF\xFB\x9C\x00", 4), 417);
const TBytes kBadVersion = Frame(TBytes("\xFF\xEB\x90\x00", 4), 417);
const TBytes kBadLayer = Frame(TBytes("\xFF\xF9\x90\x00", 4), 417);
const TBytes kBadEmphasis = Frame(TBytes("\xFF\xFB\x90\x02", 4), 417);

TBytes Text(size_t n) {
  TBytes t;
  while (t.size() < n) t += "this is no MPEG audio\n";
  t.resize(n);
  return t;
}
// An ID3v2.3 tag of `body` (sizes as 7-bit bytes); with a footer when asked.
TBytes Id3v2(const TBytes& body, bool footer = false) {
  const size_t n = body.size();
  TBytes tag = "ID3";
  tag += TBytes("\x03\x00", 2);
  tag += static_cast<char>(footer ? 0x10 : 0x00);
  for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((n >> shift) & 0x7F);
  tag += body;
  if (footer) tag += "3DI" + tag.substr(3, 7);
  return tag;
}
TBytes Id3v1() {
  TBytes t = "TAG";
  t.resize(128, ' ');
  return t;
}

TEST(MpegAudioCheck, FramesInBuffersAndFiles) {
  char pattern[] = "/tmp/melvaro-mpeg-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  // A second header 1 byte off where the first frame ends.
  TBytes offByOne = kMp3 + "\x55" + kMp3;
  const struct {
    const char* name;
    TBytes bytes;
    bool holds;
  } cases[] = {
      {"two frames", kMp3 + kMp3, true},
      {"text, then frames", Text(3000) + kMp3 + kMp3 + kMp3, true},
      {"MPEG-2 frames", kMpeg2 + kMpeg2, true},
      {"Layer II frames", kLayer2 + kLayer2, true},
      {"one frame, the whole file", kMp3, true},
      {"one frame, then an ID3v1 tag", kMp3 + Id3v1(), true},
      {"a tag, then frames", Id3v2(Text(5000)) + kMp3 + kMp3, true},
      {"a tag with a footer, then frames", Id3v2(Text(700), true) + kMp3 + kMp3, true},
      {"frames only inside the tag", Id3v2(kMp3 + kMp3 + kMp3) + Text(3000), false},
      {"text", Text(5000), false},
      {"empty", "", false},
      {"a header alone", kMp3Header, false},
      {"one frame, then text", kMp3 + Text(2000), false},
      {"second header off by a byte", offByOne.substr(0, 417 + 1 + 4) + Text(1000), false},
      {"MPEG-1 then MPEG-2", kMp3 + kMpeg2 + Text(1000), false},
      {"Layer III then Layer II", kMp3 + kLayer2 + Text(1000), false},
      {"free format", kFree + kFree + kFree, false},
      {"bit-rate index 15", kBadRate + kBadRate, false},
      {"sample-rate index 3", kBadSampleRate + kBadSampleRate, false},
      {"reserved version", kBadVersion + kBadVersion, false},
      {"reserved layer", kBadLayer + kBadLayer, false},
      {"reserved emphasis", kBadEmphasis + kBadEmphasis, false},
      {"frames past the search range", TBytes(kMpegSearchBytes + 8192, '\0') + kMp3 + kMp3 + kMp3,
       false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + std::to_string(++n) + ".mp3";
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(HoldsMpegAudio(path), c.holds);
    if (c.bytes.size() < kMpegSearchBytes) {
      const bool tagged = c.bytes.rfind("ID3", 0) == 0;
      if (!tagged)
        EXPECT_EQ(
            HoldsMpegAudio(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), true),
            c.holds);
    }
  }
  // Data cut off before the file's end: a lone frame proves nothing.
  EXPECT_FALSE(HoldsMpegAudio(reinterpret_cast<const uint8_t*>(kMp3.data()), kMp3.size(), false));
  EXPECT_TRUE(HoldsMpegAudio(reinterpret_cast<const uint8_t*>((kMp3 + kMp3).data()),
                             2 * kMp3.size(), false));
  EXPECT_FALSE(HoldsMpegAudio(folder + "/missing.mp3"));
  EXPECT_FALSE(HoldsMpegAudio(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace melvaro::audio
