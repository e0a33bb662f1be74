// Where the tracks of an audio session written at once lie: the index points of each
// track and the lead-out, in logical block addresses (track 1's index 1 is block 0).
//
// With a pause of 0 between tracks the files are one uninterrupted stream of samples:
// a file that does not fill its last sector is followed at once by the next file's
// samples, and the next track begins at the sector that holds that file's first sample.
// With a pause, each file is completed with silence to a whole sector and the pause
// (index 0 to index 1) comes before the next track. Only the end of the last track is
// completed with silence then. Track 1 always has the 150-sector pause before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace melvaro::audiocd {

// Two seconds, before track 1 (Red Book); the longest pause between tracks is ten.
inline constexpr uint32_t kFirstTrackPause = 150;
inline constexpr uint32_t kMaxPauseSectors = 750;

struct TCueTrack {
  int32_t index0 = 0;  // start of the pause; equal to index1 without a pause
  int32_t index1 = 0;  // start of the music
};

struct TSessionLayout {
  std::vector<TCueTrack> tracks;
  int32_t leadOut = 0;
  // Sectors of track `i` from its index 1 to the next track's index 0 or the lead-out.
  uint32_t Length(size_t i) const;
  // Sectors written from block 0 to the lead-out.
  uint32_t ProgramSectors() const { return static_cast<uint32_t>(leadOut); }
};

// The layout of files of `frames` sample frames each (44.1 kHz stereo), with
// `pauseSectors` of silence before every track after the first.
TSessionLayout PlanSessionAtOnce(const std::vector<uint64_t>& frames, uint32_t pauseSectors);

// Empty when every track lasts four seconds or more (drives refuse shorter ones in a
// session written at once); otherwise a sentence naming the first short track.
std::string ShortTrackProblem(const TSessionLayout& layout);

}  // namespace melvaro::audiocd
