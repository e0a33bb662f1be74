/*
 * Builds the cue sheet of an audio session written at once. There is one 8-byte entry for the
 * lead-in, for index 0 (only where a track has a pause) and index 1 of each track, and for the
 * lead-out, each with its block given as minute, second and frame.
 */
#include "audiocd/cue_sheet.h"

namespace melvaro::audiocd {

namespace {

constexpr uint8_t kAudioPosition = 0x01;  // CTL 0: two-channel audio, copy prohibited; ADR 1

void Add(std::vector<uint8_t>& sheet, uint8_t track, uint8_t index, uint8_t form, int32_t block) {
  uint8_t m, s, f;
  BlockToMsf(block, m, s, f);
  const uint8_t entry[8] = {kAudioPosition, track, index, form, 0, m, s, f};
  sheet.insert(sheet.end(), entry, entry + 8);
}

}  // namespace

void BlockToMsf(int32_t block, uint8_t& m, uint8_t& s, uint8_t& f) {
  // Block −150 is frame 0, so block 0 is 00:02:00 and block 4350 is 01:00:00; a minute holds 4500
  // frames.
  const int64_t frames = int64_t{block} + 150;
  m = static_cast<uint8_t>(frames / 4500);
  s = static_cast<uint8_t>(frames / 75 % 60);
  f = static_cast<uint8_t>(frames % 75);
}

std::vector<uint8_t> BuildCueSheet(const TSessionLayout& layout, bool cdText) {
  std::vector<uint8_t> sheet;
  const uint8_t leadIn = kFormLeadInAudio | (cdText ? kFormCdText : 0);
  Add(sheet, 0, 0, leadIn, -150);
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const TCueTrack& t = layout.tracks[i];
    const auto number = static_cast<uint8_t>(i + 1);
    // PlanSessionAtOnce always sets track 1's index 0 to −150, so track 1 gets an index 0 entry at
    // 00:00:00.
    if (t.index0 < t.index1) Add(sheet, number, 0, kFormAudio, t.index0);
    Add(sheet, number, 1, kFormAudio, t.index1);
  }
  Add(sheet, kCueLeadOut, 1, kFormLeadInAudio, layout.leadOut);
  return sheet;
}

}  // namespace melvaro::audiocd
