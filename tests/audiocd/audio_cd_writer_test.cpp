// Audio CDs written on the virtual recorder through the plug-in: what the disc holds,
// the events in their order on the main thread, test writes, cancelling, drive and
// file failures.
#include "audiocd/audio_cd_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "audio_cd_writer_fixture.h"
#include "audiocd/audio_cd_errors.h"

namespace melvaro::audiocd {
namespace {

using test::TVrecFolderEnvironment;
using test::TWaveSpec;
using test::WaveBytes;

// Tracks shorter than four seconds, which drives refuse to close, are completed with
// silence to 300 sectors; no CLOSE TRACK is sent: the flush after each track ends it.
TEST_F(AudioCdWriterTest, ThreeTracksHoldTheirMusicAfterTwoSecondPauses) {
  Load(vrec::TMediumKind::CdR, kStrictDrive);  // refuses CLOSE TRACK on CD
  Select(kStrictDrive);
  // 3 × 588 + 10 frames fill 4 sectors and need 296 of padding. The mono file's 0.1 s becomes 8
  // sectors, padded by 292. The 8-bit file's 900 frames take 2 sectors, padded by 298.
  const std::string cd = Put("cd.wav", {}, test::CdTones(3 * 588 + 10));
  const std::string mono = Put("mono.wav", {1, 1, 48000, 16}, test::MonoTone(4800, 48000, 500));
  const std::string bytes = Put("eight.wav", {1, 2, 44100, 8}, std::vector<uint8_t>(2 * 900, 0x90));
  // Inserting at 0, then 1, then 0 orders the queue as cd, mono, eight-bit. An index past the
  // count, which would leave a gap, is refused.
  ASSERT_TRUE(writer->AddAudioTrack(mono, 0));
  ASSERT_TRUE(writer->AddAudioTrack(bytes, 1));
  ASSERT_TRUE(writer->AddAudioTrack(cd, 0)) << "inserted before the others";
  EXPECT_FALSE(writer->AddAudioTrack(cd, 5)) << "beyond the end of the queue";
  EXPECT_NE(writer->LastTrackError().find("gap"), std::string::npos);
  ASSERT_EQ(writer->TrackCount(), 3);
  // Three 300-sector tracks plus a 150-sector pause before each track after the first: 900 + 300 =
  // 1200.
  EXPECT_EQ(writer->TotalSectors(), 3 * kMinTrackSectors + 2 * kTrackPause);
  Burn();

  // Each track's padding is announced before its caching. Caching counts only the file's own
  // sectors, while writing counts the padded 300.
  const std::vector<std::string> expected = {
      "preparing",     "padded 1 296",  "caching 1 4", "write 1 300",
      "close track 1", "padded 2 292",  "caching 2 8", "write 2 300",
      "close track 2", "padded 3 298",  "caching 3 2", "write 3 300",
      "close track 3", "close session", "close disc",  "complete"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(writer->TrackCount(), 0) << "cleared by the completion handler";
  // The last caching status is track 3's 2 sectors; the last write status is its 300.
  EXPECT_EQ(cached, 2);
  EXPECT_EQ(lastWritten, 300);

  const vrec::TMedium disc = Disc(kStrictDrive);
  EXPECT_TRUE(disc.complete);
  ASSERT_EQ(disc.sessions.size(), 1u);
  ASSERT_EQ(disc.sessions[0].tracks.size(), 3u);
  const auto& t = disc.sessions[0].tracks;
  EXPECT_EQ(t[0].IndexOne(), 0u);
  // Track 2's index 1 is 300 + 150 = 450; track 3's is 2 × 300 + 2 × 150 = 900.
  EXPECT_EQ(t[1].IndexOne(), kMinTrackSectors + kTrackPause);
  EXPECT_EQ(t[2].IndexOne(), 2 * kMinTrackSectors + 2 * kTrackPause);
  for (const auto& track : t) {
    EXPECT_TRUE(track.audio);
    EXPECT_TRUE(track.closed);
  }
  EXPECT_EQ(Music(1, kStrictDrive), CdTrackOf(cd));
  EXPECT_EQ(Music(2, kStrictDrive), CdTrackOf(mono));
  EXPECT_EQ(Music(3, kStrictDrive), CdTrackOf(bytes));
  const auto first = test::CdTones(3 * 588 + 10);
  const auto music = Music(1, kStrictDrive);
  // CdTrackOf goes through the reader, so this line alone checks the written sectors against the
  // tones the file was made of.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), music.begin())) << "the samples of the file";
}

TEST_F(AudioCdWriterTest, AnOpenDiscTakesAnotherSessionAndATestWriteRecordsNothing) {
  Load(vrec::TMediumKind::CdRw, kCdDrive);
  const std::string cd = Put("cd.wav", {}, test::CdTones(588 * 305));
  // A test write raises no close-session or close-disc event and leaves no session.
  writer->TestWrite = true;
  ASSERT_TRUE(writer->AddAudioTrack(cd, 0));
  Burn();
  EXPECT_EQ(events, (std::vector<std::string>{"preparing", "caching 1 305", "write 1 305",
                                              "close track 1", "complete"}));
  EXPECT_TRUE(Disc().sessions.empty()) << "a test write records nothing";

  events.clear();
  writer->TestWrite = false;
  writer->CloseDisc = false;
  // The completion handler emptied the queue, so the track is added again.
  ASSERT_TRUE(writer->AddAudioTrack(cd, 0));
  Burn();
  EXPECT_EQ(events.back(), "complete");
  EXPECT_EQ(std::count(events.begin(), events.end(), "close disc"), 0);
  vrec::TMedium disc = Disc();
  EXPECT_FALSE(disc.complete);
  ASSERT_EQ(disc.sessions.size(), 1u);
  EXPECT_TRUE(disc.sessions[0].closed);
  // 305 sectors already exceed the 300-sector minimum, so the track holds exactly the file's
  // music.
  EXPECT_EQ(Music(1), CdAudioOf(cd));
}

TEST_F(AudioCdWriterTest, CancellingStopsTheBurnAndKeepsWhatWasWritten) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  const std::string cd = Put("cd.wav", {}, test::CdTones(588 * 600));
  ASSERT_TRUE(writer->AddAudioTrack(cd, 0));
  ASSERT_TRUE(writer->AddAudioTrack(cd, 1));
  // The status handler cancels at the first status of 200 or more sectors, so a few sectors past
  // 200 may still be written.
  cancelAt = 200;
  Burn();
  EXPECT_EQ(events,
            (std::vector<std::string>{"preparing", "caching 1 600", "write 1 600", "cancelled"}));
  // The completion handler, where the queue is cleared, is not called after a cancel.
  EXPECT_EQ(writer->TrackCount(), 2) << "the queue stays";
  const vrec::TMedium disc = Disc();
  ASSERT_EQ(disc.sessions.size(), 1u);
  EXPECT_FALSE(disc.sessions[0].closed);
  ASSERT_EQ(disc.sessions[0].tracks.size(), 1u);
  EXPECT_TRUE(disc.sessions[0].tracks[0].closed);
  EXPECT_GE(disc.sessions[0].tracks[0].recorded, 200u);
  EXPECT_LT(disc.sessions[0].tracks[0].recorded, 600u);
}

TEST_F(AudioCdWriterTest, DriveAndFileFailuresEndInAWriteErrorAndCancelled) {
  const std::string cd = Put("cd.wav", {}, test::CdTones(588 * 300));
  struct TCase {
    const char* name;
    vrec::TMediumKind kind;
    int drive;
    const char* faults;
    std::vector<std::string> tail;
  };
  const TCase cases[] = {
      {"a write error",
       vrec::TMediumKind::CdR,
       kCdDrive,
       "write-error-at=30",
       {"write 1 300", "write error 3 1005", "cancelled"}},
      {"a drive that goes away",
       vrec::TMediumKind::CdR,
       kCdDrive,
       "gone-at=20",
       {"write 1 300", "write error 3 1003", "cancelled"}},
      {"refused write parameters",
       vrec::TMediumKind::CdR,
       kCdDrive,
       "refuse-write-parameters",
       {"preparing", "write error 3 1025", "cancelled"}},
      {"a failed session close",
       vrec::TMediumKind::CdR,
       kCdDrive,
       "close-error=2",
       {"close session", "close disc", "write error 3 1042", "cancelled"}},
      {"a DVD",
       vrec::TMediumKind::DvdR,
       kDvdDrive,
       "",
       {"preparing", "write error 3 1030", "cancelled"}},
  };
  // Each case reloads its medium and faults and clears the queue a failed job leaves. Only the
  // closing events are compared. Faults are cleared afterwards so none carries into the next case.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.kind, c.drive);
    SetFaults(c.faults, c.drive);
    events.clear();
    writer->ClearTracks();
    ASSERT_TRUE(writer->AddAudioTrack(cd, 0));
    Burn();
    ASSERT_GE(events.size(), c.tail.size());
    EXPECT_EQ(
        std::vector<std::string>(events.end() - static_cast<long>(c.tail.size()), events.end()),
        c.tail);
    EXPECT_EQ(std::count(events.begin(), events.end(), "complete"), 0);
    SetFaults("clear", c.drive);
  }

  // A file removed after it was queued.
  Load(vrec::TMediumKind::CdR, kCdDrive);
  events.clear();
  writer->ClearTracks();
  const std::string gone = Put("gone.wav", {}, test::CdTones(588));
  ASSERT_TRUE(writer->AddAudioTrack(gone, 0));
  // The file opened when it was queued, so the job fails only when it reopens the file.
  std::filesystem::remove(gone);
  Burn();
  EXPECT_EQ(events, (std::vector<std::string>{"preparing", "file error 0 " + gone,
                                              "write error 2 0", "cancelled"}));
  EXPECT_TRUE(Disc().sessions.empty()) << "nothing was written";
}

TEST_F(AudioCdWriterTest, ADiscTooSmallForTheTracksIsNotWritten) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  // A sparse file of 90 minutes of audio: more than the disc's 80.
  const std::string big = files + "/big.wav";
  auto header = WaveBytes({}, test::CdTones(588));
  // 90 × 60 × 75 × 2352 = 952,560,000 bytes, 405,000 sectors, which still fits in 32 bits.
  const uint32_t dataBytes = 90u * 60 * 75 * kCdSectorBytes;
  // The data chunk's size field is the 4 bytes just before the single sector of samples. It is
  // overwritten, the samples are cut off, and resize_file then extends the file with zeros to the
  // stated size.
  std::memcpy(&header[header.size() - 2352 - 4], &dataBytes, 4);
  header.resize(header.size() - 2352);
  test::WriteFile(big, header);
  std::filesystem::resize_file(big, header.size() + dataBytes);
  ASSERT_TRUE(writer->AddAudioTrack(big, 0));
  Burn();
  // The size is refused after preparing and before any track write begins.
  EXPECT_EQ(events, (std::vector<std::string>{"preparing", "write error 3 1021", "cancelled"}));
  EXPECT_TRUE(Disc().sessions.empty());
}

TEST_F(AudioCdWriterTest, NothingStartsWithoutTracksOrDrive) {
  EXPECT_FALSE(writer->StartWriting()) << "no tracks";
  const std::string cd = Put("cd.wav", {}, test::CdTones(588));
  ASSERT_TRUE(writer->AddAudioTrack(cd, 0));
  device->SelectDevice("");
  EXPECT_FALSE(writer->StartWriting()) << "no drive";
  EXPECT_TRUE(events.empty());
  // A missing file is refused when queued, with an error mentioning that it cannot be opened.
  EXPECT_FALSE(writer->AddAudioTrack(files + "/none.wav", 1));
  EXPECT_NE(writer->LastTrackError().find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace melvaro::audiocd
