// The cue sheet that SEND CUE SHEET gives a drive before a session is written at once
// (MMC-3 6.2.12 and annex, MMC-5 6.33): 8-byte entries of CTL/ADR, track number, index,
// data form, SCMS and the absolute time (minute, second, frame; block -150 is 00:00:00).
//
// An audio session: the lead-in (with the flag for CD-Text in its R-W sub-channel),
// index 0 and 1 of every track (index 0 only where the track has a pause), the lead-out.
#pragma once

#include <cstdint>
#include <vector>

#include "audiocd/session_layout.h"

namespace melvaro::audiocd {

inline constexpr uint8_t kCueLeadOut = 0xAA;
// Data forms: CD-DA main data; the lead-in's CD-DA with CD-Text packs in R-W.
inline constexpr uint8_t kFormAudio = 0x00;
inline constexpr uint8_t kFormLeadInAudio = 0x01;
inline constexpr uint8_t kFormCdText = 0x40;

std::vector<uint8_t> BuildCueSheet(const TSessionLayout& layout, bool cdText);

// Minute, second and frame of a block (block -150 is 00:00:00).
void BlockToMsf(int32_t block, uint8_t& m, uint8_t& s, uint8_t& f);

}  // namespace melvaro::audiocd
