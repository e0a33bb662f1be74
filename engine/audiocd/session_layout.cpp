/*
 * Places tracks in sectors from their lengths in sample frames; Length and ShortTrackProblem then
 * measure each track in that layout.
 */
#include "audiocd/session_layout.h"

#include <cstdio>

#include "audiocd/wav_source.h"

namespace melvaro::audiocd {

namespace {

uint64_t SectorsOf(uint64_t frames) {
  // Rounded up: a file one frame longer than a whole number of sectors takes one more sector.
  return (frames + kCdFramesPerSector - 1) / kCdFramesPerSector;
}

}  // namespace

uint32_t TSessionLayout::Length(size_t i) const {
  // A track ends where the next one's pause begins, so a pause counts towards no track's length.
  const int32_t end = i + 1 < tracks.size() ? tracks[i + 1].index0 : leadOut;
  return static_cast<uint32_t>(end - tracks[i].index1);
}

TSessionLayout PlanSessionAtOnce(const std::vector<uint64_t>& frames, uint32_t pauseSectors) {
  TSessionLayout layout;
  if (frames.empty()) return layout;
  if (pauseSectors == 0) {
    uint64_t at = 0;  // frames before the file
    for (uint64_t f : frames) {
      // Rounded down to the sector holding the file's first sample, so consecutive tracks may
      // share a sector.
      const auto sector = static_cast<int32_t>(at / kCdFramesPerSector);
      layout.tracks.push_back({sector, sector});
      at += f;
    }
    layout.leadOut = static_cast<int32_t>(SectorsOf(at));
  } else {
    int64_t cursor = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      TCueTrack t;
      t.index0 = static_cast<int32_t>(cursor);
      // With a pause of 150 and files of 1000 and 2000 sectors: track 1 at 0, track 2's index 0 at
      // 1000 and index 1 at 1150, lead-out 3150.
      if (i) cursor += pauseSectors;
      t.index1 = static_cast<int32_t>(cursor);
      layout.tracks.push_back(t);
      cursor += static_cast<int64_t>(SectorsOf(frames[i]));
    }
    layout.leadOut = static_cast<int32_t>(cursor);
  }
  // Track 1's pause lies before block 0, outside the sectors counted by the loop.
  layout.tracks.front().index0 = -static_cast<int32_t>(kFirstTrackPause);
  return layout;
}

std::string ShortTrackProblem(const TSessionLayout& layout) {
  constexpr uint32_t kShortest = 300;  // four seconds
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const uint32_t length = layout.Length(i);
    if (length >= kShortest) continue;
    char text[160];
    std::snprintf(text, sizeof text,
                  "track %zu lasts %.2f seconds; a disc written at once takes tracks of 4 "
                  "seconds or more",
                  i + 1, length / 75.0);
    return text;
  }
  return {};
}

}  // namespace melvaro::audiocd
