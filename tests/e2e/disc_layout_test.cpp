// TDiscBurner: its defaults, and the layout for a disc, which starts at the next
// writable block of the medium in the virtual drive.
#include "burner/disc_burner.h"
#include "platform/byte_order.h"
#include "support/vrec_drive.h"

namespace melvaro::test {
namespace {

// Registers the shared virtual-recorder folder with googletest, which sets it up before these
// tests run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TVrecFolderEnvironment);

class DiscLayout : public TVrecDriveTest {
 protected:
  void SetUp() override {
    TVrecDriveTest::SetUp();
    burner = std::make_unique<TDiscBurner>(*transport, clock);
    // Records every debug message with its type, so tests can check whether the layout reported
    // anything.
    burner->OnDebugMessage = [this](TSCSIDevice*, const std::string& m, uint8_t type) {
      messages.emplace_back(m, type);
    };
  }
  void TearDown() override {
    // The burner is destroyed before the base TearDown, since it was built on the base's transport
    // and clock.
    burner.reset();
    TVrecDriveTest::TearDown();
  }
  uint32_t LayOutForTheDisc() {
    burner->SelectDevice(burner->DeviceList().at(kDvdDrive));
    // BurnPreparing is set only around LayoutImage, so the layout asks the selected drive for its
    // start block; BuildHeader then fills HeaderStream for that layout.
    burner->BurnPreparing = true;
    burner->LayoutImage(false);
    burner->BurnPreparing = false;
    burner->BuildHeader(false);
    return burner->Compilation().StartBlock;
  }
  std::unique_ptr<TDiscBurner> burner;
  std::vector<std::pair<std::string, uint8_t>> messages;
};

TEST_F(DiscLayout, Defaults) {
  EXPECT_TRUE(burner->UnderrunProtection);
  EXPECT_FALSE(burner->TestWrite);
  EXPECT_FALSE(burner->FinalizeDisc);
  EXPECT_TRUE(burner->FinalizeTrack);
  EXPECT_FALSE(burner->Compilation().ReplaceFile);
  EXPECT_FALSE(burner->PerformOPC);
  EXPECT_TRUE(burner->Compilation().JolietFileSystem);
  EXPECT_TRUE(burner->Compilation().WritePostGap);
  EXPECT_FALSE(burner->DoDebug);
  EXPECT_EQ(burner->Version, "1.23");
  EXPECT_EQ(burner->ReadSpeed, 0);
  EXPECT_EQ(burner->WriteSpeed(), 0);
  EXPECT_EQ(burner->Compilation().DirectoryCount(), 0u);
  EXPECT_EQ(burner->CacheSize(), 4194304u);
  // 1000 is raised to 2097152; 3000001 is rounded down to whole 2048-byte blocks, 1464 × 2048 =
  // 2998272.
  burner->SetCacheSize(1000);
  EXPECT_EQ(burner->CacheSize(), 2097152u);
  burner->SetCacheSize(3000001);
  EXPECT_EQ(burner->CacheSize(), 2998272u);
}

TEST_F(DiscLayout, ASecondSessionOnACdStartsAtTheNextWritableBlock) {
  burner->Compilation().RockRidge = false;  // the plain ISO 9660 layout
  Load(vrec::TMediumKind::CdR);
  WriteTrack(kKindCdR, 3000);
  CloseSession(kKindCdR, 1, false);
  const uint32_t start = LayOutForTheDisc();
  // With start 14400, PathTableL must be 14419 and FirstFileBlock 14425.
  EXPECT_EQ(start, 3000u + 11400);
  EXPECT_EQ(burner->Compilation().PathTableL, start + 16 + 3);
  EXPECT_EQ(burner->Compilation().FirstFileBlock, start + 16 + 3 + 4 + 2)
      << "no padding after block 150";
  EXPECT_EQ(burner->Compilation().ImageBlockCount, burner->Compilation().VolumeEnd - start);
  // The header stream's block 16 holds the primary volume descriptor; offsets 80 and 158 hold its
  // volume space size and the root directory's extent, both little-endian.
  const uint8_t* pvd = burner->Compilation().HeaderStream().data() + 16 * 2048;
  EXPECT_EQ(GetLe32(pvd + 80), burner->Compilation().VolumeEnd)
      << "the volume counts every earlier block";
  EXPECT_EQ(GetLe32(pvd + 158), burner->Compilation().IsoDirArea);
  // DoDebug is false by default, so only BuildHeader can have set it.
  EXPECT_TRUE(burner->DoDebug) << "switched on again by the header";
  EXPECT_TRUE(messages.empty());
}

TEST_F(DiscLayout, OverwritableMediaStartAfterTheVolumeOnTheDisc) {
  Load(vrec::TMediumKind::DvdPlusRw);
  const uint8_t list[12] = {0, 0x82, 0, 8, 0, 0x23, 5, 0x40, 0x98, 0, 0, 0};
  // Formats the DVD+RW and waits for it, so WriteTrack can record a 3000-block volume.
  ASSERT_TRUE(device->FormatUnit(0x11, list, sizeof list));
  ASSERT_TRUE(device->WaitForReady(10000, 1000));
  WriteTrack(kKindDvdPlusRw, 3000);
  EXPECT_EQ(LayOutForTheDisc(), 3000u) << "the volume space size of the ISO volume";
}

TEST_F(DiscLayout, NoNextWritableBlockIsReportedAndTheLayoutGoesOn) {
  vrec::TDriveStore store(TVrecFolderEnvironment::folder, kDvdDrive);
  std::string error;
  store.Refresh(&error);
  store.RemoveMedium(&error);
  // With no medium the start falls back to 0, and the layout goes on from there.
  EXPECT_EQ(LayOutForTheDisc(), 0u);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(),
            (std::pair<std::string, uint8_t>{">>> ERROR GETTING NEXT WRITABLE ADDRESS", 0}));
  // Laid out from block 0, the first file lands at block 150.
  EXPECT_EQ(burner->Compilation().FirstFileBlock, 150u);
}

}  // namespace
}  // namespace melvaro::test
