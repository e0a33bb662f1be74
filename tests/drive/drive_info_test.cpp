// Selecting a drive, its model switches and capabilities, speed texts, and the
// WaitForReady loops, against scripted drive answers and the fake clock.
#include "support/scripted_drive.h"

namespace melvaro::test {
namespace {

class DriveInfo : public TScriptedDriveTest {
 protected:
  std::vector<std::string> Messages() { return messages; }
  void Capture() {
    device->OnDebugMessage = [this](TSCSIDevice*, const std::string& m, uint8_t type) {
      if (type == 0) messages.push_back(m);
    };
  }
  std::vector<std::string> messages;
};

// SelectDevice reads the host adapter from the first field of the identifier, and stores the whole
// identifier as the device name. The handler counts OnDeviceChange calls, so a selection that
// fails can be told apart from one that fires the event.
TEST_F(DriveInfo, SelectDeviceTakesTheAddressFromTheEntry) {
  Start();
  Capture();
  int changes = 0;
  device->OnDeviceChange = [&](TSCSIDevice*) { ++changes; };
  device->SelectDevice("1:0:0");
  EXPECT_EQ(device->HaId(), 1);
  EXPECT_EQ(device->DeviceName(), "1:0:0");
  EXPECT_EQ(device->InquiryName(), "SCRIPTED RECORDER         1.00");
  // The size check makes sure the name keeps the padding between its fields exactly as the drive
  // reports it.
  EXPECT_EQ(device->InquiryName().size(), 30u);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(messages.empty());

  // The identifiers are: one with only two fields, one with a non-numeric first field, and one
  // with a non-numeric last field. Each must clear the whole selection. That means HaId is
  // kNoDrive, the type is 7Fh and the name is empty, not only that a message appears.
  for (const char* bad : {"1:0", "x:0:0,C: SOMETHING", "1:0:y,C:"}) {
    messages.clear();
    device->SelectDevice(bad);
    EXPECT_EQ(messages, std::vector<std::string>{"INVALID DEVICE ID / NOT A CD OR DVD DRIVE"})
        << bad;
    EXPECT_EQ(device->HaId(), kNoDrive);
    EXPECT_EQ(device->DeviceType(), 0x7F);
    EXPECT_EQ(device->DeviceName(), "");
  }
  messages.clear();
  // The changes count is still 1 here. This shows that none of the failed selections above fired
  // OnDeviceChange.
  device->SelectDevice("");
  EXPECT_TRUE(messages.empty()) << "an empty identifier fails silently";
  EXPECT_EQ(changes, 1);

  // A direct-access device (type 00h) gives exactly one rejection message. A write-once device
  // (04h) is accepted and takes host adapter 0.
  TScriptedDriveSpec disk;
  disk.deviceType = 0x00;
  Start(disk);
  Capture();
  Select();
  EXPECT_EQ(messages.size(), 1u) << "not a CD or DVD drive";
  TScriptedDriveSpec worm;
  worm.deviceType = 0x04;
  Start(worm);
  Select();
  EXPECT_EQ(device->DeviceType(), 0x04) << "a write-once device can be selected";
  EXPECT_EQ(device->HaId(), 0);
}

// Model matching depends on position within the padded vendor and product fields. "DVR-104" moved
// one character to the right is not a slow-ready drive, although the WaitForReady test below finds
// it is one when aligned. A "TDK" string moved into the product field does not get the slow-erase
// switch.
TEST_F(DriveInfo, ModelSwitches) {
  struct {
    const char* vendor;
    const char* product;
    bool underrun, linkSize, slowErase, closeImmediate, slowReady;
  } cases[] = {
      {"PLEXTOR ", "DVDR   PX-716A  ", false, false, false, true, false},
      {"RICOH   ", "CD-W512EB       ", true, false, false, true, false},
      {"YAMAHA  ", "CRX175E         ", false, true, false, true, false},
      {"SONY    ", "CD-RW  CRX800E  ", false, true, false, true, false},
      {"MATSHITA", "UJDA750 DVD/CDRW", false, false, true, true, false},
      {"TDK     ", "CDRW321040X     ", false, false, true, false, false},
      {"PIONEER ", "DVD-RW  DVR-103 ", false, false, false, true, true},
      {"PIONEER ", " DVD-RW  DVR-104", false, false, false, true, false},
      {"TD      ", "TDKCDRW         ", false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + c.product);
    TScriptedDriveSpec spec;
    spec.vendor = c.vendor;
    spec.product = c.product;
    Start(spec);
    Select();
    EXPECT_EQ(device->UnderrunByModel(), c.underrun);
    EXPECT_EQ(device->LinkSizeByModel(), c.linkSize);
    EXPECT_EQ(device->SlowEraseDrive(), c.slowErase);
    EXPECT_EQ(device->CloseSessionImmediate(), c.closeImmediate);
    EXPECT_EQ(device->SlowReadyDrive(), c.slowReady);
    // capUnderrunProtection is set for every row, including rows where UnderrunByModel is false.
    // So the capability does not come from the model switch alone.
    EXPECT_EQ((device->DeviceCapabilities() & TSCSIDevice::capUnderrunProtection) != 0, true);
  }
}

TEST_F(DriveInfo, CapabilitiesFromPage2AAndFeatures) {
  TScriptedDriveSpec spec;
  spec.page2A[0] = 0x3B;  // CD-R, CD-RW, DVD-ROM, DVD-R, DVD-RAM; no method 2
  spec.page2A[1] = 0x03;  // CD-R, CD-RW writing only
  spec.page2A[2] = 0x00;  // no underrun protection
  // With both reported speeds at 0, the expectations below show each one replaced by 1385 kB/s.
  // The maximum read speed keeps the spec's own figure.
  spec.features = {{0x2A, 0x01}, {0x3B, 0x00}, {0x2F, 0x01}};
  spec.maxWriteSpeed = 0;
  spec.currentWriteSpeed = 0;
  Start(spec);
  ASSERT_TRUE(device->ReadCapabilities());
  using D = TSCSIDevice;
  const uint32_t expected = D::capReadCDR | D::capReadCDRW | D::capReadDVDROM | D::capReadDVDR |
                            D::capReadDVDRW | D::capReadDVDRAM | D::capReadDVDPlusR |
                            D::capReadDVDPlusRW | D::capReadDVDPlusRDL | D::capWriteCDR |
                            D::capWriteCDRW | D::capWriteDVDPlusR | D::capWriteDVDPlusRW |
                            D::capWriteDVDR | D::capWriteDVDRW;
  EXPECT_EQ(device->DeviceCapabilities(), expected);
  EXPECT_EQ(device->MaxWriteSpeed(), 1385) << "a speed of 0 counts as 1385 kB/s";
  EXPECT_EQ(device->CurrentWriteSpeed(), 1385);
  EXPECT_EQ(device->MaxReadSpeed(), 7056);
  EXPECT_EQ(device->DeviceMaxWriteSpeed(), 1385);

  // Only the feature byte changes from 01h to 46h. Writing DVD-R goes away while reading DVD-R
  // stays. The block descriptor checks that the capabilities page is found after it, starting with
  // its page code 2Ah.
  spec.features = {{0x2F, 0x46}};  // present, but byte 4 is not exactly 01h
  spec.page2A[1] = 0x00;
  spec.blockDescriptor = true;
  Start(spec);
  ASSERT_TRUE(device->ReadCapabilities());
  EXPECT_TRUE(device->DeviceCapabilities() & D::capReadDVDR);
  EXPECT_FALSE(device->DeviceCapabilities() & D::capWriteDVDR);
  EXPECT_EQ(device->CapabilitiesPage()[0], 0x2A) << "found after the block descriptor";

  // When MODE SENSE(10) fails with ILLEGAL REQUEST 24h/00h, ReadCapabilities returns false and
  // leaves no capabilities and no write speed behind.
  hook = [](TSCSIRequest& r) {
    if (r.CDB[0] != 0x5A) return false;
    CheckCondition(r, 5, 0x24, 0);
    return true;
  };
  EXPECT_FALSE(device->ReadCapabilities());
  EXPECT_EQ(device->MaxWriteSpeed(), 0);
  EXPECT_EQ(device->DeviceCapabilities(), 0u);
}

TEST(SpeedText, FactorAndGroupedKilobytes) {
  struct {
    uint16_t speed;
    uint8_t kind;
    const char* text;
  } cases[] = {
      {2770, 8, "2.0X(2,770 KB/s)"},  {7056, 2, "40X(7,056 KB/s)"},
      {11080, 5, "63X(11,080 KB/s)"}, {16620, 10, "12.0X(16,620 KB/s)"},
      {1385, 6, "1.0X(1,385 KB/s)"},  {176, 1, "1X(176 KB/s)"},
      {5540, 11, "31X(5,540 KB/s)"},  {2077, 7, "1.5X(2,077 KB/s)"},
  };
  // The cases show two styles. Some kinds give a whole-number factor of the CD speed: 7056 gives
  // 40X, and 11080 rounds to 63X. Others give a one-decimal factor of 1385 kB/s: 2770 gives 2.0X,
  // and 2077 rounds to 1.5X. The kilobytes are grouped by thousands with commas.
  for (const auto& c : cases) EXPECT_EQ(TSCSIDevice::SpeedText(c.speed, c.kind), c.text);
}

class WaitForReady : public TScriptedDriveTest {
 protected:
  // The drive is not ready (NOT READY 04h/01h) for the first `busy` commands of `op`.
  void NotReadyFor(uint8_t op, int busy) {
    // The counter lives in the lambda, so each call to NotReadyFor starts counting again from
    // zero. Commands after the first `busy` matching ones fall through to the scripted answers.
    hook = [op, busy, count = 0](TSCSIRequest& r) mutable {
      if (r.CDB[0] != op || count++ >= busy) return false;
      CheckCondition(r, 2, 0x04, 0x01);
      return true;
    };
  }
  std::vector<unsigned> sleeps;
};

TEST_F(WaitForReady, BudgetsAndIntervals) {
  Start();
  // A CD-R medium makes WaitForReady run its disc-information refresh loop. The DVD-RAM case below
  // skips that loop.
  device->CurrentMediumKind = kKindCdR;
  // Ready at once: one interval's sleep, one refresh, one TEST UNIT READY.
  uint64_t before = clock.now;
  EXPECT_TRUE(device->WaitForReady(10000, 500));
  EXPECT_EQ(clock.now - before, 500u);

  // Becoming ready: three more refreshes.
  NotReadyFor(0x51, 3);
  before = clock.now;
  EXPECT_TRUE(device->WaitForReady(10000, 1000));
  // Three NOT READY answers to READ DISC INFORMATION plus the ready one take four 1000 ms
  // intervals, 4000 ms in all.
  EXPECT_EQ(clock.now - before, 4000u);

  // A budget below one interval ends after the first sleep.
  NotReadyFor(0x51, 100);
  before = clock.now;
  EXPECT_FALSE(device->WaitForReady(300, 1000));
  EXPECT_EQ(clock.now - before, 1000u);

  // Never ready within the budget.
  before = clock.now;
  EXPECT_FALSE(device->WaitForReady(10000, 1000));
  // A 10000 ms budget with 1000 ms intervals ends after 11 sleeps. The wait runs one interval past
  // the budget before it gives up.
  EXPECT_EQ(clock.now - before, 11000u);

  // DVD-RAM skips the refresh loop, then asks REQUEST SENSE.
  device->CurrentMediumKind = kKindDvdRam;
  hook = nullptr;
  before = clock.now;
  const size_t seen = backend->Seen().size();
  EXPECT_TRUE(device->WaitForReady(10000, 1000)) << "no refresh loop: straight to the tests";
  EXPECT_EQ(clock.now - before, 1000u);
  std::vector<uint8_t> ops;
  for (size_t i = seen; i < backend->Seen().size(); ++i) ops.push_back(backend->Seen()[i].cdb[0]);
  // The DVD-RAM path sends two TEST UNIT READY commands and then REQUEST SENSE, within a single
  // interval.
  EXPECT_EQ(ops, (std::vector<uint8_t>{0x00, 0x00, 0x03}));
  // This resets the medium kind so later use of the fixture's device does not take the CD-R or
  // DVD-RAM path.
  device->CurrentMediumKind = 0;
}

TEST_F(WaitForReady, SlowDrivesFirstPollEveryOneAndAHalfSeconds) {
  TScriptedDriveSpec spec;
  spec.vendor = "PIONEER ";
  spec.product = "DVD-RW  DVR-104 ";
  Start(spec);
  Select();
  ASSERT_TRUE(device->SlowReadyDrive());
  NotReadyFor(0x00, 2);
  const uint64_t before = clock.now;
  EXPECT_TRUE(device->WaitForReady(20000, 1000));
  // Two not-ready TEST UNIT READY answers cost three 1500 ms sleeps and one ordinary 1000 ms
  // interval, 5500 ms in all.
  EXPECT_EQ(clock.now - before, 3 * 1500u + 1000u);
}

}  // namespace
}  // namespace melvaro::test

namespace melvaro::test {
namespace {

// A CD that reports 255 sessions: the track after them cannot be named with one byte, so
// the space queries ask for the invisible track (FFh) instead of failing.
TEST_F(DriveInfo, TwoHundredFiftyFiveSessions) {
  Start();
  hook = [](TSCSIRequest& r) {
    if (r.CDB[0] == 0x51) {
      r.BufPointer[2] = 0x01 | 0x04;  // incomplete, last session incomplete
      r.BufPointer[4] = 255;
      r.BufPointer[6] = 255;
      return true;
    }
    if (r.CDB[0] == 0x52) {
      PutBe32(r.BufPointer + 8, 300000);   // start
      PutBe32(r.BufPointer + 12, 300000);  // next writable address
      PutBe32(r.BufPointer + 16, 59849);   // free
      PutBe32(r.BufPointer + 24, 59849);   // size
      return true;
    }
    if (r.CDB[0] == 0x43) {  // no ATIP, no TOC
      CheckCondition(r, 5, 0x24, 0);
      return true;
    }
    if (r.CDB[0] == 0x23) {  // a capacity that means "ask the track"
      PutBe32(r.BufPointer + 4, 0xFFFD0001);
      return true;
    }
    return false;
  };
  EXPECT_EQ(device->SessionCount(), 255);
  // The used blocks are the start address of the track after the sessions, 300000.
  EXPECT_EQ(device->UsedBlocks(), 300000u);
  uint8_t lastTrackAsked = 0;
  // Byte 5 of READ TRACK INFORMATION names the track. The last query sent must name FFh, because
  // track 256 does not fit in one byte.
  for (const auto& seen : backend->Seen())
    if (seen.cdb[0] == 0x52) lastTrackAsked = seen.cdb[5];
  EXPECT_EQ(lastTrackAsked, 0xFF);
  // 300000 + 59849 = 359849.
  EXPECT_EQ(device->DiscCapacity(), 300000u + 59849) << "start + free of the track after them";
  // This rescan catches the query DiscCapacity itself sent, which must also have named FFh.
  for (const auto& seen : backend->Seen())
    if (seen.cdb[0] == 0x52) lastTrackAsked = seen.cdb[5];
  EXPECT_EQ(lastTrackAsked, 0xFF);
}

}  // namespace
}  // namespace melvaro::test
