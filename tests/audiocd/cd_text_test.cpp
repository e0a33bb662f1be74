// CD-Text: the characters a disc can carry, the packs with their CRC, the TAB repeat and
// the size information, and reading packs back.
#include "audiocd/cd_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace melvaro::audiocd {
namespace {

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string Text(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::vector<uint8_t> Encode(const TCdText& text, int tracks) {
  std::vector<uint8_t> packs;
  std::string error;
  EXPECT_TRUE(EncodeCdText(text, tracks, packs, error)) << error;
  EXPECT_EQ(packs.size() % kCdTextPackBytes, 0u);
  return packs;
}

TEST(CdTextCharacters, IsoLatin1AsciiFormsAndVisibleReplacements) {
  struct TCase {
    const char* utf8;
    std::string bytes;  // as written
  };
  const TCase cases[] = {
      {"Plain ASCII 123", "Plain ASCII 123"},
      {"Caf\u00e9 \u00c5ngstr\u00f6m \u00bd", "Caf\xE9 \xC5ngstr\xF6m \xBD"},
      {"\u201cQuoted\u201d \u2018single\u2019", "\"Quoted\" 'single'"},
      {"A \u2013 B \u2014 C\u2026", "A - B - C..."},
      {"\u20ac5 \u2122", "EUR5 (TM)"},
      {"\u0141\u00f3d\u017a \u0160koda \u0152uvre",
       "L\xF3"
       "dz Skoda OEuvre"},
      {"snow \u2603 man", "snow ? man"},
      {"\xF0\x9F\x98\x80!", "?!"},           // beyond the basic plane: one replacement
      {"bad \xFF byte", "bad ? byte"},       // not UTF-8
      {"tab\there\nline", "tab?here?line"},  // control characters
      {"\u00a0nbsp", "\xA0nbsp"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ToCdTextBytes(c.utf8), c.bytes) << c.utf8;
    // The preview is the same text back in UTF-8.
    std::string back;
    for (unsigned char b : c.bytes) {
      if (b < 0x80) {
        back += static_cast<char>(b);
      } else {
        back += static_cast<char>(0xC0 | (b >> 6));
        back += static_cast<char>(0x80 | (b & 0x3F));
      }
    }
    EXPECT_EQ(CdTextPreview(c.utf8), back) << c.utf8;
  }
}

TEST(CdTextPacks, CrcIsTheInvertedCcittCrcOfTheFirst16Bytes) {
  // Values of Python's binascii.crc_hqx(bytes, 0) ^ 0xFFFF.
  struct TCase {
    const char* hex;
    uint16_t crc;
  };
  const TCase cases[] = {{"80000000416e20416c62756d0053686f", 0x7000},
                         {"8f000500010103000400000000000000", 0x6DCE},
                         {"00000000000000000000000000000000", 0xFFFF}};
  for (const TCase& c : cases) EXPECT_EQ(CdTextCrc(Bytes(c.hex).data()), c.crc) << c.hex;
}

TEST(CdTextPacks, TextPacksSizePacksAndTabRepeat) {
  TCdText text;
  text.title = "An Album";
  text.performer = "Band";
  text.tracks = {{"Short", "Band", "", "", ""}, {"A title of some length", "Band", "", "", ""}};
  const std::vector<uint8_t> packs = Encode(text, 2);
  ASSERT_GE(packs.size(), 3 * kCdTextPackBytes);
  const size_t count = packs.size() / kCdTextPackBytes;

  std::string titles, performers;
  std::vector<int> kinds;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &packs[i * kCdTextPackBytes];
    EXPECT_EQ(p[2], i) << "sequence numbers count from 0";
    EXPECT_EQ(p[3] & 0xF0, 0) << "block 0, single-byte characters";
    EXPECT_EQ(CdTextCrc(p), p[16] << 8 | p[17]) << "pack " << i;
    kinds.push_back(p[0]);
    if (p[0] == 0x80) titles += Text(p + 4, 12);
    if (p[0] == 0x81) performers += Text(p + 4, 12);
  }
  // Each string ends with a zero byte; the last pack of a kind is padded with zeros.
  EXPECT_EQ(titles, std::string("An Album\0Short\0A title of some length\0", 38) +
                        std::string(48 - 38, '\0'));
  // Track 2's performer equals track 1's: written as TAB.
  EXPECT_EQ(performers, std::string("Band\0Band\0\t\0", 12));
  // Titles, then performers, then the three size packs.
  const std::vector<int> expected = {0x80, 0x80, 0x80, 0x80, 0x81, 0x8F, 0x8F, 0x8F};
  EXPECT_EQ(kinds, expected);

  // Track numbers and character positions of the title packs: the track whose string
  // the pack's first byte belongs to, and how many characters of it came before.
  const int trackOf[] = {0, 1, 2, 2};
  const int positionOf[] = {0, 3, 9, 15};  // "Sho" before "rt"; "A title o"; 21, at most 15
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(packs[i * 18 + 1], trackOf[i]) << "title pack " << i;
    EXPECT_EQ(packs[i * 18 + 3], positionOf[i]) << "title pack " << i;
  }

  // Size information: character code, tracks 1 to 2, packs per kind, last sequence
  // number of block 0, language of block 0.
  std::vector<uint8_t> info;
  for (size_t i = count - 3; i < count; ++i) {
    EXPECT_EQ(packs[i * 18 + 1], i - (count - 3)) << "size packs are numbered 0 to 2";
    info.insert(info.end(), &packs[i * 18 + 4], &packs[i * 18 + 16]);
  }
  EXPECT_EQ(info[0], 0x01) << "ASCII text";
  EXPECT_EQ(info[1], 1);
  EXPECT_EQ(info[2], 2);
  EXPECT_EQ(info[4 + 0], 4) << "title packs";
  EXPECT_EQ(info[4 + 1], 1) << "performer packs";
  EXPECT_EQ(info[4 + 2], 0);
  EXPECT_EQ(info[4 + 15], 3) << "size packs";
  EXPECT_EQ(info[20], count - 1);
  EXPECT_EQ(info[28], 0x09) << "English";
}

TEST(CdTextPacks, CharacterCodeFollowsTheText) {
  TCdText ascii, latin;
  ascii.title = "Plain";
  latin.title = "Caf\u00e9";
  for (const auto& [text, code] : {std::pair{ascii, 0x01}, std::pair{latin, 0x00}}) {
    const std::vector<uint8_t> packs = Encode(text, 1);
    const size_t sizePack = packs.size() / 18 - 3;
    EXPECT_EQ(packs[sizePack * 18 + 4], code) << text.title;
  }
}

TEST(CdTextPacks, RefusalsAndNothingToWrite) {
  std::vector<uint8_t> packs{1, 2, 3};
  std::string error;
  EXPECT_TRUE(EncodeCdText(TCdText{}, 3, packs, error));
  EXPECT_TRUE(packs.empty()) << "no text, no packs";

  TCdText tooMany;
  tooMany.tracks.resize(3);
  tooMany.tracks[2].title = "x";
  EXPECT_FALSE(EncodeCdText(tooMany, 2, packs, error));
  EXPECT_NE(error.find("3 tracks"), std::string::npos) << error;

  TCdText tooLong;
  tooLong.tracks.resize(99);
  // 99 different messages of 40 characters (equal ones would be one TAB each).
  for (size_t i = 0; i < tooLong.tracks.size(); ++i)
    tooLong.tracks[i].message = std::string(38, 'm') + std::to_string(10 + i);
  EXPECT_FALSE(EncodeCdText(tooLong, 99, packs, error));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
  EXPECT_TRUE(packs.empty());
}

TEST(CdTextDecoding, RoundTripGivesWhatTheDiscCarries) {
  TCdText text;
  text.title = "\u201cLive\u201d at the Caf\u00e9";
  text.performer = "The \u2603 Band";
  text.tracks = {{"One", "Singer", "Writer", "Composer", "A message"},
                 {"Two", "Singer", "", "Composer", ""},
                 {"Three", "Other", "", "", "Last \u20ac"}};
  const std::vector<uint8_t> packs = Encode(text, 3);
  TCdText back;
  std::string error;
  ASSERT_TRUE(DecodeCdText(packs.data(), packs.size(), back, error)) << error;
  EXPECT_EQ(back.title, CdTextPreview(text.title));
  EXPECT_EQ(back.performer, CdTextPreview(text.performer));
  ASSERT_EQ(back.tracks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const TCdTextTrack& a = text.tracks[i];
    const TCdTextTrack& b = back.tracks[i];
    EXPECT_EQ(b.title, CdTextPreview(a.title)) << i;
    EXPECT_EQ(b.performer, CdTextPreview(a.performer)) << i;
    EXPECT_EQ(b.songwriter, CdTextPreview(a.songwriter)) << i;
    EXPECT_EQ(b.composer, CdTextPreview(a.composer)) << i;
    EXPECT_EQ(b.message, CdTextPreview(a.message)) << i;
  }
}

TEST(CdTextDecoding, RefusesDamagedPacks) {
  TCdText text;
  text.title = "Album";
  std::vector<uint8_t> packs = Encode(text, 1);
  TCdText back;
  std::string error;
  EXPECT_FALSE(DecodeCdText(packs.data(), packs.size() - 1, back, error));
  EXPECT_NE(error.find("whole number of packs"), std::string::npos) << error;
  packs[5] ^= 0x20;
  EXPECT_FALSE(DecodeCdText(packs.data(), packs.size(), back, error));
  EXPECT_NE(error.find("wrong CRC"), std::string::npos) << error;
}

}  // namespace
}  // namespace melvaro::audiocd
