// Write, close and append cycles, blanking and formatting, audio and test writes on the
// virtual drive's media.
#include <chrono>
#include <thread>

#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

struct TSequentialCase {
  const char* name;
  TMediumKind kind;
  uint8_t writeType;
  uint8_t appendable;  // page 05h byte 3 with multisession 11b
  uint32_t firstBlocks;
  uint32_t secondStart;  // where the invisible track starts after session 1 is closed
  bool finalizeByFunction;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const TSequentialCase& c, std::ostream* os) {
  *os << c.name;
}

class SequentialMedia : public TVrecTest, public ::testing::WithParamInterface<TSequentialCase> {};

// Each case reaches a complete disc in three phases: session 1 written in two pieces and closed,
// session 2 written into the invisible track and closed, then the disc closed. Every phase checks
// what DISC INFORMATION and TRACK INFORMATION report.
TEST_P(SequentialMedia, WriteCloseAppendFinalize) {
  const TSequentialCase& c = GetParam();
  Make(c.kind);
  const bool cd = KindInfo(c.kind).cd;
  // Byte 3's two top bits are set (11b) in every case, so closing session 1 leaves the disc
  // appendable rather than closed.
  ASSERT_EQ(Answer(SetWriteParameters(c.writeType, c.appendable, 0x08)), "good");

  TDiscInfo disc = DiscInfo();
  EXPECT_EQ(disc.status, 0);
  EXPECT_EQ(disc.sessions, 1);
  EXPECT_EQ(disc.erasable, KindInfo(c.kind).erasable);
  // Track number 0xFF asks for the invisible track, the next one that can be written. On a blank
  // disc it is track 1 at block 0, and its free blocks are the whole capacity.
  TTrackInfo next = TrackInfo(0xFF);
  EXPECT_EQ(next.number, 1);
  EXPECT_EQ(next.start, 0u);
  EXPECT_TRUE(next.blank && next.nwaValid);
  EXPECT_EQ(next.freeBlocks, KindInfo(c.kind).capacity);

  // Session 1, in two writes; a write anywhere but the next writable block is refused.
  EXPECT_EQ(Answer(Write(16, 16)), "5/21/02");
  // The fill byte goes up by one per block from the given seed. Block 31 of this write holds 0x20
  // + 31, which is what the read-back below checks.
  ASSERT_EQ(Answer(Write(0, 32, 0x20)), "good");
  ASSERT_EQ(Answer(Write(32, c.firstBlocks - 32, 0x30)), "good");
  // The next writable block has moved to 32 and then to firstBlocks, so block 0 is now refused
  // like any other wrong address.
  EXPECT_EQ(Answer(Write(0, 16)), "5/21/02");
  EXPECT_EQ(TrackInfo(1).nwa, c.firstBlocks);
  EXPECT_EQ(DiscInfo().status, 1);
  EXPECT_EQ(DiscInfo().lastSession, 1);
  // Sync ends the writing, Close(1, 1) closes track 1 and Close(2) closes the session. The session
  // close would be refused over an open track, as the second session shows.
  ASSERT_EQ(Answer(Sync()), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  ASSERT_EQ(Answer(Close(2)), "good");

  disc = DiscInfo();
  // Once session 1 is closed, the disc counts two sessions: the closed one and an empty one that
  // comes after it.
  EXPECT_EQ(disc.status, 1) << "appendable";
  EXPECT_EQ(disc.lastSession, 0) << "the next session is empty";
  EXPECT_EQ(disc.sessions, 2);
  EXPECT_EQ(disc.lastTrackLast, 2);
  const TTrackInfo first = TrackInfo(1);
  EXPECT_EQ(first.size, c.firstBlocks);
  // A closed track has no next writable address.
  EXPECT_FALSE(first.nwaValid);
  next = TrackInfo(2);
  // Worked from the cases: on CD, 300 + 11400 = 11700. On DVD-R and DVD+R, 300 rounds up to whole
  // 16-block ECC blocks, 19 × 16 = 304. On the other two, 320 is already a multiple of 16.
  EXPECT_EQ(next.start, c.secondStart);
  EXPECT_EQ(next.nwa, c.secondStart);
  EXPECT_EQ(next.session, 2);
  EXPECT_EQ(TrackInfo(0xFF).start, c.secondStart);

  // Session 2, then the disc is closed. A session closes only over closed tracks, on
  // CD tracks of four seconds at least.
  const uint32_t secondBlocks = cd ? 300 : 32;
  // On CD, 300 blocks are four seconds at 75 blocks per second, the shortest track a session close
  // accepts.
  ASSERT_EQ(Answer(Write(c.secondStart, secondBlocks, 0x40)), "good");
  // Whichever close will later end the disc is refused here, because track 2 is still open.
  ASSERT_EQ(Answer(Close(c.finalizeByFunction ? 5 : 2)), "5/72/03") << "track 2 is open";
  ASSERT_EQ(Answer(Close(1, 2)), "good");
  if (c.finalizeByFunction) {
    ASSERT_EQ(Answer(Close(5)), "good");
  } else {
    // Masking with 0x3F clears the multisession bits (0xC4 becomes 0x04), so the next session
    // close closes the disc instead of opening a third session.
    ASSERT_EQ(Answer(SetWriteParameters(c.writeType, c.appendable & 0x3F, 0x08)), "good");
    ASSERT_EQ(Answer(Close(2)), "good");
  }
  disc = DiscInfo();
  EXPECT_EQ(disc.status, 2) << "complete";
  // On the complete disc the last-session field reads 3. After the first session close it read 0,
  // for the empty next session.
  EXPECT_EQ(disc.lastSession, 3);
  EXPECT_EQ(disc.sessions, 2);
  // A complete disc takes no write, even at the block right after the last recorded one.
  EXPECT_EQ(Answer(Write(c.secondStart + secondBlocks, 16)), "5/21/02");
  TCommandResult r;
  TrackInfo(0xFF, &r);
  EXPECT_EQ(Answer(r), "5/24/00") << "no invisible track on a complete disc";

  // Both sessions read back; the gap between them does not.
  const TBytes one = Read(31, 2, &r);
  ASSERT_EQ(Answer(r), "good");
  // Block 31 comes from the first write with seed 0x20. Block 32 is offset 0 of the second write,
  // with seed 0x30.
  EXPECT_EQ(one[0], 0x20 + 31);
  EXPECT_EQ(one[2048], 0x30);
  EXPECT_EQ(Read(c.secondStart, 1)[0], 0x40);
  // Only the CD rows and the 300-block DVD-R and DVD+R rows leave a gap (for example 300 to 303).
  // In the 320-block rows, session 2 starts right at block 320.
  if (c.secondStart > c.firstBlocks) {
    Read(c.firstBlocks, 1, &r);
    EXPECT_EQ(Answer(r), "5/21/00");
  }
  // Closing a track again, or the track after the last, is harmless; past that it is not.
  EXPECT_EQ(Answer(Close(1, 1)), "good");
  // The disc has two tracks. Track 3, just after the last, is accepted like a re-close, but track
  // 9 is past that and is refused.
  EXPECT_EQ(Answer(Close(1, 9)), "5/24/00");
}

// The name generator makes each row's name its test suffix, e.g.
// Vrec/SequentialMedia.WriteCloseAppendFinalize/CdR.
INSTANTIATE_TEST_SUITE_P(
    Vrec, SequentialMedia,
    ::testing::Values(
        TSequentialCase{"CdR", TMediumKind::CdR, 1, 0xC4, 300, 300 + 11400, false},
        TSequentialCase{"CdRw", TMediumKind::CdRw, 1, 0xC4, 300, 300 + 11400, false},
        TSequentialCase{"DvdR", TMediumKind::DvdR, 0, 0xE5, 300, 304, false},
        TSequentialCase{"DvdRwSequential", TMediumKind::DvdRwSeq, 0, 0xC5, 320, 320, false},
        TSequentialCase{"DvdPlusR", TMediumKind::DvdPlusR, 2, 0xC4, 300, 304, true},
        TSequentialCase{"DvdPlusRDl", TMediumKind::DvdPlusRDl, 2, 0xC4, 320, 320, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Two units open the same drive. Reserve and release are sent as six-byte CDBs, and status 0x18,
// the reservation conflict status, is what the non-holder gets.
TEST_F(TVrecTest, AReservationKeepsOtherUnitsOut) {
  Make(TMediumKind::DvdPlusR);
  auto other = Reopen();
  // Sends a CDB from the second unit with no data phase and returns its result.
  auto runOther = [&](const TBytes& cdb) {
    return other->Execute(cdb.data(), cdb.size(), TDataDirection::None, nullptr, 0);
  };
  ASSERT_EQ(Run(Cdb6(0x16)).status, 0x00) << "RESERVE (6)";
  EXPECT_EQ(Run(Cdb6(0x00)).status, 0x00) << "the holder goes on";
  EXPECT_EQ(runOther(Cdb6(0x00)).status, 0x18) << "TEST UNIT READY of another unit";
  EXPECT_EQ(runOther(Cdb6(0x16)).status, 0x18) << "a second reservation";
  EXPECT_EQ(Write(0, 16).status, 0x00);
  // The non-holder's RELEASE returns good but leaves the reservation in place, as the next TEST
  // UNIT READY still shows.
  EXPECT_EQ(runOther(Cdb6(0x17)).status, 0x00) << "RELEASE of a non-holder does nothing";
  EXPECT_EQ(runOther(Cdb6(0x00)).status, 0x18);
  uint8_t inquiry[36];
  const TBytes cdb = {0x12, 0, 0, 0, 36, 0};
  // INQUIRY is answered even for a unit that does not hold the reservation.
  EXPECT_EQ(other->Execute(cdb.data(), cdb.size(), TDataDirection::In, inquiry, 36).status, 0x00)
      << "INQUIRY is answered";
  ASSERT_EQ(Run(Cdb6(0x17)).status, 0x00);
  EXPECT_EQ(runOther(Cdb6(0x00)).status, 0x00) << "free after RELEASE";
  // After the release the roles swap: the second unit reserves, and the first now gets the
  // conflict status.
  ASSERT_EQ(runOther(Cdb6(0x16)).status, 0x00);
  EXPECT_EQ(Run(Cdb6(0x00)).status, 0x18);
  other.reset();  // a holder that ends frees the drive
  EXPECT_EQ(Run(Cdb6(0x00)).status, 0x00);
}

TEST_F(TVrecTest, LaterCdSessionsStartPastTheShorterLeadOut) {
  Make(TMediumKind::CdR);
  ASSERT_EQ(Answer(SetWriteParameters(1, 0xC4, 0x08)), "good");
  uint32_t start = 0;
  // Each pass writes one 300-block track-at-once session and closes it. The next session then
  // starts past a gap of 11400 blocks after the first session and 6900 after later ones: 11700,
  // then 18900, then 26100.
  for (uint32_t gap : {11400u, 6900u, 6900u}) {
    ASSERT_EQ(Answer(Write(start, 300)), "good");
    ASSERT_EQ(Answer(Sync()), "good") << "ends the track-at-once track";
    ASSERT_EQ(Answer(Close(2)), "good");
    start += 300 + gap;
    EXPECT_EQ(TrackInfo(0xFF).start, start);
  }
  // Three closed sessions plus the empty one after them make four.
  EXPECT_EQ(DiscInfo().sessions, 4);
  // Session information: the last complete session and its first track.
  const TBytes info = In({0x43, 0, 0x01, 0, 0, 0, 0, 0, 12, 0}, 12);
  ASSERT_EQ(info.size(), 12u);
  EXPECT_EQ(info[2], 1);
  // The last complete session is 3. Its first track is also 3, since each session holds one track.
  EXPECT_EQ(info[3], 3);
  EXPECT_EQ(info[6], 3);
  // Session 3 starts after sessions 1 and 2 and their gaps: 300 + 11400 + 300 + 6900 = 18900.
  EXPECT_EQ(GetBe32(&info[8]), 300u + 11400 + 300 + 6900);
}

TEST_F(TVrecTest, DvdMinusRReservedTrackWithTheBurnersClosingSequence) {
  Make(TMediumKind::DvdR);
  ASSERT_EQ(Answer(SetWriteParameters(0, 0xE5, 0x08)), "good");
  ASSERT_EQ(Answer(Reserve(1000)), "good");
  TTrackInfo reserved = TrackInfo(1);
  // 1000 blocks are 62.5 ECC blocks of 16, rounded up to 63 × 16 = 1008.
  EXPECT_EQ(reserved.size, 1008u) << "rounded to whole ECC blocks";
  EXPECT_EQ(reserved.freeBlocks, 1008u);
  EXPECT_EQ(TrackInfo(2).start, 1008u) << "the invisible track follows the reservation";
  EXPECT_EQ(Answer(Write(1008, 16)), "good") << "the invisible track takes writes too";
  ASSERT_EQ(Answer(Close(1, 2)), "good");
  // The reserved track is written from its start after track 2 has been closed, so writing
  // reserved and invisible tracks out of order is accepted.
  ASSERT_EQ(Answer(Write(0, 1000)), "good");
  // Block 1000 is past the 1000 blocks that were reserved, even though the track spans 1008.
  EXPECT_EQ(Answer(Write(1000, 16)), "5/21/02") << "past the reservation";
  // The sequence the write thread sends: track N, track N + 1, session on N + 2.
  EXPECT_EQ(Answer(Close(1, 1, true)), "good");
  EXPECT_EQ(Answer(Close(1, 3, true)), "good");
  EXPECT_EQ(Answer(Close(2, 4, true)), "good");
  EXPECT_EQ(DiscInfo().status, 1);
  EXPECT_EQ(DiscInfo().sessions, 2);
  // Track 2 started at 1008 and got 16 blocks before it was closed, so track 3 starts at 1008 + 16
  // = 1024.
  EXPECT_EQ(TrackInfo(3).start, 1024u);
}

// CLOSE TRACK/SESSION as MMC-5 has it: a session close reads the immediate bit, the
// close function and, on DVD-R, the multisession field of the write parameters (11b:
// another session may follow; 00b: the disc is closed); its track number field means
// nothing. After an immediate close the drive is busy closing and takes no other
// medium command until it is done.
TEST_F(TVrecTest, DvdMinusRSessionCloseReadsTheMultisessionField) {
  // Every operation of this drive lasts 200 ms, long enough to catch the drive still closing.
  operationMs = 200;
  Make(TMediumKind::DvdR);
  ASSERT_EQ(Answer(SetWriteParameters(0, 0xE5, 0x08)), "good");
  ASSERT_EQ(Answer(Reserve(64)), "good");
  ASSERT_EQ(Answer(Write(0, 64)), "good");
  ASSERT_EQ(Answer(Close(1, 1, true)), "good");
  // The track close from the line before is still running, so even a session close is answered NOT
  // READY.
  EXPECT_EQ(Answer(Close(2, 0, true)), "2/04/07") << "still closing the track";
  EXPECT_EQ(Answer(TestUnitReady()), "2/04/07");
  // 250 ms is more than the 200 ms the track close takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ASSERT_EQ(Answer(TestUnitReady()), "good");
  ASSERT_EQ(Answer(Close(2, 0x1234)), "good") << "the track number is not looked at";
  EXPECT_EQ(DiscInfo().status, 1) << "appendable";
  EXPECT_EQ(DiscInfo().sessions, 2);

  const uint32_t start = TrackInfo(0xFF).start;
  ASSERT_EQ(Answer(Write(start, 32)), "good");
  // 0x25 is 0xE5 with the multisession bits cleared (00b), so this session close closes the disc.
  ASSERT_EQ(Answer(SetWriteParameters(0, 0x25, 0x08)), "good");
  ASSERT_EQ(Answer(Close(1, 2)), "good");
  ASSERT_EQ(Answer(Close(2)), "good");
  EXPECT_EQ(DiscInfo().status, 2) << "complete";
  EXPECT_EQ(Answer(Write(start + 32, 16)), "5/21/02");
}

// A DVD+RW formats in the background (MMC-5 4.5.3): FORMAT UNIT returns at once and
// the disc takes writes while the format runs.
TEST_F(TVrecTest, UnformattedDvdPlusRwTakesWritesOnceItsBackgroundFormatRuns) {
  // The disc is unformatted, so the write before FORMAT UNIT is refused.
  operationMs = 150;  // how long the background format runs
  Make(TMediumKind::DvdPlusRw);
  EXPECT_EQ(DiscInfo().status, 0);
  EXPECT_EQ(DiscInfo().backgroundFormat, 0) << "not formatted";
  EXPECT_EQ(Answer(Write(0, 16)), "2/30/10");
  // Formats to 2295104 blocks with the immediate flag. The 150 ms format keeps running after the
  // command returns.
  ASSERT_EQ(Answer(Format(0x26, 2295104, true)), "good");
  EXPECT_EQ(Answer(TestUnitReady()), "good") << "formatting goes on in the background";
  EXPECT_EQ(DiscInfo().backgroundFormat, 2) << "in progress";
  EXPECT_EQ(DiscInfo().status, 2);
  ASSERT_EQ(Answer(Write(5000, 32, 0x50)), "good") << "writable at once";
  // 200 ms outlasts the 150 ms background format.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(DiscInfo().backgroundFormat, 3) << "complete";
  ASSERT_EQ(Answer(Write(0, 32, 0x60)), "good") << "overwritable anywhere";
  EXPECT_EQ(Read(5000, 1)[0], 0x50);
  EXPECT_EQ(Read(100, 1)[0], 0) << "formatted, never written";
  const TTrackInfo t = TrackInfo(1);
  EXPECT_EQ(t.size, 2295104u);
  // The write at 5000 ended at 5032. That rounds up to whole 16-block units, 315 × 16 = 5040.
  EXPECT_EQ(t.nwa, 5040u);
  // The write starts 16 blocks before the end and is 32 long, so it crosses the formatted size and
  // is refused.
  EXPECT_EQ(Answer(Write(2295104 - 16, 32)), "5/21/00");
  // Formatting again forgets the data.
  ASSERT_EQ(Answer(Format(0x26, 0xFFFFFFFF, false)), "good");
  EXPECT_EQ(Read(5000, 1)[0], 0);
  EXPECT_EQ(DiscInfo().backgroundFormat, 2);
}

TEST_F(TVrecTest, DvdRwFormatsToRestrictedOverwriteAndBlanksBackToSequential) {
  Make(TMediumKind::DvdRwSeq);
  ASSERT_EQ(Answer(SetWriteParameters(0, 0xC5, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 32, 0x10)), "good");
  // The disc is still in sequential recording, so quick grow (0x13) is refused.
  EXPECT_EQ(Answer(Format(0x13, 0, false)), "5/26/00") << "quick grow needs restricted overwrite";
  // A quick format (0x15) to 1000 blocks switches the disc to restricted overwrite. 1000 rounds up
  // to 63 ECC blocks of 16, 1008.
  ASSERT_EQ(Answer(Format(0x15, 1000, false)), "good");
  // GET CONFIGURATION returns the current profile at bytes 6 and 7. 0x0013 is the
  // restricted-overwrite profile and 0x0014 the sequential one.
  TBytes profile = In({0x46, 0x02, 0, 0, 0, 0, 0, 0, 16, 0}, 16);
  EXPECT_EQ(GetBe16(&profile[6]), 0x0013);
  EXPECT_EQ(Read(0, 1)[0], 0) << "a quick format forgets the data";
  EXPECT_EQ(TrackInfo(1).size, 1008u) << "formatted in whole ECC blocks";
  EXPECT_EQ(Answer(Write(1008, 16)), "5/21/00") << "past the formatted part";
  // Block 992 begins the last ECC block inside the 1008 formatted ones. The data written here must
  // survive the quick grow.
  ASSERT_EQ(Answer(Write(992, 16, 0x33)), "good");
  ASSERT_EQ(Answer(Format(0x13, 0, false)), "good");
  EXPECT_EQ(Read(992, 1)[0], 0x33) << "quick grow keeps the data";
  EXPECT_EQ(TrackInfo(1).size, 2295104u);
  ASSERT_EQ(Answer(Write(70000, 32, 0x44)), "good");
  // A minimal blank takes the disc back to sequential recording: profile 0x0014, an empty disc and
  // no readable block at 70000.
  ASSERT_EQ(Answer(BlankDisc(1)), "good");
  profile = In({0x46, 0x02, 0, 0, 0, 0, 0, 0, 16, 0}, 16);
  EXPECT_EQ(GetBe16(&profile[6]), 0x0014);
  EXPECT_EQ(DiscInfo().status, 0);
  TCommandResult r;
  Read(70000, 1, &r);
  EXPECT_EQ(Answer(r), "5/21/00");
}

TEST_F(TVrecTest, BlankingACdRwLeavesAnEmptyDisc) {
  operationMs = 100;
  Make(TMediumKind::CdRw);
  // Byte 3 has multisession 00b, so the session close below makes the disc complete (status 2).
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x04, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 300)), "good");
  ASSERT_EQ(Answer(Sync()), "good");
  ASSERT_EQ(Answer(Close(2)), "good");
  EXPECT_EQ(DiscInfo().status, 2);
  // The immediate blank returns at once and runs for the 100 ms set above. Meanwhile TEST UNIT
  // READY answers NOT READY.
  ASSERT_EQ(Answer(BlankDisc(0, true)), "good");
  EXPECT_EQ(Answer(TestUnitReady()), "2/04/07");
  // 150 ms outlasts the 100 ms blank.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(DiscInfo().status, 0);
  EXPECT_EQ(TrackInfo(0xFF).start, 0u);
  EXPECT_EQ(Answer(BlankDisc(2)), "5/24/00") << "track blanking is not offered";
}

TEST_F(TVrecTest, DvdRamIsFormattedAndOverwritable) {
  Make(TMediumKind::DvdRam);
  // The disc is ready to write without a format. Blanking is refused, and a format erases what was
  // written.
  EXPECT_EQ(DiscInfo().status, 3);
  ASSERT_EQ(Answer(Write(1234, 32, 0x70)), "good");
  EXPECT_EQ(Read(1234, 1)[0], 0x70);
  EXPECT_EQ(Answer(BlankDisc(1)), "5/30/05");
  ASSERT_EQ(Answer(Format(0x00, 2236704, false)), "good");
  EXPECT_EQ(Read(1234, 1)[0], 0);
}

TEST_F(TVrecTest, TrackAtOnceAudioIsReadBackWithReadCd) {
  Make(TMediumKind::CdR);
  // Track-at-once (write type 1) with byte 3 zero, the setting under which the tracks below are
  // written in 2352-byte blocks and read back as audio.
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x00, 0x00)), "good");
  EXPECT_EQ(TrackInfo(0xFF).nwa, 0u) << "the first track's pre-gap lies in the lead-in";
  ASSERT_EQ(Answer(Write(0, 300, 0x01, 2352)), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  // The second track: the drive records the two-second pause itself, the host writes
  // from index 1 on.
  const TTrackInfo next = TrackInfo(0xFF);
  EXPECT_EQ(next.start, 300u);
  // The drive records a 150-block pause (two seconds at 75 blocks per second), so the host's first
  // block is 300 + 150.
  EXPECT_EQ(next.nwa, 450u);
  EXPECT_EQ(Answer(Write(300, 50, 0x02, 2352)), "5/21/02") << "a write into the pre-gap";
  ASSERT_EQ(Answer(Write(450, 300, 0x02, 2352)), "good");
  ASSERT_EQ(Answer(Close(1, 2)), "good");
  ASSERT_EQ(Answer(Close(2)), "good");
  EXPECT_EQ(DiscInfo().status, 2);
  const TTrackInfo two = TrackInfo(2);
  EXPECT_EQ(two.start, 450u) << "index 1";
  // From index 1 at 450 the track holds the 300 written blocks, the last at 450 + 300 − 1 = 749.
  EXPECT_EQ(two.size, 300u);
  EXPECT_EQ(two.lastRecorded, 749u);

  // READ TOC format 0 with a 100-byte allocation. The answer is a 4-byte header and one 8-byte
  // descriptor each for track 1, track 2 and the lead-out (0xAA).
  TBytes cdb = Cdb10(0x43);
  PutBe16(&cdb[7], 100);
  const TBytes toc = In(cdb, 100);
  ASSERT_EQ(toc.size(), 4u + 3 * 8);
  EXPECT_EQ(toc[2], 1);
  EXPECT_EQ(toc[3], 2);
  EXPECT_EQ(toc[4 + 1], 0x10) << "audio track control";
  EXPECT_EQ(GetBe32(&toc[4 + 4]), 0u);
  EXPECT_EQ(GetBe32(&toc[4 + 8 + 4]), 450u);
  EXPECT_EQ(toc[4 + 16 + 2], 0xAA);
  // The lead-out begins right after track 2's last block: 749 + 1 = 750.
  EXPECT_EQ(GetBe32(&toc[4 + 16 + 4]), 750u);

  // READ CD of two 2352-byte CD-DA sectors. Byte 9 asks for the user data only.
  TBytes readCd = Cdb12(0xBE);
  readCd[1] = 0x04;  // CD-DA
  // Block 451 is offset 1 of the write seeded 0x02 at 450, so it starts with 0x03, and block 452
  // with 0x04.
  PutBe32(&readCd[2], 451);
  PutBe24(&readCd[6], 2);
  readCd[9] = 0x10;
  const TBytes audio = In(readCd, 2 * 2352);
  ASSERT_EQ(audio.size(), 2u * 2352);
  EXPECT_EQ(audio[0], 0x03) << "sector 1 of track 2";
  EXPECT_EQ(audio[2352], 0x04);
  // Starting at 449 covers the last pause sector and the first index-1 sector, which holds the
  // write's seed 0x02.
  PutBe32(&readCd[2], 449);
  const TBytes pause = In(readCd, 2 * 2352);
  ASSERT_EQ(pause.size(), 2u * 2352);
  EXPECT_EQ(pause[2351], 0) << "the pre-gap is silence";
  EXPECT_EQ(pause[2352], 0x02) << "the first sector of index 1";
  TCommandResult r;
  // Block 0 belongs to audio track 1, which READ (10) will not read.
  Read(0, 1, &r);
  EXPECT_EQ(Answer(r), "5/64/00") << "READ (10) of an audio track";
}

TEST_F(TVrecTest, PreGapsFollowTheAudioPauseAndOnlyAudioTrackAtOnce) {
  Make(TMediumKind::CdR);
  // Data tracks get no pause; an audio track after a data track does.
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x04, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 300)), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  // Data tracks get no pause, so the next track may be written right where track 1 ended.
  EXPECT_EQ(TrackInfo(0xFF).nwa, 300u);
  // MODE SELECT (10) with an 8-byte header and write parameters page 05h (page length 0x32). The
  // page sets write type 1 with bytes 3 and 4 zero, for the audio track written next.
  TBytes list(8 + 52, 0);
  uint8_t* p = &list[8];
  p[0] = 0x05, p[1] = 0x32, p[2] = 0x01, p[3] = 0x00, p[4] = 0x00;
  PutBe16(&p[14], 75);  // a one-second pause
  TBytes select = Cdb10(0x55);
  // Byte 1's 0x10 is the page-format bit.
  select[1] = 0x10;
  PutBe16(&select[7], static_cast<uint32_t>(list.size()));
  ASSERT_EQ(Answer(Out(select, list)), "good");
  const TTrackInfo next = TrackInfo(0xFF);
  // The one-second pause of 75 blocks moves the first host block from 300 to 375, and those blocks
  // count against the free space.
  EXPECT_EQ(next.nwa, 375u);
  EXPECT_EQ(next.freeBlocks, next.size - 75) << "the pause takes room on the disc";
  ASSERT_EQ(Answer(Write(375, 300, 0x07, 2352)), "good");
  ASSERT_EQ(Answer(Close(1, 2)), "good");
  // Session-at-once writes its own pre-gaps.
  ASSERT_EQ(Answer(SetWriteParameters(2, 0x00, 0x00)), "good");
  // Session-at-once leaves no pause, so the next address is 375 + 300 = 675.
  EXPECT_EQ(TrackInfo(0xFF).nwa, 675u);
  // A fresh unit reads the disc again, so the track start below comes from what the drive kept.
  unit = Reopen();
  // As in the audio test above, the start shown is index 1 at 375, past the 75-block pause.
  EXPECT_EQ(TrackInfo(2).start, 375u) << "the pre-gap is kept with the disc";
}

TEST_F(TVrecTest, TestWriteRecordsNothingAndClosesNothing) {
  Make(TMediumKind::CdR);
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x04, 0x08, true)), "good");
  ASSERT_EQ(Answer(Write(0, 27)), "good");
  ASSERT_EQ(Answer(Write(27, 27)), "good");
  // After two 27-block writes the next writable block is 54, so 100 is refused just as on a real
  // write.
  EXPECT_EQ(Answer(Write(100, 27)), "5/21/02") << "addresses are checked as for a real write";
  ASSERT_EQ(Answer(Sync()), "good");
  ASSERT_EQ(Answer(Close(2)), "good");
  // The drive counts the 27 + 27 blocks it was sent. Yet the disc stays blank and the invisible
  // track still starts at 0, so neither the writes nor the closes recorded anything.
  EXPECT_EQ(unit->TestWriteBlocks(), 54u);
  EXPECT_EQ(DiscInfo().status, 0);
  EXPECT_EQ(TrackInfo(0xFF).start, 0u);
  ASSERT_EQ(Answer(SetWriteParameters(1, 0x04, 0x08, false)), "good");
  EXPECT_EQ(Answer(Write(0, 27)), "good") << "the real write starts at block 0";

  TDriveConfig noTest;
  // With this capabilities bit cleared, the drive refuses to select a test write.
  noTest.capabilities[1] &= ~0x04;
  Make(TMediumKind::CdR, noTest);
  EXPECT_EQ(Answer(SetWriteParameters(1, 0x04, 0x08, true)), "5/26/00");
}

}  // namespace
}  // namespace melvaro::vrec::test
