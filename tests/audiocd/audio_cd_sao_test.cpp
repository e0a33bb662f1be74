// Audio CDs written as one session at once on the virtual recorder through the plug-in:
// the gapless stream sample for sample, pauses and index points, CD-Text read back with
// READ TOC format 5, the drives and discs that get track-at-once instead, and the
// refusals that leave the disc blank.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio_cd_writer_fixture.h"
#include "audiocd/audio_cd_errors.h"

namespace melvaro::audiocd {
namespace {

// Three files whose lengths are not whole sectors, each with tones of its own.
struct TSources {
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> music;
};

class SessionAtOnceTest : public AudioCdWriterTest {
 protected:
  // Queues one WAV file for each entry of `frames`, always at the queue's end. Each file gets
  // tones of its own, so a shifted or swapped sample would not match. Session-at-once is turned on
  // only after queuing; the music returned is each file's samples before any padding.
  TSources Sources(const std::vector<uint32_t>& frames) {
    TSources s;
    for (size_t i = 0; i < frames.size(); ++i) {
      s.music.push_back(test::CdTones(frames[i], 300 + 110 * i, 500 + 70 * i));
      s.paths.push_back(Put("src" + std::to_string(i) + ".wav", {}, s.music.back()));
      EXPECT_TRUE(writer->AddAudioTrack(s.paths.back(), writer->TrackCount()))
          << writer->LastTrackError();
    }
    writer->SessionAtOnce = true;
    return s;
  }
  // The disc's music from track 1's index 1 to the lead-out.
  std::vector<uint8_t> AllMusic(int drive = kCdDrive) {
    std::vector<uint8_t> all;
    vrec::TDriveStore store(TVrecFolderEnvironment::folder, drive);
    std::string error;
    EXPECT_TRUE(store.Refresh(&error)) << error;
    // The condition declaration ends the loop at the first number with no track. Each track is
    // read from its start, pregap included, for all its recorded sectors.
    for (int n = 1; const auto ref = store.Medium()->Track(n); ++n) {
      std::vector<uint8_t> blocks(size_t{ref->track->recorded} * kCdSectorBytes);
      EXPECT_TRUE(store.ReadAudio(ref->track->start, ref->track->recorded, blocks.data(), &error));
      all.insert(all.end(), blocks.begin(), blocks.end());
    }
    return all;
  }
  std::string note;
};

// Remainders of 123, 587 and 1 frames past whole 588-frame sectors put every file boundary inside
// a sector. On their own, the files need 376, 301 and 451 sectors.
const std::vector<uint32_t> kOddFrames = {44100 * 5 + 123, 44100 * 4 + 587, 44100 * 6 + 1};

TEST_F(SessionAtOnceTest, GaplessTracksAreTheJoinedFilesSampleForSample) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  const TSources s = Sources(kOddFrames);
  writer->PauseSectors = 0;
  // Joined first, 220623 + 176987 + 264601 = 662211 frames make 1126 whole sectors and 123 frames
  // more, so 1127 sectors. That is one fewer than the 1128 the files take one by one.
  EXPECT_EQ(writer->TotalSectors(), 1127u);
  Burn();
  // Each write count runs to the next track's start: 375, then 676 − 375 = 301, then 1127 − 676 =
  // 451.
  const std::vector<std::string> expected = {
      "preparing",   "write 1 375",   "close track 1", "write 2 301", "close track 2",
      "write 3 451", "close track 3", "close session", "close disc",  "complete"};
  EXPECT_EQ(events, expected);

  const vrec::TMedium disc = Disc();
  EXPECT_TRUE(disc.complete);
  ASSERT_EQ(disc.sessions.size(), 1u);
  EXPECT_TRUE(disc.sessions[0].atOnce);
  // Track 1 keeps a 150-sector pause before it, two seconds at 75 sectors a second, even with
  // PauseSectors at 0.
  EXPECT_EQ(disc.sessions[0].firstPause, 150u);
  ASSERT_EQ(disc.sessions[0].tracks.size(), 3u);
  // Each track begins in the sector of its file's first sample.
  const uint32_t starts[] = {0, 375, 676};
  // File 2's first sample is frame 220623, in sector 375 (375 × 588 = 220500). File 3's is frame
  // 397610, in sector 676.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(disc.sessions[0].tracks[i].IndexOne(), starts[i]) << i;
    EXPECT_EQ(disc.sessions[0].tracks[i].pregap, 0u) << i;
  }
  // The recorded stream is the files one after the other, only the end completed with
  // silence.
  std::vector<uint8_t> joined;
  for (const auto& m : s.music) joined.insert(joined.end(), m.begin(), m.end());
  const std::vector<uint8_t> recorded = AllMusic();
  // Only the last sector is completed with silence: 1127 × 588 − 662211 = 465 frames.
  ASSERT_EQ(recorded.size(), size_t{1127} * kCdSectorBytes);
  EXPECT_TRUE(std::equal(joined.begin(), joined.end(), recorded.begin()));
  EXPECT_TRUE(std::all_of(recorded.begin() + joined.size(), recorded.end(),
                          [](uint8_t b) { return b == 0; }));
}

TEST_F(SessionAtOnceTest, PausesIndexPointsAndCdTextReadBack) {
  Load(vrec::TMediumKind::CdRw, kCdDrive);
  const TSources s = Sources(kOddFrames);
  // Here each file fills whole sectors of its own, 376, 301 and 451. Tracks 2 and 3 each get 75
  // sectors, one second, of pause.
  writer->PauseSectors = 75;
  writer->CloseDisc = false;
  // Read back, the curly quotes come out straight and the snowman as '?', while é is kept.
  writer->CdText.title = "Caf\u00e9 \u201cLive\u201d";
  writer->CdText.performer = "The Band";
  writer->CdText.tracks = {{"One", "The Band", "", "", ""},
                           {"Two \u2603", "The Band", "Writer", "", ""},
                           {"Three", "Guest", "", "Composer", "Thanks"}};
  Burn();
  ASSERT_EQ(events.back(), "complete");
  EXPECT_EQ(std::count(events.begin(), events.end(), "close disc"), 0);

  const vrec::TMedium disc = Disc();
  EXPECT_FALSE(disc.complete) << "multisession: the disc stays open";
  const auto& t = disc.sessions.at(0).tracks;
  ASSERT_EQ(t.size(), 3u);
  // Track 2 starts after track 1's 376 sectors and its music starts 75 later, at 451. Track 3
  // starts 301 sectors after that, at 752, with its music at 827.
  const uint32_t index0[] = {0, 376, 752}, index1[] = {0, 451, 827};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t[i].start, index0[i]) << i;
    EXPECT_EQ(t[i].IndexOne(), index1[i]) << i;
  }
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t> music = Music(static_cast<int>(i + 1));
    ASSERT_GE(music.size(), s.music[i].size());
    EXPECT_TRUE(std::equal(s.music[i].begin(), s.music[i].end(), music.begin())) << i;
  }

  std::vector<uint8_t> answer;
  ASSERT_TRUE(device->ReadCdText(answer)) << device->LastErrorText();
  ASSERT_GT(answer.size(), 4u);
  // The READ TOC answer opens with a two-byte big-endian length counting every byte after itself.
  // Two more header bytes come before the CD-Text packs.
  EXPECT_EQ(size_t{answer[0]} << 8 | answer[1], answer.size() - 2);
  TCdText back;
  std::string error;
  ASSERT_TRUE(DecodeCdText(answer.data() + 4, answer.size() - 4, back, error)) << error;
  EXPECT_EQ(back.title, "Caf\u00e9 \"Live\"");
  EXPECT_EQ(back.performer, "The Band");
  ASSERT_EQ(back.tracks.size(), 3u);
  EXPECT_EQ(back.tracks[1].title, "Two ?");
  EXPECT_EQ(back.tracks[1].performer, "The Band");
  EXPECT_EQ(back.tracks[1].songwriter, "Writer");
  EXPECT_EQ(back.tracks[2].performer, "Guest");
  EXPECT_EQ(back.tracks[2].composer, "Composer");
  EXPECT_EQ(back.tracks[2].message, "Thanks");
}

TEST_F(SessionAtOnceTest, DrivesAndDiscsThatNeedTrackAtOnce) {
  struct TCase {
    const char* what;
    int drive;
    bool cdText;
    bool written;     // a session on the disc first
    std::string why;  // the note; empty: written at once
  };
  const TCase cases[] = {
      {"a drive without session-at-once", kTaoOnlyDrive, false, false,
       "writing track-at-once: the drive does not write a session at once"},
      {"a drive without CD-Text", kNoCdTextDrive, true, false,
       "writing track-at-once: the drive does not write CD-Text"},
      {"a drive without CD-Text, none asked", kNoCdTextDrive, false, false, ""},
      {"a disc with a session", kCdDrive, false, true,
       "writing track-at-once: the disc already holds a session"},
  };
  // Each case loads a fresh disc, but the writer lives on, so its tracks, CD-Text and CloseDisc
  // are reset at the loop's end.
  for (const TCase& c : cases) {
    Load(vrec::TMediumKind::CdR, c.drive);
    if (c.written) {
      writer->CloseDisc = false;
      ASSERT_TRUE(writer->AddAudioTrack(Put("first.wav", {}, test::CdTones(588 * 300)), 0));
      Burn();
    }
    events.clear();
    note.clear();
    writer->OnWriteModeNote = [this](TAudioCdWriter*, const std::string& text) { note = text; };
    // 7 frames past 300 sectors makes the first track cross a sector boundary; both tracks still
    // reach the 4-second minimum.
    Sources({588 * 300 + 7, 588 * 300});
    writer->PauseSectors = 0;
    if (c.cdText) writer->CdText.title = "Album";
    Burn();
    EXPECT_EQ(events.back(), "complete") << c.what;
    EXPECT_EQ(note, c.why) << c.what;
    const vrec::TMedium disc = Disc(c.drive);
    ASSERT_FALSE(disc.sessions.empty()) << c.what;
    // An empty note means the session was written at once, and only then does track 2 have no
    // pregap.
    EXPECT_EQ(disc.sessions.back().atOnce, c.why.empty()) << c.what;
    // Track-at-once puts its two-second pause between the tracks.
    const auto& tracks = disc.sessions.back().tracks;
    ASSERT_EQ(tracks.size(), 2u) << c.what;
    EXPECT_EQ(tracks[1].pregap, c.why.empty() ? 0u : kTrackPause) << c.what;
    writer->ClearTracks();
    writer->CdText = {};
    writer->CloseDisc = true;
  }
}

TEST_F(SessionAtOnceTest, RefusedBeforeAnythingIsWritten) {
  struct TCase {
    const char* what;
    std::vector<uint32_t> frames;
    uint32_t pause;
    size_t messages;  // tracks with a long message of CD-Text
    std::string error;
  };
  // 44100 × 3 frames is 3.00 seconds. 588 × 299 frames is 299 sectors, or 3.99 seconds, one sector
  // under the 300-sector minimum. 825 sectors of pause is 11 seconds.
  const TCase cases[] = {
      {"a short track",
       {588 * 400, 44100 * 3, 588 * 400},
       150,
       0,
       "track 2 lasts 3.00 seconds; a disc written at once takes tracks of 4 seconds or more"},
      {"a short last track", {588 * 400, 588 * 299}, 0, 0, "track 2 lasts 3.99 seconds"},
      {"a pause of 11 seconds", {588 * 400}, 825, 0, "at most 10 seconds"},
      {"CD-Text past a block", {588 * 300, 588 * 300, 588 * 300}, 0, 3, "too long"},
  };
  for (const TCase& c : cases) {
    Load(vrec::TMediumKind::CdR, kCdDrive);
    events.clear();
    Sources(c.frames);
    writer->PauseSectors = c.pause;
    for (size_t i = 0; i < c.messages; ++i)
      writer->CdText.tracks.push_back({"", "", "", "", std::string(1200, 'a' + i)});
    EXPECT_FALSE(writer->StartWriting()) << c.what;
    EXPECT_NE(writer->LastStartError().find(c.error), std::string::npos)
        << c.what << ": " << writer->LastStartError();
    EXPECT_TRUE(events.empty()) << c.what;
    EXPECT_TRUE(Disc().sessions.empty()) << c.what;
    writer->ClearTracks();
    writer->CdText = {};
  }
}

TEST_F(SessionAtOnceTest, ACueSheetTheDriveRefusesFailsTheJobAndLeavesTheDiscBlank) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  SetFaults("refuse-cue-sheet", kCdDrive);
  Sources(kOddFrames);
  // The drive's words, as the handler of the error sees them.
  std::string words;
  // The fixture's handler is kept and called afterwards, so the event log is unchanged. The
  // drive's words are taken first, while they still describe the failing command.
  const auto noted = writer->OnWriteError;
  writer->OnWriteError = [&](TAudioCdWriter* w, int e, int d) {
    words = device->LastErrorText();
    noted(w, e, d);
  };
  Burn();
  ASSERT_GE(events.size(), 2u);
  // deParameterValue is the code the error tests give to sense key 0x05 with ASC 0x26.
  EXPECT_EQ(events[events.size() - 2], "write error 3 " + std::to_string(deParameterValue));
  EXPECT_EQ(events.back(), "cancelled");
  EXPECT_NE(words.find("INVALID FIELD IN PARAMETER LIST"), std::string::npos) << words;
  EXPECT_TRUE(Disc().sessions.empty());
  EXPECT_EQ(Disc().DiscStatus(), 0);
}

TEST_F(SessionAtOnceTest, ATestWriteRecordsNothing) {
  Load(vrec::TMediumKind::CdRw, kCdDrive);
  Sources(kOddFrames);
  writer->TestWrite = true;
  writer->CdText.title = "Album";
  Burn();
  EXPECT_EQ(events.back(), "complete");
  EXPECT_TRUE(Disc().sessions.empty());
  EXPECT_TRUE(Disc().cdText.empty());
}

}  // namespace
}  // namespace melvaro::audiocd
