// Fuzz target: the CD-Text decoder on arbitrary packs (their CRCs made right, so that the
// decoder gets past them), and the text conversion and encoder on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audiocd/cd_text.h"

using namespace melvaro::audiocd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> packs(data, data + size);
  for (size_t at = 0; at + kCdTextPackBytes <= packs.size(); at += kCdTextPackBytes) {
    const uint16_t crc = CdTextCrc(&packs[at]);
    packs[at + 16] = static_cast<uint8_t>(crc >> 8);
    packs[at + 17] = static_cast<uint8_t>(crc);
  }
  TCdText text;
  std::string error;
  DecodeCdText(packs.data(), packs.size(), text, error);

  const std::string raw(reinterpret_cast<const char*>(data), size);
  CdTextPreview(raw);
  TCdText made;
  made.title = raw.substr(0, size / 2);
  made.tracks.push_back({raw.substr(size / 2), "", "", "", raw.substr(0, size / 3)});
  std::vector<uint8_t> encoded;
  if (EncodeCdText(made, 2, encoded, error)) {
    TCdText back;
    if (!DecodeCdText(encoded.data(), encoded.size(), back, error)) __builtin_trap();
    if (back.title != CdTextPreview(made.title)) __builtin_trap();
  }
  return 0;
}
