// CD-Text: the disc's and the tracks' texts, the 18-byte packs that carry them in the
// lead-in's R-W sub-channel (MMC-3 annex J, MMC-5 annex), and the way back from packs to
// texts for a disc that is read.
//
// One block (block 0, English) with single-byte text in ISO 8859-1. Texts are UTF-8 here;
// a character ISO 8859-1 cannot hold is written as its usual ASCII form where it has one
// (typographic quotes and dashes, the euro sign, letters of other Latin alphabets) and
// as "?" otherwise, so that a reader sees that something was there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace melvaro::audiocd {

inline constexpr size_t kCdTextPackBytes = 18;
// A block numbers its packs with one byte: at most 256, the three size packs included.
inline constexpr size_t kCdTextMaxPacks = 256;

struct TCdTextTrack {
  std::string title;
  std::string performer;
  std::string songwriter;
  std::string composer;
  std::string message;
};

struct TCdText {
  std::string title;      // of the disc
  std::string performer;  // of the disc
  std::vector<TCdTextTrack> tracks;

  // No text at all: nothing to write.
  bool Empty() const;
};

// The text as the disc will carry it: each character ISO 8859-1 cannot hold replaced by
// its ASCII form or "?", given back in UTF-8 (for a preview). Invalid UTF-8 sequences
// and control characters become "?" too.
std::string CdTextPreview(const std::string& utf8);
// The same text as the bytes written (ISO 8859-1).
std::string ToCdTextBytes(const std::string& utf8);

// CRC of a pack (bytes 0 to 15): CRC-16 with polynomial x^16 + x^12 + x^5 + 1, start 0,
// inverted; stored big-endian in bytes 16 and 17.
uint16_t CdTextCrc(const uint8_t* pack16);

// The packs for a disc of `trackCount` tracks: the text packs of each kind that has a
// text (title, performer, songwriter, composer, message; disc first, then tracks 1 to
// `trackCount`; a text equal to the previous track's written as TAB), then the three
// size packs, every pack with its CRC. Empty when the text is empty. False with `error`
// set when `text` has more tracks than `trackCount` or the packs would not fit a block.
bool EncodeCdText(const TCdText& text, int trackCount, std::vector<uint8_t>& packs,
                  std::string& error);

// Reads packs back (block 0; the size packs, other blocks and unknown kinds are passed
// over). False with `error` set when the length is not a whole number of packs, a pack's
// CRC is wrong, or block 0 is not single-byte text.
bool DecodeCdText(const uint8_t* packs, size_t length, TCdText& text, std::string& error);

}  // namespace melvaro::audiocd
