// A session written at once: where the tracks lie (gapless or with pauses), the cue
// sheet's bytes, the four-second rule, and the stream of music the drive is given.
#include "audiocd/session_layout.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "audiocd/cue_sheet.h"
#include "audiocd/session_stream.h"
#include "wav_files.h"

namespace melvaro::audiocd {
namespace {

// Three files whose lengths are not whole sectors (588 frames).
const std::vector<uint64_t> kFrames = {44100 * 5 + 123, 44100 * 4 + 587, 44100 * 6 + 1};

TEST(SessionLayout, GaplessAndWithPauses) {
  struct TCase {
    uint32_t pause;
    std::vector<TCueTrack> tracks;
    int32_t leadOut;
  };
  // Gapless: track 2 begins in the sector of its first sample (220 623 / 588 = 375.2),
  // track 3 likewise (397 610 / 588 = 676.2); the end is 662 211 frames, 1 126.2 sectors.
  // With pauses: every file to a whole sector (376, 301, 451), each pause before it.
  const TCase cases[] = {
      {0, {{-150, 0}, {375, 375}, {676, 676}}, 1127},
      {150, {{-150, 0}, {376, 526}, {827, 977}}, 1428},
      {75, {{-150, 0}, {376, 451}, {752, 827}}, 1278},
  };
  for (const TCase& c : cases) {
    const TSessionLayout layout = PlanSessionAtOnce(kFrames, c.pause);
    ASSERT_EQ(layout.tracks.size(), c.tracks.size()) << c.pause;
    for (size_t i = 0; i < c.tracks.size(); ++i) {
      EXPECT_EQ(layout.tracks[i].index0, c.tracks[i].index0) << c.pause << " track " << i + 1;
      EXPECT_EQ(layout.tracks[i].index1, c.tracks[i].index1) << c.pause << " track " << i + 1;
    }
    EXPECT_EQ(layout.leadOut, c.leadOut) << c.pause;
  }
}

TEST(SessionLayout, TracksShorterThanFourSecondsAreNamed) {
  struct TCase {
    std::vector<uint64_t> frames;
    uint32_t pause;
    std::string problem;  // a part of the sentence; empty: none
  };
  const TCase cases[] = {
      {{300 * 588, 300 * 588}, 0, ""},
      {{300 * 588 - 1, 300 * 588}, 150, ""},  // completed to 300 sectors before the pause
      {{300 * 588 - 1, 300 * 588 + 1}, 0, "track 1 lasts 3.99 seconds"},  // gapless: 299, 301
      {{300 * 588, 299 * 588}, 0, "track 2 lasts 3.99 seconds"},
      {{400 * 588, 10 * 588, 400 * 588}, 150, "track 2 lasts 0.13 seconds"},
  };
  for (const TCase& c : cases) {
    const std::string problem = ShortTrackProblem(PlanSessionAtOnce(c.frames, c.pause));
    if (c.problem.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST(CueSheet, EntriesOfAnAudioSession) {
  using TBytes = std::vector<uint8_t>;
  struct TCase {
    uint32_t pause;
    bool cdText;
    TBytes sheet;
  };
  const TCase cases[] = {
      {0, false, {0x01, 0x00, 0x00, 0x01, 0, 0, 0,  0,     // lead-in, CD-DA
                  0x01, 0x01, 0x00, 0x00, 0, 0, 0,  0,     // track 1 index 0 at 00:00:00
                  0x01, 0x01, 0x01, 0x00, 0, 0, 2,  0,     // track 1 index 1 at 00:02:00
                  0x01, 0x02, 0x01, 0x00, 0, 0, 7,  0,     // track 2 at block 375: 00:07:00
                  0x01, 0x03, 0x01, 0x00, 0, 0, 11, 1,     // track 3 at block 676: 00:11:01
                  0x01, 0xAA, 0x01, 0x01, 0, 0, 17, 2}},   // lead-out at block 1127: 00:17:02
      {150, true, {0x01, 0x00, 0x00, 0x41, 0, 0, 0,  0,    // lead-in with CD-Text
                   0x01, 0x01, 0x00, 0x00, 0, 0, 0,  0,    //
                   0x01, 0x01, 0x01, 0x00, 0, 0, 2,  0,    //
                   0x01, 0x02, 0x00, 0x00, 0, 0, 7,  1,    // track 2 index 0 at block 376
                   0x01, 0x02, 0x01, 0x00, 0, 0, 9,  1,    // index 1 at block 526
                   0x01, 0x03, 0x00, 0x00, 0, 0, 13, 2,    // track 3 index 0 at block 827
                   0x01, 0x03, 0x01, 0x00, 0, 0, 15, 2,    // index 1 at block 977
                   0x01, 0xAA, 0x01, 0x01, 0, 0, 21, 3}},  // lead-out at block 1428
  };
  for (const TCase& c : cases)
    EXPECT_EQ(BuildCueSheet(PlanSessionAtOnce(kFrames, c.pause), c.cdText), c.sheet) << c.pause;

  uint8_t m, s, f;
  BlockToMsf(449849, m, s, f);
  EXPECT_EQ((std::array<int, 3>{m, s, f}), (std::array<int, 3>{99, 59, 74}));
}

class SessionStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/melvaro-stream-XXXXXX";
    folder = mkdtemp(pattern);
    for (size_t i = 0; i < kFrames.size(); ++i) {
      // A pattern of its own in every file, so that a misplaced sample shows.
      std::vector<uint8_t> pcm(kFrames[i] * 4);
      for (size_t b = 0; b < pcm.size(); ++b) pcm[b] = static_cast<uint8_t>(b * 7 + i * 50 + 1);
      paths.push_back(folder + "/" + std::to_string(i) + ".wav");
      test::WriteFile(paths.back(), test::WaveBytes({}, pcm));
      music.push_back(pcm);
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // The whole stream, read in pieces of `step` sectors.
  std::vector<uint8_t> ReadAll(uint32_t pause, uint32_t step) {
    TSessionStream stream(paths, kFrames, pause);
    std::vector<uint8_t> out, piece(step * kCdSectorBytes);
    std::string error;
    for (;;) {
      const int got = stream.Read(piece.data(), step, error);
      EXPECT_GE(got, 0) << error;
      if (got <= 0) break;
      out.insert(out.end(), piece.begin(), piece.begin() + got * kCdSectorBytes);
    }
    return out;
  }
  std::string folder;
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> music;
};

TEST_F(SessionStreamTest, GaplessStreamIsTheJoinedFilesPaddedAtTheEndOnly) {
  std::vector<uint8_t> joined;
  for (const auto& m : music) joined.insert(joined.end(), m.begin(), m.end());
  const size_t sectors = PlanSessionAtOnce(kFrames, 0).ProgramSectors();
  joined.resize(sectors * kCdSectorBytes, 0);
  for (uint32_t step : {1u, 7u, 150u}) EXPECT_TRUE(ReadAll(0, step) == joined) << step;
}

TEST_F(SessionStreamTest, PausesFollowEachFileCompletedToASector) {
  const uint32_t pause = 150;
  const TSessionLayout layout = PlanSessionAtOnce(kFrames, pause);
  std::vector<uint8_t> expected(layout.ProgramSectors() * size_t{kCdSectorBytes}, 0);
  for (size_t i = 0; i < music.size(); ++i)
    std::copy(music[i].begin(), music[i].end(),
              expected.begin() + layout.tracks[i].index1 * size_t{kCdSectorBytes});
  EXPECT_TRUE(ReadAll(pause, 26) == expected);
}

TEST_F(SessionStreamTest, AFileThatIsGoneIsNamed) {
  std::filesystem::remove(paths[1]);
  TSessionStream stream(paths, kFrames, 0);
  std::vector<uint8_t> piece(600 * kCdSectorBytes);
  std::string error;
  EXPECT_EQ(stream.Read(piece.data(), 600, error), -1);
  EXPECT_EQ(stream.FailedPath(), paths[1]);
  EXPECT_TRUE(stream.FailedOnOpen());
}

}  // namespace
}  // namespace melvaro::audiocd
