/*
 * Turns the UTF-8 texts of a TCdText into the 18-byte packs of CD-Text block 0, and reads such
 * packs back. To encode, each text goes through ToCdTextBytes to ISO 8859-1. The strings of one
 * kind (disc first, then each track, each ended by a zero byte) are joined into one byte stream
 * and cut into 12-byte pieces. Each piece gets a header and a CdTextCrc, and three size packs
 * follow. To decode, each pack's CRC is checked and the 12-byte pieces of each kind are gathered
 * in pack order, then split at zero bytes, counting tracks up from the first pack's track. Field
 * reads and FieldOf writes the string of a kind and track number (0 for the disc).
 */
#include "audiocd/cd_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/text_encoding.h"

namespace melvaro::audiocd {

namespace {

// ASCII forms of characters ISO 8859-1 lacks.
constexpr std::pair<char16_t, std::string_view> kAsciiForms[] = {
    {u'\u0102', "A"},  {u'\u0103', "a"},   {u'\u0104', "A"},    {u'\u0105', "a"},
    {u'\u0106', "C"},  {u'\u0107', "c"},   {u'\u010C', "C"},    {u'\u010D', "c"},
    {u'\u010E', "D"},  {u'\u010F', "d"},   {u'\u0110', "D"},    {u'\u0111', "d"},
    {u'\u0118', "E"},  {u'\u0119', "e"},   {u'\u011A', "E"},    {u'\u011B', "e"},
    {u'\u011E', "G"},  {u'\u011F', "g"},   {u'\u0130', "I"},    {u'\u0131', "i"},
    {u'\u0139', "L"},  {u'\u013A', "l"},   {u'\u013D', "L"},    {u'\u013E', "l"},
    {u'\u0141', "L"},  {u'\u0142', "l"},   {u'\u0143', "N"},    {u'\u0144', "n"},
    {u'\u0147', "N"},  {u'\u0148', "n"},   {u'\u0150', "O"},    {u'\u0151', "o"},
    {u'\u0152', "OE"}, {u'\u0153', "oe"},  {u'\u0154', "R"},    {u'\u0155', "r"},
    {u'\u0158', "R"},  {u'\u0159', "r"},   {u'\u015A', "S"},    {u'\u015B', "s"},
    {u'\u015E', "S"},  {u'\u015F', "s"},   {u'\u0160', "S"},    {u'\u0161', "s"},
    {u'\u0162', "T"},  {u'\u0163', "t"},   {u'\u0164', "T"},    {u'\u0165', "t"},
    {u'\u016E', "U"},  {u'\u016F', "u"},   {u'\u0170', "U"},    {u'\u0171', "u"},
    {u'\u0178', "Y"},  {u'\u0179', "Z"},   {u'\u017A', "z"},    {u'\u017B', "Z"},
    {u'\u017C', "z"},  {u'\u017D', "Z"},   {u'\u017E', "z"},    {u'\u0218', "S"},
    {u'\u0219', "s"},  {u'\u021A', "T"},   {u'\u021B', "t"},    {u'\u2002', " "},
    {u'\u2003', " "},  {u'\u2009', " "},   {u'\u2010', "-"},    {u'\u2011', "-"},
    {u'\u2012', "-"},  {u'\u2013', "-"},   {u'\u2014', "-"},    {u'\u2018', "'"},
    {u'\u2019', "'"},  {u'\u201A', "'"},   {u'\u201C', "\""},   {u'\u201D', "\""},
    {u'\u201E', "\""}, {u'\u2022', "*"},   {u'\u2026', "..."},  {u'\u2032', "'"},
    {u'\u2033', "\""}, {u'\u20AC', "EUR"}, {u'\u2122', "(TM)"}, {u'\u2212', "-"},
    {u'\uFB01', "fi"}, {u'\uFB02', "fl"},
};

// Written for a character that neither passes as ISO 8859-1 nor has an entry in kAsciiForms.
constexpr char kReplacement = '?';

// Kinds of text pack, in the order they are written (MMC-3 annex J).
constexpr uint8_t kTitle = 0x80;
constexpr uint8_t kPerformer = 0x81;
constexpr uint8_t kSongwriter = 0x82;
constexpr uint8_t kComposer = 0x83;
constexpr uint8_t kMessage = 0x85;
constexpr uint8_t kSizeInfo = 0x8F;
// Only these five kinds carry text here; EncodeCdText walks them in this order, and DecodeCdText
// keeps the same kinds and passes over 0x84.
constexpr uint8_t kTextKinds[] = {kTitle, kPerformer, kSongwriter, kComposer, kMessage};

constexpr uint8_t kCharsetLatin1 = 0x00;
constexpr uint8_t kCharsetAscii = 0x01;
constexpr uint8_t kLanguageEnglish = 0x09;

// A track's text of `kind`; null for a kind tracks do not have.
template <class Track>
auto TrackField(Track& t, uint8_t kind) -> decltype(&t.title) {
  switch (kind) {
    case kTitle:
      return &t.title;
    case kPerformer:
      return &t.performer;
    case kSongwriter:
      return &t.songwriter;
    case kComposer:
      return &t.composer;
    case kMessage:
      return &t.message;
    default:
      return nullptr;
  }
}

// For reading: never null, so callers can call empty() directly. Only the disc's title and
// performer exist. Other kinds of the disc, and tracks past the end of `tracks`, read as an empty
// string, which the encoder still writes as a lone zero byte.
const std::string* Field(const TCdText& text, uint8_t kind, int track) {
  static const std::string none;
  if (track == 0)
    return kind == kTitle ? &text.title : kind == kPerformer ? &text.performer : &none;
  if (static_cast<size_t>(track) > text.tracks.size()) return &none;
  const std::string* field = TrackField(text.tracks[track - 1], kind);
  return field ? field : &none;
}

// For writing: null where there is no such field (a disc kind other than title and performer, or a
// track outside 1 to 99). A track beyond the current list grows `tracks` to it: track 5 on an
// empty list makes five tracks.
std::string* FieldOf(TCdText& text, uint8_t kind, int track) {
  if (track == 0)
    return kind == kTitle ? &text.title : kind == kPerformer ? &text.performer : nullptr;
  if (track < 0 || track > 99) return nullptr;
  if (static_cast<size_t>(track) > text.tracks.size()) text.tracks.resize(track);
  return TrackField(text.tracks[track - 1], kind);
}

// Each byte is the ISO 8859-1 character of the same code point, so bytes from 0x80 on become two
// UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

// Tracks that exist but hold only empty strings count as empty, so a list of blank tracks writes
// no packs.
bool TCdText::Empty() const {
  if (!title.empty() || !performer.empty()) return false;
  return std::all_of(tracks.begin(), tracks.end(), [](const TCdTextTrack& t) {
    return t.title.empty() && t.performer.empty() && t.songwriter.empty() && t.composer.empty() &&
           t.message.empty();
  });
}

std::string ToCdTextBytes(const std::string& utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    // Printable ASCII and the printable upper half of ISO 8859-1 stand for themselves. Control
    // characters (below 0x20, and 0x7F to 0x9F) go on to the lookup, find no entry and become the
    // replacement.
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    const auto* form = std::find_if(std::begin(kAsciiForms), std::end(kAsciiForms),
                                    [c](const auto& entry) { return entry.first == c; });
    // One character can become several bytes here; U+2026 gives three dots.
    if (form != std::end(kAsciiForms)) {
      out += form->second;
      continue;
    }
    // A character beyond the basic plane is one replacement, not two.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000)
      ++i;
    out += kReplacement;
  }
  return out;
}

std::string CdTextPreview(const std::string& utf8) {
  return Latin1ToUtf8(ToCdTextBytes(utf8));
}

uint16_t CdTextCrc(const uint8_t* pack16) {
  uint16_t crc = 0;
  // Each byte enters the top of the register, then eight shifts follow, each XORing in 0x1021 when
  // the bit shifted out was set.
  for (int i = 0; i < 16; ++i) {
    crc ^= static_cast<uint16_t>(pack16[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(~crc);
}

bool EncodeCdText(const TCdText& text, int trackCount, std::vector<uint8_t>& packs,
                  std::string& error) {
  // Cleared first, so every false return and the empty-text return leave `packs` empty.
  packs.clear();
  if (trackCount < 1 || trackCount > 99) {
    error = "CD-Text needs 1 to 99 tracks";
    return false;
  }
  if (text.tracks.size() > static_cast<size_t>(trackCount)) {
    error = "CD-Text for " + std::to_string(text.tracks.size()) + " tracks on a disc of " +
            std::to_string(trackCount);
    return false;
  }
  // Empty text succeeds with no packs at all, not even size packs.
  if (text.Empty()) return true;

  std::array<uint8_t, 16> counts{};  // packs of each kind 80h to 8Fh
  // Numbers every pack of the block in the order written, size packs included, starting at 0.
  uint8_t sequence = 0;
  size_t total = 0;
  std::vector<uint8_t> out;
  bool ascii = true;
  auto addPack = [&](uint8_t kind, uint8_t track, uint8_t position, const uint8_t* text12) {
    uint8_t p[kCdTextPackBytes] = {};
    p[0] = kind;
    p[1] = track;
    p[2] = sequence++;
    p[3] = static_cast<uint8_t>(std::min<int>(position, 15));  // block 0, single byte
    std::memcpy(p + 4, text12, 12);
    const uint16_t crc = CdTextCrc(p);
    p[16] = static_cast<uint8_t>(crc >> 8);
    p[17] = static_cast<uint8_t>(crc);
    out.insert(out.end(), p, p + kCdTextPackBytes);
    ++counts[kind - 0x80];
    ++total;
  };

  for (uint8_t kind : kTextKinds) {
    bool any = false;
    // A kind is left out only when the disc's and every track's string is empty. One non-empty
    // string makes the kind write a string, possibly empty, for the disc and for every track.
    for (int t = 0; t <= trackCount && !any; ++t) any = !Field(text, kind, t)->empty();
    if (!any) continue;
    // The strings of the disc and every track, each ended by a zero byte; each byte
    // remembers whose string it belongs to and how many came before it there.
    struct TByte {
      uint8_t value;
      uint8_t track;
      uint8_t position;
    };
    std::vector<TByte> stream;
    std::string previous;
    for (int t = 0; t <= trackCount; ++t) {
      std::string bytes = ToCdTextBytes(*Field(text, kind, t));
      // The size packs declare ASCII only when no byte of any written kind reaches 0x80.
      for (unsigned char c : bytes) ascii = ascii && c < 0x80;
      // From track 2 on, a non-empty text equal to the previous track's bytes is written as a
      // single TAB. `previous` keeps the real bytes, so three equal tracks give the text and then
      // two TABs. Track 1 is never compared with the disc.
      const std::string written = t >= 2 && !bytes.empty() && bytes == previous ? "\t" : bytes;
      previous = bytes;
      // The loop runs one past the end to push the terminating zero. Each byte is tagged with its
      // track and its index in the string, capped at 15.
      for (size_t i = 0; i <= written.size(); ++i)
        stream.push_back({i < written.size() ? static_cast<uint8_t>(written[i]) : uint8_t{0},
                          static_cast<uint8_t>(t), static_cast<uint8_t>(std::min<size_t>(i, 15))});
    }
    // Each pack takes the track and position of its first byte. A disc title "Hello" and track 1
    // "World!!" make 6 + 8 = 14 bytes. Pack 0 starts at the disc's byte 0 (track 0, position 0).
    // Pack 1 starts at stream byte 12, which is track 1's byte 6 (track 1, position 6), and its
    // last ten bytes stay zero.
    for (size_t at = 0; at < stream.size(); at += 12) {
      uint8_t chunk[12] = {};
      for (size_t i = 0; i < 12 && at + i < stream.size(); ++i) chunk[i] = stream[at + i].value;
      // Three places are kept for the size packs. With 253 text packs written, the next one fails,
      // so a block never exceeds 256 packs.
      if (total + 3 >= kCdTextMaxPacks) {
        error = "the CD-Text is too long: a disc holds at most " +
                std::to_string(kCdTextMaxPacks - 3) + " text packs";
        packs.clear();
        return false;
      }
      addPack(kind, stream[at].track, stream[at].position, chunk);
    }
  }

  // Size information: three packs of 12 bytes (MMC-3 annex J.3).
  counts[kSizeInfo - 0x80] = 3;
  // Three 12-byte payloads, one per size pack; DecodeCdText reads byte 0 (charset) and byte 2
  // (last track) back from the first one.
  uint8_t info[36] = {};
  info[0] = ascii ? kCharsetAscii : kCharsetLatin1;
  info[1] = 1;
  info[2] = static_cast<uint8_t>(trackCount);
  info[3] = 0;  // no copyright flags
  // Copied before the size packs are added, so the count for 8Fh is the 3 set above.
  for (int i = 0; i < 16; ++i) info[4 + i] = counts[i];
  // Text packs take sequence numbers 0 to total − 1 and the size packs the next three. The last is
  // therefore total + 2: with 5 text packs, 7.
  info[20] = static_cast<uint8_t>(total + 2);  // last sequence number of block 0
  info[28] = kLanguageEnglish;
  // Each size pack carries its index 0 to 2 in the track byte; DecodeCdText looks for index 0.
  for (uint8_t i = 0; i < 3; ++i) addPack(kSizeInfo, i, 0, info + 12 * i);
  // Moved only on success, so a length failure part-way leaves `packs` empty.
  packs = std::move(out);
  return true;
}

bool DecodeCdText(const uint8_t* packs, size_t length, TCdText& text, std::string& error) {
  // Reset first, so a false return leaves an empty text.
  text = TCdText{};
  if (length % kCdTextPackBytes) {
    error = "CD-Text of " + std::to_string(length) + " bytes is not a whole number of packs";
    return false;
  }
  // The text bytes of each kind, in the order of the packs, with the track of the
  // first string of the kind.
  std::array<std::string, 6> streams;
  // Indexed by kind minus 0x80; slot 4 (kind 0x84) never fills.
  std::array<int, 6> firstTrack{};
  std::array<bool, 6> seen{};
  // Without a size pack it stays 0, so empty strings add no tracks.
  int lastTrack = 0;  // from the size information, when there is one
  for (size_t at = 0; at < length; at += kCdTextPackBytes) {
    const uint8_t* p = packs + at;
    // Any CRC mismatch fails the whole read, not just that pack.
    if (CdTextCrc(p) != (p[16] << 8 | p[17])) {
      error = "CD-Text pack " + std::to_string(at / kCdTextPackBytes) + " has a wrong CRC";
      return false;
    }
    // Bits 4 to 6 of byte 3 give the block number.
    if ((p[3] >> 4 & 0x07) != 0) continue;  // another language block
    // Only the first size pack is read, at pack bytes 4 and 6 (info bytes 0 and 2 as EncodeCdText
    // writes them). A last track above 99 is taken as 99.
    if (p[0] == kSizeInfo && p[1] == 0) {
      if (p[4] != kCharsetLatin1 && p[4] != kCharsetAscii) {
        error = "the CD-Text is not in ISO 8859-1 or ASCII";
        return false;
      }
      lastTrack = std::min<int>(p[6], 99);
    }
    // Size packs, kinds outside 0x80 to 0x85, and 0x84 carry no text kept here.
    if (p[0] < kTitle || p[0] > kMessage || p[0] == 0x84) continue;
    // Bit 7 of byte 3 is the double-byte flag; it is refused only in packs of kept kinds.
    if (p[3] & 0x80) {
      error = "the CD-Text holds double-byte text";
      return false;
    }
    const size_t k = p[0] - kTitle;
    if (!seen[k]) {
      seen[k] = true;
      // Only the first pack's track byte is used, with bit 7 masked off; after it, tracks are
      // counted by zero bytes.
      firstTrack[k] = p[1] & 0x7F;
    }
    streams[k].append(reinterpret_cast<const char*>(p + 4), 12);
  }
  for (size_t k = 0; k < streams.size(); ++k) {
    if (!seen[k]) continue;
    const auto kind = static_cast<uint8_t>(kTitle + k);
    int track = firstTrack[k];
    std::string previous;
    size_t start = 0;
    const std::string& s = streams[k];
    // Stream "X\0Y\0\t\0\0" from track 0 with last track 2 gives disc "X", track 1 "Y" and track 2
    // "Y"; the last zero falls on track 3 and is dropped as padding.
    while (start < s.size()) {
      const size_t end = s.find('\0', start);
      if (end == std::string::npos) break;  // the padding after the last string
      std::string value = s.substr(start, end - start);
      if (value == "\t") value = previous;
      previous = value;
      // The zero bytes that pad a kind's last pack are no tracks' texts.
      if (!value.empty() || track <= lastTrack)
        if (std::string* field = FieldOf(text, kind, track)) *field = Latin1ToUtf8(value);
      start = end + 1;
      // Counting stops after track 99 even when bytes remain.
      if (++track > 99) break;
    }
  }
  // Tracks up to the size pack's last track exist even when all their texts are empty.
  if (static_cast<size_t>(lastTrack) > text.tracks.size()) text.tracks.resize(lastTrack);
  return true;
}

}  // namespace melvaro::audiocd
