// CLOSE TRACK/SESSION as strict as real recorders: sessions close over closed tracks
// only, CD tracks last four seconds, a track-at-once CD track ends with the flush, DVD+R
// DL finalizes with function 5 and DVD+RW closes act on the background format.
#include <chrono>
#include <functional>
#include <thread>

#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

class Closing : public TVrecTest {
 protected:
  // Parses the keys as text under one [drive] section and returns the first drive. If parsing
  // fails, it returns a default-built TDriveConfig; the EXPECT records the failure without
  // stopping the test.
  TDriveConfig Drive(const std::string& keys) {
    std::string error;
    auto drives = ParseDrivesIni("[drive]\n" + keys, &error);
    EXPECT_TRUE(drives) << error;
    return drives ? drives->front() : TDriveConfig{};
  }
};

// One case: the medium, the calls that leave a track in some state, the close function sent next,
// and its expected answer.
struct TOpenTrackCase {
  const char* name;
  TMediumKind kind;
  // Runs after Make. The lambdas below ignore the answers of their calls.
  std::function<void()> record;
  uint8_t function;
  const char* expected;
};

TEST_F(Closing, SessionsCloseOnlyOverClosedTracks) {
  // Write parameters: DVD-R incremental, DVD+R, CD track-at-once and session-at-once.
  auto dvdMinus = [this] { SetWriteParameters(0, 0xC5, 0x08); };
  auto dvdPlus = [this] { SetWriteParameters(2, 0xC4, 0x08); };
  auto cdTao = [this] { SetWriteParameters(1, 0xC4, 0x08); };
  auto cdSao = [this] { SetWriteParameters(2, 0xC4, 0x08); };
  // The cases capture the setups by reference, and those stay alive for the whole loop; the comma
  // operator runs each case's steps in order. 72/03 is the fixation error for an incomplete track,
  // 72/04 the one for an empty or partly written reserved track. A 64-block reserved track passes
  // only when all 64 blocks are written. A 299-block CD track stays short of 300 (four seconds at
  // 75 blocks a second), and a longer track after it does not help.
  const TOpenTrackCase cases[] = {
      {"open variable track", TMediumKind::DvdR, [&] { dvdMinus(), Write(0, 32); }, 2, "5/72/03"},
      {"finalizing over an open track", TMediumKind::DvdR, [&] { dvdMinus(), Write(0, 32); }, 5,
       "5/72/03"},
      {"empty reserved track", TMediumKind::DvdR, [&] { dvdMinus(), Reserve(64); }, 2, "5/72/04"},
      {"partly written reserved track", TMediumKind::DvdR,
       [&] { dvdMinus(), Reserve(64), Write(0, 32); }, 2, "5/72/04"},
      {"written reserved track", TMediumKind::DvdR, [&] { dvdMinus(), Reserve(64), Write(0, 64); },
       2, "good"},
      {"closed track", TMediumKind::DvdR, [&] { dvdMinus(), Write(0, 32), Close(1, 1); }, 2,
       "good"},
      {"DVD+R open track", TMediumKind::DvdPlusR, [&] { dvdPlus(), Write(0, 32); }, 2, "5/72/03"},
      {"DVD+R finalize over an open track", TMediumKind::DvdPlusR, [&] { dvdPlus(), Write(0, 32); },
       6, "5/72/03"},
      {"DVD+R closed track", TMediumKind::DvdPlusR, [&] { dvdPlus(), Write(0, 32), Close(1, 1); },
       2, "good"},
      {"CD session-at-once open track", TMediumKind::CdR, [&] { cdSao(), Write(0, 300); }, 2,
       "5/72/03"},
      {"CD track-at-once before the flush", TMediumKind::CdR, [&] { cdTao(), Write(0, 300); }, 2,
       "5/72/03"},
      {"CD track-at-once after the flush", TMediumKind::CdR,
       [&] { cdTao(), Write(0, 300), Sync(); }, 2, "good"},
      {"CD track of 299 blocks", TMediumKind::CdR, [&] { cdTao(), Write(0, 299), Sync(); }, 2,
       "5/72/03"},
      {"CD track of 299 blocks and a longer one", TMediumKind::CdR,
       [&] { cdTao(), Write(0, 299), Sync(), Write(299, 400), Sync(); }, 2, "5/72/03"},
  };
  // Each case starts from a fresh medium.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.kind);
    c.record();
    EXPECT_EQ(Answer(Close(c.function)), c.expected);
    if (std::string(c.expected) != "good") {
      EXPECT_NE(DiscInfo().lastSession, 3) << "still open";
    }
  }
}

TEST_F(Closing, CloseTrackOfAShortCdTrackFails) {
  Make(TMediumKind::CdR);
  // Write type 2 (session-at-once). 299 blocks is one block short of four seconds, so the track
  // close is refused until block 299 is written.
  ASSERT_EQ(Answer(SetWriteParameters(2, 0x04, 0x08)), "good");  // session-at-once
  ASSERT_EQ(Answer(Write(0, 299)), "good");
  EXPECT_EQ(Answer(Close(1, 1)), "5/72/03");
  ASSERT_EQ(Answer(Write(299, 1)), "good");
  EXPECT_EQ(Answer(Close(1, 1)), "good");
  EXPECT_EQ(Answer(Close(2)), "good");

  // An audio track's pre-gap does not count.
  Make(TMediumKind::CdR);
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x00, 0x00)), "good");
  // Track 1: 300 audio blocks of 2352 bytes, then closed.
  ASSERT_EQ(Answer(Write(0, 300, 0x01, 2352)), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  // Track 2 starts at 300 and has a 150-block pre-gap, so its music starts at 450. That makes 449
  // blocks after track 1, but only 299 of them belong to the track, one short.
  ASSERT_EQ(Answer(Write(450, 299, 0x02, 2352)), "good") << "after a pre-gap of 150";
  EXPECT_EQ(Answer(Close(1, 2)), "5/72/03") << "449 blocks recorded, 299 of them the track's";
}

TEST_F(Closing, FlushEndsATrackAtOnceCdTrack) {
  Make(TMediumKind::CdR);
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x04, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 300)), "good");
  // Under track-at-once the open track keeps a valid next writable address until the flush.
  EXPECT_TRUE(TrackInfo(1).nwaValid) << "the track grows";
  ASSERT_EQ(Answer(Sync()), "good");
  EXPECT_FALSE(TrackInfo(1).nwaValid) << "ended with its run-out";
  // 0xFF asks for the invisible track: here track 2, starting at 300 right after track 1.
  const TTrackInfo next = TrackInfo(0xFF);
  EXPECT_EQ(next.number, 2);
  EXPECT_EQ(next.start, 300u);
  ASSERT_EQ(Answer(Write(300, 300)), "good") << "the next write starts track 2";
  EXPECT_EQ(TrackInfo(2).start, 300u);
  EXPECT_EQ(DiscInfo().lastTrackLast, 2);

  // Session-at-once and test writes leave the track open.
  Make(TMediumKind::CdR);
  // With write type 2, the flush leaves track 1 open.
  ASSERT_EQ(Answer(SetWriteParameters(2, 0x04, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 300)), "good");
  ASSERT_EQ(Answer(Sync()), "good");
  EXPECT_TRUE(TrackInfo(1).nwaValid);
  Make(TMediumKind::CdR);
  // The fourth argument makes this a test write, and after the flush the disc is still blank.
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x04, 0x08, true)), "good");
  ASSERT_EQ(Answer(Write(0, 300)), "good");
  ASSERT_EQ(Answer(Sync()), "good");
  EXPECT_EQ(DiscInfo().status, 0) << "nothing recorded";
}

TEST_F(Closing, SomeDrivesRefuseCloseTrackOnCd) {
  // With cd-close-track=refuse, cdCloseTrack is false. CLOSE TRACK on a CD then gets 5/2C/00, a
  // command sequence error, and only the flush ends the track.
  const TDriveConfig refusing = Drive("cd-close-track=refuse\n");
  EXPECT_FALSE(refusing.cdCloseTrack);
  Make(TMediumKind::CdR, refusing);
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x04, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 300)), "good");
  EXPECT_EQ(Answer(Close(1, 1)), "5/2C/00");
  ASSERT_EQ(Answer(Sync()), "good");
  EXPECT_EQ(Answer(Close(2)), "good") << "the flush ended the track";
  // The refusing drive still closes tracks on DVD-R.
  Make(TMediumKind::DvdR, refusing);
  ASSERT_EQ(Answer(SetWriteParameters(0, 0xC5, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 32)), "good");
  EXPECT_EQ(Answer(Close(1, 1)), "good") << "DVD media close their tracks";
  // With accept, a 300-block session-at-once CD track closes.
  Make(TMediumKind::CdR, Drive("cd-close-track=accept\n"));
  ASSERT_EQ(Answer(SetWriteParameters(2, 0x04, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 300)), "good");
  EXPECT_EQ(Answer(Close(1, 1)), "good");
}

TEST_F(Closing, CloseFunctionsEachMediumTakes) {
  using K = TMediumKind;
  const struct {
    K kind;
    uint8_t function;
    const char* expected;
  } cases[] = {
      {K::DvdPlusRDl, 6, "5/24/00"}, {K::DvdPlusRDl, 5, "good"}, {K::DvdPlusR, 6, "good"},
      {K::DvdPlusR, 5, "good"},      {K::CdR, 5, "5/24/00"},     {K::CdR, 3, "5/24/00"},
      {K::DvdR, 0, "5/24/00"},       {K::DvdR, 4, "5/24/00"},    {K::DvdR, 7, "5/24/00"},
      {K::DvdRam, 5, "5/24/00"},     {K::DvdRam, 3, "5/24/00"},  {K::DvdRwRo, 2, "good"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << KindInfo(c.kind).name << " function " << int{c.function});
    Make(c.kind);
    // The other non-CD kinds, apart from DVD-RAM and DvdRwRo, first get a closed 32-block track,
    // so an open track cannot be the reason for a refusal. DvdR uses write type 0 and the rest use
    // 2. CD, DVD-RAM and DvdRwRo are left unwritten.
    if (!KindInfo(c.kind).cd && c.kind != K::DvdRam && c.kind != K::DvdRwRo) {
      ASSERT_EQ(Answer(SetWriteParameters(c.kind == K::DvdR ? 0 : 2, 0xC5, 0x08)), "good");
      ASSERT_EQ(Answer(Write(0, 32)), "good");
      ASSERT_EQ(Answer(Close(1, 1)), "good");
    }
    EXPECT_EQ(Answer(Close(c.function)), c.expected);
    if (c.kind == K::DvdPlusRDl && c.function == 5) {
      // Function 5 finalizes the DVD+R DL: disc status 2.
      EXPECT_EQ(DiscInfo().status, 2);
    }
  }
}

// 0 stops a running background format, 2 stops it after a lead-out, 3 completes it.
TEST_F(Closing, DvdPlusRwClosesStopOrCompleteTheBackgroundFormat) {
  operationMs.reset();
  TDriveConfig config;
  config.timeScale = 0.0002;  // the format runs 240 ms
  Make(TMediumKind::DvdPlusRw, config);
  // Before any format, functions 2 and 3 are sequence errors. Function 0 succeeds with nothing to
  // stop, and 5 gets invalid field.
  EXPECT_EQ(Answer(Close(2)), "5/2C/00") << "not formatted";
  EXPECT_EQ(Answer(Close(3)), "5/2C/00");
  EXPECT_EQ(Answer(Close(0)), "good") << "nothing to stop";
  EXPECT_EQ(Answer(Close(5)), "5/24/00");

  auto restart = [&] {
    // FORMAT UNIT with FOV: format type 26h in byte 8, a count of all ones, and the low bit of the
    // last byte set. After each stop it brings the status back to 2.
    TBytes list = {0, 0x80, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0x26 << 2, 0, 0, 0x01};
    return Out(Cdb6(0x04, 0x11), list);
  };
  ASSERT_EQ(Answer(Format(0x26, 0xFFFFFFFF, false)), "good");
  // Background format status as the checks read it: 2 running, 1 stopped, 3 complete.
  ASSERT_EQ(DiscInfo().backgroundFormat, 2);
  // 16 blocks at block 0 are written with the byte 0x31, which is read back at the end.
  ASSERT_EQ(Answer(Write(0, 16, 0x31)), "good");
  EXPECT_EQ(Answer(Close(0)), "good");
  EXPECT_EQ(DiscInfo().backgroundFormat, 1) << "stopped";
  // While the format is stopped, a write gets 2/30/10.
  EXPECT_EQ(Answer(Write(16, 16)), "2/30/10") << "a stopped format takes no writes";
  ASSERT_EQ(Answer(restart()), "good");
  EXPECT_EQ(DiscInfo().backgroundFormat, 2);
  EXPECT_EQ(Answer(Close(2)), "good") << "compatible close";
  EXPECT_EQ(DiscInfo().backgroundFormat, 1);
  ASSERT_EQ(Answer(restart()), "good");
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(Answer(Close(3)), "good");
  // The format runs about 240 ms from the restart, so completing it right after the restart must
  // take at least 100 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100))
      << "completing takes the time the format still needs";
  EXPECT_EQ(DiscInfo().backgroundFormat, 3);
  EXPECT_EQ(Answer(Close(2)), "good");
  EXPECT_EQ(DiscInfo().backgroundFormat, 3) << "complete stays complete";
  // The first byte of block 0 is still 0x31 after the stop, the restarts and the completion.
  EXPECT_EQ(Read(0, 1)[0], 0x31) << "the data stayed throughout";
}

}  // namespace
}  // namespace melvaro::vrec::test
