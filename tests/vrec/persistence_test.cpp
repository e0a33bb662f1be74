// Media survive the process that wrote them: state files, two processes on one drive, a
// process that dies in the middle of a burn, damaged state files.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

TEST(MediumState, SerializeRoundTrip) {
  TMedium m = TMedium::Blank(TMediumKind::CdR);
  TSession s1;
  s1.closed = true;
  s1.tracks.push_back(TTrack{0, 300, 0, true, false, 4});
  TSession s2;
  s2.tracks.push_back(TTrack{11700, 27, 0, false, true, 0});
  s2.tracks.push_back(TTrack{11800, 5, 100, false, false, 4});
  m.sessions = {s1, s2};
  std::string error;
  const auto back = TMedium::Parse(m.Serialize(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->Serialize(), m.Serialize());
  EXPECT_EQ(back->sessions[1].tracks[1].reserved, 100u);
  EXPECT_TRUE(back->sessions[1].tracks[0].audio);
}

TEST(MediumState, FormatBlankAndLayerStateRoundTrip) {
  TMedium plus = TMedium::Blank(TMediumKind::DvdPlusRw);
  plus.StartBackgroundFormat(1000, 500);
  plus.StopBackgroundFormat(1200);
  TMedium rw = TMedium::Blank(TMediumKind::DvdRwSeq);
  rw.minimallyBlanked = true;
  TMedium ro = TMedium::Blank(TMediumKind::DvdRwRo);
  ro.capacity = 1008;
  TMedium dl = TMedium::Blank(TMediumKind::DvdPlusRDl);
  dl.layerZeroBlocks = 1000000;
  for (const TMedium& m : {plus, rw, ro, dl}) {
    std::string error;
    const auto back = TMedium::Parse(m.Serialize(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->Serialize(), m.Serialize());
  }
  const auto back = TMedium::Parse(plus.Serialize(), nullptr);
  EXPECT_EQ(back->backgroundFormat, TBackgroundFormat::Stopped);
  EXPECT_EQ(back->BackgroundFormatRemainingMs(99999), 300u);
  EXPECT_TRUE(back->formatted);
  EXPECT_FALSE(back->TakesWrites());
  EXPECT_TRUE(TMedium::Parse(rw.Serialize(), nullptr)->minimallyBlanked);
  EXPECT_EQ(TMedium::Parse(ro.Serialize(), nullptr)->capacity, 1008u);
  EXPECT_EQ(TMedium::Parse(dl.Serialize(), nullptr)->LayerZeroCapacity(), 1000000u);
}

// State files of earlier versions know a DVD+RW only as formatted or not, and nothing
// of minimal blanks or layer boundaries.
TEST(MediumState, EarlierStateFilesAreRead) {
  const std::string head = "melvaro-vrec-medium 1\n";
  const struct {
    std::string text;
    TBackgroundFormat format;
  } plus[] = {
      {head + "kind dvd+rw\ncapacity 2295104\nformatted 1\ncomplete 0\nrecorded-end 64\n",
       TBackgroundFormat::Complete},
      {head + "kind dvd+rw\ncapacity 2295104\nformatted 0\ncomplete 0\nrecorded-end 0\n",
       TBackgroundFormat::None},
  };
  for (const auto& c : plus) {
    std::string error;
    const auto m = TMedium::Parse(c.text, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->backgroundFormat, c.format);
    EXPECT_EQ(m->TakesWrites(), c.format == TBackgroundFormat::Complete);
  }
  std::string error;
  const auto rw = TMedium::Parse(head + "kind dvd-rw\ncapacity 2295104\n", &error);
  ASSERT_TRUE(rw) << error;
  EXPECT_FALSE(rw->minimallyBlanked);
  const auto dl = TMedium::Parse(head + "kind dvd+r-dl\ncapacity 4173824\n", &error);
  ASSERT_TRUE(dl) << error;
  EXPECT_EQ(dl->LayerZeroCapacity(), 4173824u / 2);
}

TEST(MediumState, DamagedStateIsRefused) {
  const std::string good = TMedium::Blank(TMediumKind::DvdPlusR).Serialize();
  const char* cases[] = {
      "",
      "melvaro-vrec-medium 2\nkind dvd+r\n",
      "melvaro-vrec-medium 1\nkind dvd+x\n",
      "melvaro-vrec-medium 1\ncapacity 100\n",
      "melvaro-vrec-medium 1\nkind cd-r\ncapacity 1000\nsession open\ntrack 900 200 0 0 0 4\n",
      "melvaro-vrec-medium 1\nkind cd-r\ntrack 0 1 0 0 0 4\n",
      "melvaro-vrec-medium 1\nkind cd-r\ncapacity 12x\n",
      "melvaro-vrec-medium 1\nkind dvd+rw\nbackground-format paused 0 0\n",
      "melvaro-vrec-medium 1\nkind dvd+rw\nbackground-format running 5\n",
      "melvaro-vrec-medium 1\nkind dvd+r-dl\ncapacity 4173824\nlayer-zero 5000000\n",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(TMedium::Parse(text, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_TRUE(TMedium::Parse(good, &error)) << error;
}

class Persistence : public TVrecTest {};

TEST_F(Persistence, ASecondProcessSeesTheSameDiscAndAppendsToIt) {
  Make(TMediumKind::DvdPlusR);
  ASSERT_EQ(Answer(SetWriteParameters(2, 0xC4, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 64, 0x21)), "good");
  ASSERT_EQ(Answer(Sync()), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  ASSERT_EQ(Answer(Close(2)), "good");

  auto other = Reopen();
  std::swap(unit, other);  // talk to the second unit
  EXPECT_EQ(DiscInfo().sessions, 2);
  EXPECT_EQ(Read(63, 1)[0], 0x21 + 63);
  ASSERT_EQ(Answer(SetWriteParameters(2, 0xC4, 0x08)), "good");
  ASSERT_EQ(Answer(Write(64, 32, 0x42)), "good");
  ASSERT_EQ(Answer(Close(1, 2)), "good");
  ASSERT_EQ(Answer(Close(2)), "good");
  std::swap(unit, other);  // the first one notices the change
  EXPECT_EQ(DiscInfo().sessions, 3);
  EXPECT_EQ(Read(64, 1)[0], 0x42);
  other.reset();
}

TEST_F(Persistence, AProcessDyingMidBurnLeavesTheClosedSessionsReadable) {
  Make(TMediumKind::CdR);
  unit.reset();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TLogicalUnit u(TDriveConfig{}, std::make_unique<TDriveStore>(folder, 0));
    auto run = [&](TBytes cdb, TBytes data = {}) {
      return u.Execute(cdb.data(), cdb.size(),
                       data.empty() ? TDataDirection::None : TDataDirection::Out, data.data(),
                       static_cast<uint32_t>(data.size()));
    };
    TBytes page(60, 0);
    page[8] = 0x05, page[9] = 0x32, page[10] = 0x01, page[11] = 0xC4, page[12] = 0x08;
    run({0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, page);
    run({0x2A, 0, 0, 0, 0, 0x00, 0, 0x01, 0x2C, 0}, TBytes(300 * 2048, 0x5A));
    run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    run({0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0});
    for (uint32_t b = 11700; b < 11700 + 27 * 20; b += 27) {
      TBytes cdb = {0x2A, 0, 0, 0, 0, 0, 0, 0, 27, 0};
      PutBe32(&cdb[2], b);
      run(cdb, TBytes(27 * 2048, 0x6B));
    }
    _exit(0);  // no destructors, no saving: as if the process had been killed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));

  MakeEmpty();
  const TDiscInfo disc = DiscInfo();
  EXPECT_EQ(disc.status, 1);
  const TTrackInfo first = TrackInfo(1);
  EXPECT_EQ(first.size, 300u);
  EXPECT_FALSE(first.nwaValid) << "session 1 stays closed";
  const TBytes data = Read(0, 300);
  ASSERT_EQ(data.size(), 300u * 2048);
  EXPECT_EQ(data.front(), 0x5A);
  EXPECT_EQ(data.back(), 0x5A);
}

TEST_F(Persistence, ADamagedStateFileShowsNoMedium) {
  Make(TMediumKind::CdR);
  unit.reset();
  std::ofstream(folder + "/drive0.state") << "tray closed\nmelvaro-vrec-medium 1\nkind ?\n";
  MakeEmpty();
  EXPECT_EQ(Answer(TestUnitReady()), "2/3A/01");
  std::string error;
  TDriveStore store(folder, 0);
  EXPECT_FALSE(store.Refresh(&error));
  EXPECT_NE(error.find("drive0.state"), std::string::npos) << error;
}

TEST_F(Persistence, FaultsSwitchedByAnotherProcessArePickedUp) {
  Make(TMediumKind::CdR);
  TDriveStore tool(folder, 0);
  std::string error;
  ASSERT_TRUE(tool.Refresh(&error)) << error;
  ASSERT_TRUE(tool.Faults().Apply("no-medium", &error));
  ASSERT_TRUE(tool.SaveFaults(&error)) << error;
  EXPECT_EQ(Answer(TestUnitReady()), "2/3A/01");
  ASSERT_TRUE(tool.Faults().Apply("clear", &error));
  ASSERT_TRUE(tool.SaveFaults(&error));
  EXPECT_EQ(Answer(TestUnitReady()), "good");
}

}  // namespace
}  // namespace melvaro::vrec::test
