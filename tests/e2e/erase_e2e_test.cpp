// Erasing written virtual discs through the engine: the disc reads blank afterwards,
// the end arrives on the main thread, and a drive that refuses is reported at once.
#include <algorithm>

#include "platform/dispatcher.h"
#include "support/vrec_drive.h"

namespace melvaro::test {
namespace {

class EraseDisc : public TVrecDriveTest {
 protected:
  void SetUp() override {
    TVrecDriveTest::SetUp();
    device->Dispatcher = &dispatcher;
    device->OnEraseDone = [this](TSCSIDevice*, bool withError) { done.push_back(withError); };
  }
  // Loads the medium and records a closed session of 2000 blocks on it.
  void Written(vrec::TMediumKind medium, uint8_t kind) {
    Load(medium);
    if (kind == kKindDvdPlusRw) {
      const uint8_t list[12] = {0, 0x82, 0, 8, 0, 0x23, 5, 0x40, 0x98, 0, 0, 0};
      ASSERT_TRUE(device->FormatUnit(0x11, list, sizeof list));
      ASSERT_TRUE(device->WaitForReady(10000, 1000));
    }
    WriteTrack(kind, 2000);
    CloseSession(kind, 1, false);
  }
  void EraseAndWait(uint8_t blankType) {
    ASSERT_TRUE(device->StartErase(blankType)) << device->LastErrorText();
    EXPECT_TRUE(device->Erasing());
    ASSERT_TRUE(dispatcher.RunUntil([&] { return !done.empty(); }, 60000));
    EXPECT_FALSE(device->Erasing());
  }
  TQueueDispatcher dispatcher;
  std::vector<bool> done;
};

TEST_F(EraseDisc, RewritableMediaReadBlankAfterwards) {
  struct {
    vrec::TMediumKind medium;
    uint8_t kind, blankType;
  } cases[] = {
      {vrec::TMediumKind::CdRw, kKindCdRw, 1},
      {vrec::TMediumKind::CdRw, kKindCdRw, 0},
      {vrec::TMediumKind::DvdRwSeq, kKindDvdRwSequential, 1},
      {vrec::TMediumKind::DvdRwRo, kKindDvdRwRestricted, 1},
      {vrec::TMediumKind::DvdPlusRw, kKindDvdPlusRw, 1},
      {vrec::TMediumKind::DvdRam, kKindDvdRam, 1},
      {vrec::TMediumKind::DvdRam, kKindDvdRam, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(vrec::KindInfo(c.medium).name) + " type " +
                 std::to_string(c.blankType));
    done.clear();
    Written(c.medium, c.kind);
    ASSERT_GT(device->VolumeBlocks(), 0u) << "a volume before the erase";
    EraseAndWait(c.blankType);
    EXPECT_EQ(done, std::vector<bool>{false});
    EXPECT_EQ(device->VolumeBlocks(), 0u) << "no volume afterwards";
    TDisc disc;
    device->GetDiscInfo(disc);
    EXPECT_TRUE(disc.Ready);
    if (c.kind == kKindCdRw || c.kind == kKindDvdRwSequential || c.kind == kKindDvdRwRestricted) {
      EXPECT_EQ(disc.DiscState, 0) << "empty";
      EXPECT_EQ(device->MediumKind(), c.kind == kKindCdRw ? kKindCdRw : kKindDvdRwSequential);
    }
  }
}

// The virtual recorder gives its progress in the sense data while it blanks or formats:
// the erase shows that figure (far ahead of the estimate from the time such an erase
// takes on a real drive), never going back, never 100 before the end.
TEST_F(EraseDisc, ProgressIsTheDrivesOwn) {
  struct {
    vrec::TMediumKind medium;
    uint8_t kind, blankType;
  } cases[] = {
      {vrec::TMediumKind::CdRw, kKindCdRw, 0},      // BLANK: 04h/07h
      {vrec::TMediumKind::DvdRam, kKindDvdRam, 0},  // FORMAT UNIT: 04h/04h
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(vrec::KindInfo(c.medium).name) + " type " +
                 std::to_string(c.blankType));
    done.clear();
    Written(c.medium, c.kind);
    ASSERT_TRUE(device->StartErase(c.blankType)) << device->LastErrorText();
    std::vector<int> seen;
    bool fromDrive = false;
    ASSERT_TRUE(dispatcher.RunUntil(
        [&] {
          if (!done.empty()) return true;
          const int p = device->EraseProgress();
          if (device->Erasing() && (seen.empty() || p != seen.back())) seen.push_back(p);
          fromDrive = fromDrive || device->EraseProgressFromDrive();
          return false;
        },
        60000));
    EXPECT_EQ(done, std::vector<bool>{false});
    EXPECT_TRUE(fromDrive);
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    const int highest = *std::max_element(seen.begin(), seen.end());
    EXPECT_GE(highest, 50) << "the drive's progress, not the time estimate";
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }) > 0,
              true);
    EXPECT_EQ(device->EraseProgress(), 0) << "no erase runs";
  }
}

TEST_F(EraseDisc, FullDvdPlusRwEraseOverwritesTheWholeDisc) {
  Written(vrec::TMediumKind::DvdPlusRw, kKindDvdPlusRw);
  EraseAndWait(0);
  EXPECT_EQ(done, std::vector<bool>{false});
  std::vector<uint8_t> block(2048, 0xFF);
  ASSERT_TRUE(device->ReadSectors(71000 * 32, 1, 2048, block.data()));
  EXPECT_EQ(block, std::vector<uint8_t>(2048, 0));
}

// The main thread waits for the erase thread while that thread hands OnEraseDone over
// to it: the wait runs the hand-over, so neither waits for the other for ever.
TEST_F(EraseDisc, WaitingOnTheMainThreadRunsTheHandOverOfTheEnd) {
  Written(vrec::TMediumKind::CdRw, kKindCdRw);
  ASSERT_TRUE(device->StartErase(1)) << device->LastErrorText();
  device->WaitForErase();
  EXPECT_EQ(done, std::vector<bool>{false});
  EXPECT_FALSE(device->Erasing());
}

// A drive object destroyed during an erase waits for the erase thread; the event is not
// raised, since its handler may belong to an object half destroyed.
TEST_F(EraseDisc, DestroyingTheDriveDuringAnEraseEndsWithoutItsEvent) {
  Written(vrec::TMediumKind::CdRw, kKindCdRw);
  ASSERT_TRUE(device->StartErase(0)) << device->LastErrorText();
  device.reset();
  EXPECT_TRUE(done.empty());
}

TEST_F(EraseDisc, ADriveThatRefusesReportsAtOnce) {
  Written(vrec::TMediumKind::CdRw, kKindCdRw);
  SetFaults("refuse-blank");
  EXPECT_FALSE(device->StartErase(1));
  EXPECT_EQ(done, std::vector<bool>{true}) << "before StartErase returned";
  EXPECT_FALSE(device->Erasing());
  EXPECT_GT(device->VolumeBlocks(), 0u) << "the disc is untouched";

  done.clear();
  Load(vrec::TMediumKind::CdR);
  EXPECT_FALSE(device->StartErase(1)) << "a CD-R cannot be blanked";
  EXPECT_EQ(done, std::vector<bool>{true});
}

TEST_F(EraseDisc, NoMediumDoesNotStart) {
  vrec::TDriveStore store(TVrecFolderEnvironment::folder, kDvdDrive);
  std::string error;
  store.Refresh(&error);
  store.RemoveMedium(&error);
  Select(kDvdDrive);
  EXPECT_FALSE(device->StartErase(1));
  EXPECT_TRUE(done.empty()) << "not ready: nothing is reported";
}

}  // namespace
}  // namespace melvaro::test
