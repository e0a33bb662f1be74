// What a virtual drive is up to, as the engine tells it through the plug-in: ready, no
// disc with the tray closed, the tray open, busy blanking; and the tray moved as a
// desktop's eject button moves it.
#include "support/vrec_drive.h"

namespace melvaro::test {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TVrecFolderEnvironment);

using S = TSCSIDevice::TDriveState;
using M = TSCSIDevice::TTrayMove;

class DriveState : public TVrecDriveTest {
 protected:
  // Whether drive 0's tray is open, as its state file says.
  bool TrayOpen() {
    vrec::TDriveStore store(TVrecFolderEnvironment::folder, kDvdDrive);
    std::string error;
    store.Refresh(&error);
    return store.TrayOpen();
  }
  // Drive 0 without a medium, its tray as given.
  void Empty(bool trayOpen) {
    vrec::TDriveStore store(TVrecFolderEnvironment::folder, kDvdDrive);
    std::string error;
    store.Refresh(&error);
    ASSERT_TRUE(store.RemoveMedium(&error)) << error;
    store.SetTrayOpen(trayOpen);
    ASSERT_TRUE(store.SaveState(&error)) << error;
  }
};

TEST_F(DriveState, EachStateAsTheDriveReportsIt) {
  const struct {
    const char* name;
    std::function<void()> make;
    S expected;
  } cases[] = {
      {"a blank CD-R", [this] { Load(vrec::TMediumKind::CdR); }, S::Ready},
      {"a written DVD+R",
       [this] {
         Load(vrec::TMediumKind::DvdPlusR);
         WriteTrack(kKindDvdPlusR, 100);
       },
       S::Ready},
      {"no disc, the tray closed", [this] { Empty(false); }, S::NoDisc},
      {"no disc, the tray open", [this] { Empty(true); }, S::TrayOpen},
      {"a disc, the tray opened by the drive",
       [this] {
         Load(vrec::TMediumKind::CdRw);
         ASSERT_TRUE(device->EjectMedium(true)) << device->LastErrorText();
       },
       S::TrayOpen},
      {"a disc the drive does not see",
       [this] {
         Load(vrec::TMediumKind::CdR);
         SetFaults("no-medium");
       },
       S::NoDisc},
      {"a CD-RW being blanked",
       [this] {
         Load(vrec::TMediumKind::CdRw);
         ASSERT_TRUE(device->Blank(0)) << device->LastErrorText();  // 0.6 s here
       },
       S::BecomingReady},
      {"a medium change not yet reported",
       [this] {
         Load(vrec::TMediumKind::CdR);
         SetFaults("unit-attention=pending");
       },
       S::Ready},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetFaults("clear");
    c.make();
    Select(kDvdDrive);
    EXPECT_EQ(static_cast<int>(device->DriveState()), static_cast<int>(c.expected))
        << device->LastErrorText();
    EXPECT_EQ(device->DriveHolder(), "") << "a plug-in's drive names nobody";
    // What was blanking ends before the next case.
    if (c.expected == S::BecomingReady) EXPECT_TRUE(device->WaitForOperation(60000, 50));
  }
  SetFaults("clear");
}

TEST_F(DriveState, NoDriveSelected) {
  device->SelectDevice("");
  EXPECT_EQ(static_cast<int>(device->DriveState()), static_cast<int>(S::NotReady));
  EXPECT_FALSE(device->LastErrorText().empty());
}

// Eject as a toggle: a closed tray opens (the disc written out first), an open one
// closes, with or without a disc in it.
TEST_F(DriveState, TheTrayTogglesOpenAndClosed) {
  Load(vrec::TMediumKind::CdR);
  EXPECT_EQ(static_cast<int>(device->ToggleTray()), static_cast<int>(M::Opened));
  EXPECT_TRUE(TrayOpen());
  EXPECT_EQ(static_cast<int>(device->DriveState()), static_cast<int>(S::TrayOpen));
  EXPECT_EQ(static_cast<int>(device->ToggleTray()), static_cast<int>(M::Closed));
  EXPECT_FALSE(TrayOpen());
  EXPECT_EQ(static_cast<int>(device->DriveState()), static_cast<int>(S::Ready));
  // Without a disc.
  Empty(false);
  EXPECT_EQ(static_cast<int>(device->ToggleTray()), static_cast<int>(M::Opened));
  EXPECT_EQ(static_cast<int>(device->DriveState()), static_cast<int>(S::TrayOpen));
  EXPECT_EQ(static_cast<int>(device->ToggleTray()), static_cast<int>(M::Closed));
  EXPECT_EQ(static_cast<int>(device->DriveState()), static_cast<int>(S::NoDisc));
  // Closing a closed tray is no error.
  EXPECT_TRUE(device->CloseTray());
  EXPECT_FALSE(TrayOpen());
  // A disc whose removal a program prevented still comes out: the toggle allows it first.
  Load(vrec::TMediumKind::CdR);
  ASSERT_TRUE(device->AllowMediumRemoval(false));
  EXPECT_EQ(static_cast<int>(device->ToggleTray()), static_cast<int>(M::Opened));
  EXPECT_TRUE(TrayOpen());
}

}  // namespace
}  // namespace melvaro::test
