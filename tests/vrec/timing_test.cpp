// How long closing, blanking and formatting take: real durations scaled by time-scale,
// the fixed operation-ms of earlier drives.ini files, and what TEST UNIT READY says
// meanwhile.
#include <chrono>
#include <functional>
#include <thread>

#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Tests of how long operations take. Each drive gets its durations from its own time scale rather
// than the fixture's fixed operationMs.
class Timing : public TVrecTest {
 protected:
  // A drive whose operations take their real time multiplied by `scale`.
  void MakeScaled(TMediumKind kind, double scale, TDriveConfig config = {}) {
    // operationMs is cleared so the time scale in config, not a fixed duration, decides each
    // operation's length.
    operationMs.reset();
    config.timeScale = scale;
    Make(kind, config);
  }
  // Times the command and the formatting of its answer with the steady clock, and returns whole
  // milliseconds.
  milliseconds Timed(const std::function<TCommandResult()>& command, std::string* answer) {
    const auto start = Clock::now();
    *answer = Answer(command());
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  }
};

TEST_F(Timing, DrivesIniKeysAndTheirDefaults) {
  std::string error;
  // The second [drive] section is empty, so it shows every key's default.
  auto drives = ParseDrivesIni(
      "[drive]\ntime-scale=0.25\nno-simulation=ignore\ncd-close-track=refuse\n"
      "tur-while-busy=good\nfeature-003A=01\n"
      "[drive]\n",
      &error);
  ASSERT_TRUE(drives) << error;
  const TDriveConfig& set = (*drives)[0];
  EXPECT_EQ(set.timeScale, 0.25);
  EXPECT_FALSE(set.operationMs);
  EXPECT_EQ(set.noSimulation, TNoSimulation::Ignore);
  EXPECT_FALSE(set.cdCloseTrack);
  EXPECT_TRUE(set.turGoodWhileBusy);
  EXPECT_EQ(set.feature003A, 0x01);
  const TDriveConfig& plain = (*drives)[1];
  EXPECT_EQ(plain.timeScale, 0.001);
  EXPECT_EQ(plain.noSimulation, TNoSimulation::Refuse);
  EXPECT_TRUE(plain.cdCloseTrack);
  EXPECT_FALSE(plain.turGoodWhileBusy);
  EXPECT_FALSE(plain.feature003A);
  // Formatting, parsing the text and formatting again must give the same text.
  EXPECT_EQ(FormatDrivesIni(*drives),
            FormatDrivesIni(*ParseDrivesIni(FormatDrivesIni(*drives), &error)))
      << "round trip";

  // Each bad value is parsed alone in its own section, and each must make the whole file fail.
  for (const char* bad :
       {"time-scale=-1", "time-scale=fast", "time-scale=", "time-scale=inf", "no-simulation=maybe",
        "cd-close-track=yes", "tur-while-busy=sometimes", "operation-ms=-5"})
    EXPECT_FALSE(ParseDrivesIni(std::string("[drive]\n") + bad + "\n", &error)) << bad;

  EXPECT_NE(FormatDrivesIni(DefaultDrives()).find("time-scale=0.001\n"), std::string::npos);
  EXPECT_NE(FormatDrivesIni(RealisticDrives()).find("time-scale=1\n"), std::string::npos);
  EXPECT_EQ(FormatDrivesIni(DefaultDrives()).find("operation-ms"), std::string::npos);
}

// drives.ini files of earlier versions have operation-ms and no time-scale: every
// operation takes that long.
TEST_F(Timing, OperationMsOfEarlierFilesFixesEveryDuration) {
  std::string error;
  auto old = ParseDrivesIni("[drive]\noperation-ms=40\n", &error);
  ASSERT_TRUE(old) << error;
  EXPECT_EQ(old->front().operationMs, 40u);
  // A fixed operation-ms ignores the real duration asked for: 3600 s still gives 40 ms.
  EXPECT_EQ(old->front().OperationMs(3600), 40u);
  EXPECT_NE(FormatDrivesIni(*old).find("operation-ms=40\n"), std::string::npos);
  auto both = ParseDrivesIni("[drive]\noperation-ms=40\ntime-scale=0.5\n", &error);
  ASSERT_TRUE(both) << error;
  EXPECT_FALSE(both->front().operationMs) << "time-scale wins";
  // With time-scale set, operation-ms is dropped and durations scale: 10 s × 0.5 = 5000 ms.
  EXPECT_EQ(both->front().OperationMs(10), 5000u);

  // The fixture's own duration is cleared so the parsed operation-ms of 40 governs the drive.
  operationMs.reset();
  Make(TMediumKind::DvdR, old->front());
  // Byte 3 with multisession 00b makes the session close below a disc close.
  ASSERT_EQ(Answer(SetWriteParameters(0, 0x05, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 32)), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  std::string answer;
  const milliseconds took = Timed([&] { return Close(2); }, &answer);
  EXPECT_EQ(answer, "good");
  EXPECT_GE(took, milliseconds(40));
  EXPECT_LT(took, milliseconds(2000)) << "not the 90 s a disc close takes";
}

// The brief form: 45 s of a DVD-R session close at 0.0002 are 9 ms of NOT READY.
TEST_F(Timing, AnImmediateCloseIsBusyForItsScaledDuration) {
  MakeScaled(TMediumKind::DvdR, 0.0002);
  ASSERT_EQ(Answer(SetWriteParameters(0, 0xC5, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 32)), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  ASSERT_EQ(Answer(Close(2, 0, true)), "good");
  EXPECT_EQ(Answer(TestUnitReady()), "2/04/07");
  // 30 ms leaves room past the 9 ms close for slow scheduling.
  std::this_thread::sleep_for(milliseconds(30));
  EXPECT_EQ(Answer(TestUnitReady()), "good");
  EXPECT_EQ(DiscInfo().sessions, 2) << "the session was closed";
}

// One operation to time. run closes, blanks or formats the prepared disc, with or without the
// immediate bit.
struct TDurationCase {
  const char* name;
  TMediumKind kind;
  double seconds;                 // at time-scale 1
  const char* busy;               // the NOT READY answer while it runs
  std::function<void()> prepare;  // records what the operation needs
  std::function<TCommandResult(bool immediate)> run;
};

TEST_F(Timing, EachOperationTakesItsRealDurationScaled) {
  constexpr double kScale = 0.001;
  // Writes and closes a first track with the given write type and byte 3. The answers are not
  // checked here, since each case checks only its own operation.
  auto track = [this](uint8_t writeType, uint8_t byte3, uint32_t blocks) {
    SetWriteParameters(writeType, byte3, 0x08);
    Write(0, blocks);
    Close(1, 1);
  };
  const TDurationCase cases[] = {
      {"CD session", TMediumKind::CdR, 15, "2/04/07", [&] { track(1, 0xC4, 300); },
       [&](bool i) { return Close(2, 0, i); }},
      {"CD disc", TMediumKind::CdR, 25, "2/04/07", [&] { track(1, 0x04, 300); },
       [&](bool i) { return Close(2, 0, i); }},
      {"DVD-R track", TMediumKind::DvdR, 5, "2/04/07",
       [&] { SetWriteParameters(0, 0xC5, 0x08), Write(0, 32); },
       [&](bool i) { return Close(1, 1, i); }},
      {"DVD-R session", TMediumKind::DvdR, 45, "2/04/07", [&] { track(0, 0xC5, 32); },
       [&](bool i) { return Close(2, 0, i); }},
      {"DVD-R disc", TMediumKind::DvdR, 90, "2/04/07", [&] { track(0, 0x05, 32); },
       [&](bool i) { return Close(2, 0, i); }},
      {"DVD-RW session", TMediumKind::DvdRwSeq, 45, "2/04/07", [&] { track(0, 0xC5, 32); },
       [&](bool i) { return Close(2, 0, i); }},
      {"DVD+R session", TMediumKind::DvdPlusR, 30, "2/04/07", [&] { track(2, 0xC4, 32); },
       [&](bool i) { return Close(2, 0, i); }},
      {"DVD+R finalize", TMediumKind::DvdPlusR, 60, "2/04/07", [&] { track(2, 0xC4, 32); },
       [&](bool i) { return Close(5, 0, i); }},
      {"DVD+R DL finalize", TMediumKind::DvdPlusRDl, 120, "2/04/07", [&] { track(2, 0xC4, 32); },
       [&](bool i) { return Close(5, 0, i); }},
      {"DVD+RW compatible close", TMediumKind::DvdPlusRw, 30, "2/04/07",
       [&] { Format(0x26, 0xFFFFFFFF, false); }, [&](bool i) { return Close(2, 0, i); }},
      {"restricted-overwrite session", TMediumKind::DvdRwRo, 20, "2/04/07", [] {},
       [&](bool i) { return Close(2, 0, i); }},
      {"CD-RW minimal blank", TMediumKind::CdRw, 60, "2/04/07", [] {},
       [&](bool i) { return BlankDisc(1, i); }},
      {"DVD-RW minimal blank", TMediumKind::DvdRwSeq, 60, "2/04/07", [] {},
       [&](bool i) { return BlankDisc(1, i); }},
      {"DVD-RW quick format", TMediumKind::DvdRwSeq, 60, "2/04/04", [] {},
       [&](bool i) { return Format(0x15, 0, i); }},
      {"DVD-RW quick grow", TMediumKind::DvdRwRo, 30, "2/04/04", [&] { Format(0x15, 1000, false); },
       [&](bool i) { return Format(0x13, 0, i); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected length in ms, e.g. a 90 s DVD-R disc close × 0.001 × 1000 = 90 ms.
    const auto ms = milliseconds(static_cast<int64_t>(c.seconds * kScale * 1000));
    // Without the immediate bit the command itself takes the time.
    MakeScaled(c.kind, kScale);
    c.prepare();
    std::string answer;
    const milliseconds took = Timed([&] { return c.run(false); }, &answer);
    EXPECT_EQ(answer, "good");
    EXPECT_GE(took, ms);
    EXPECT_EQ(Answer(TestUnitReady()), "good");
    // With it the drive is NOT READY meanwhile, with its progress.
    MakeScaled(c.kind, kScale);
    c.prepare();
    const auto start = Clock::now();
    ASSERT_EQ(Answer(c.run(true)), "good");
    TCommandResult r;
    // REQUEST SENSE with an 18-byte allocation, read while the operation runs.
    const TBytes sense = In(Cdb6(0x03, 0, 18), 18, &r);
    // The check runs only while at least 2 ms of the operation remain. A slow scheduler may have
    // let a short operation finish already.
    if (Clock::now() - start < ms - milliseconds(2)) {
      ASSERT_EQ(sense.size(), 18u);
      // Byte 15 of the sense data is 0x80, the progress indication.
      EXPECT_EQ(sense[15], 0x80) << "progress indication";
      EXPECT_EQ(Answer(TestUnitReady()), c.busy);
    }
    // Sleeps 5 ms past the operation's length, after which the drive must be ready again.
    std::this_thread::sleep_for(ms + milliseconds(5));
    EXPECT_EQ(Answer(TestUnitReady()), "good");
  }
}

// DVD+RW background format: FORMAT UNIT returns at once; the format completes after its
// scaled twenty minutes.
TEST_F(Timing, BackgroundFormatCompletesAfterItsScaledDuration) {
  // The twenty-minute format is 1200 s × 0.0001 = 0.12 s.
  MakeScaled(TMediumKind::DvdPlusRw, 0.0001);  // 120 ms
  std::string answer;
  // The immediate flag is off, yet FORMAT UNIT returns well before the 120 ms format ends.
  EXPECT_LT(Timed([&] { return Format(0x26, 0xFFFFFFFF, false); }, &answer), milliseconds(100));
  EXPECT_EQ(answer, "good");
  EXPECT_EQ(DiscInfo().backgroundFormat, 2);
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(DiscInfo().backgroundFormat, 3);
}

TEST_F(Timing, TestUnitReadyWhileAnOperationRuns) {
  TDriveConfig good;
  good.turGoodWhileBusy = true;
  for (const bool turGood : {false, true}) {
    SCOPED_TRACE(turGood ? "tur-while-busy=good" : "tur-while-busy=not-ready");
    // A CD-RW minimal blank takes 60 s, × 0.002 = 120 ms.
    MakeScaled(TMediumKind::CdRw, 0.002, turGood ? good : TDriveConfig{});  // 120 ms
    ASSERT_EQ(Answer(BlankDisc(1, true)), "good");
    EXPECT_EQ(Answer(TestUnitReady()), turGood ? "good" : "2/04/07");
    // Everything else still reports the operation.
    TCommandResult r;
    const TBytes sense = In(Cdb6(0x03, 0, 18), 18, &r);
    ASSERT_EQ(sense.size(), 18u);
    // Sense key 2, ASC 04h and ASCQ 07h: the same operation-in-progress answer that the other
    // commands give as "2/04/07".
    EXPECT_EQ(sense[2], 0x02);
    EXPECT_EQ(sense[12], 0x04);
    EXPECT_EQ(sense[13], 0x07);
    In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34, &r);
    EXPECT_EQ(Answer(r), "2/04/07") << "READ DISC INFORMATION";
    In({0x52, 0x01, 0, 0, 0, 1, 0, 0, 40, 0}, 40, &r);
    EXPECT_EQ(Answer(r), "2/04/07") << "READ TRACK INFORMATION";
    EXPECT_EQ(Answer(Write(0, 1)), "2/04/07");
    Read(0, 1, &r);
    EXPECT_EQ(Answer(r), "2/04/07");
    // 140 ms outlasts the 120 ms blank.
    std::this_thread::sleep_for(milliseconds(140));
    EXPECT_EQ(Answer(TestUnitReady()), "good");
    In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34, &r);
    EXPECT_EQ(Answer(r), "good");
  }
  // A drive becoming ready after a load is not an operation.
  good.readyDelayMs = 100;
  MakeScaled(TMediumKind::CdR, 0.001, good);
  // START STOP UNIT with load-eject set: 0x02 ejects, 0x03 loads.
  ASSERT_EQ(Answer(Run({0x1B, 0, 0, 0, 0x02, 0})), "good");
  ASSERT_EQ(Answer(Run({0x1B, 0, 0, 0, 0x03, 0})), "good");
  // The drive is becoming ready (2/04/01), not busy with an operation, so TEST UNIT READY reports
  // it despite turGood.
  EXPECT_EQ(Answer(TestUnitReady()), "2/04/01");
}

}  // namespace
}  // namespace melvaro::vrec::test
