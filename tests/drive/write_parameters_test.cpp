// Mode page 05h as the engine sends it for each medium kind and switch, the write-type
// trials, and the other recording parameter lists.
#include "support/scripted_drive.h"

namespace melvaro::test {
namespace {

// Scripted-drive fixture; Sent wraps one SetWriteParameters call and returns the MODE SELECT list
// it produced, if any.
class WriteParameters : public TScriptedDriveTest {
 protected:
  // Sends the page and returns the MODE SELECT data (empty when nothing was sent).
  std::vector<uint8_t> Sent(bool testWrite, bool underrun, bool flag, uint8_t kind,
                            bool finalize = false) {
    // Counting the lists before the call separates a new MODE SELECT from an earlier one, so kinds
    // that send nothing give an empty vector.
    const size_t before = ModeSelects().size();
    // FinalizeDisc is set on every call, so a case without finalize clears what an earlier case
    // left.
    device->FinalizeDisc = finalize;
    EXPECT_TRUE(device->SetWriteParameters(testWrite, underrun, flag, kind));
    const auto all = ModeSelects();
    return all.size() > before ? all.back() : std::vector<uint8_t>();
  }
};

TEST_F(WriteParameters, PageBytesByMediumKind) {
  Start();
  // The test-write and underrun bits depend on the capabilities read here, so the page is sent
  // only after them.
  device->ReadCapabilities();
  // CD media track-at-once; DVD-R and sequential DVD-RW incremental in fixed packets;
  // restricted-overwrite DVD-RW and DVD+R the page growisofs sends them.
  struct {
    // Expected page bytes 2, 3 and 5, and the packet size at bytes 10 to 13. Finalizing changes
    // only byte 3: C4h becomes 04h for CD-R, and C5h becomes 05h for DVD+R.
    uint8_t kind;
    bool finalize;
    uint8_t b2, b3, b5;
    uint32_t packet;
  } cases[] = {
      {kKindCdR, false, 0x01, 0xC4, 0x00, 0},
      {kKindCdRw, false, 0x01, 0xC4, 0, 0},
      {kKindCdRom, false, 0x01, 0xC4, 0, 0},
      {kKindDvdRom, false, 0x01, 0xC4, 0, 0},
      {kKindDdcdR, false, 0x01, 0xC4, 0, 0},
      {kKindCdR, true, 0x01, 0x04, 0, 0},
      {kKindDvdR, false, 0x20, 0xE5, 0x10, 16},
      {kKindDvdRwSequential, true, 0x20, 0xE5, 0x10, 16},
      {kKindDvdRw, false, 0x20, 0xE5, 0x10, 16},
      {kKindDvdRwRestricted, false, 0x00, 0x25, 0x00, 16},
      {kKindDvdPlusR, false, 0x00, 0xC5, 0x00, 0},
      {kKindDvdPlusR, true, 0x00, 0x05, 0x00, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.finalize ? " finalize" : ""));
    const auto list = Sent(false, false, false, c.kind, c.finalize);
    // 8 header bytes plus the page: 2 header bytes and 32h = 50 more, 8 + 2 + 50 = 60.
    ASSERT_EQ(list.size(), 60u) << "the drive's page length 32h + 10";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list[i], 0) << "header byte " << i;
    const uint8_t* p = &list[8];
    EXPECT_EQ(p[0], 0x05) << "PS cleared";
    EXPECT_EQ(p[1], 0x32);
    EXPECT_EQ(p[2], c.b2);
    EXPECT_EQ(p[3], c.b3);
    EXPECT_EQ(p[4], 0x08);
    EXPECT_EQ(p[5], c.b5);
    EXPECT_EQ(GetBe32(p + 10), c.packet);
    EXPECT_EQ(p[14], 0x00);
    EXPECT_EQ(p[15], 0x96);
    for (int i = 6; i <= 9; ++i) EXPECT_EQ(p[i], 0) << "byte " << i;
    // Bytes from 16 on pass through unchanged from the drive's own page, which the scripted drive
    // fills with A0h + offset.
    for (int i = 16; i < 52; ++i) EXPECT_EQ(p[i], 0xA0 + i) << "the drive's own byte " << i;
  }
  // DVD-RAM, DVD+RW and DVD+R DL get no MODE SELECT, yet SetWriteParameters still reports success.
  for (uint8_t kind : {kKindDvdRam, kKindDvdPlusRw, kKindDvdPlusRDl})
    EXPECT_TRUE(Sent(false, false, true, kind).empty()) << "nothing sent for kind " << int{kind};
}

TEST_F(WriteParameters, ADvdRwThatTakesNoIncrementalWritingIsWrittenDiscAtOnce) {
  Start();
  device->ReadCapabilities();
  // Feature 0021h reported but not current: a DVD-RW blanked minimally.
  hook = [](TSCSIRequest& r) {
    if (r.CDB[0] != 0x46 || r.CDB[3] != 0x21) return false;
    std::memset(r.BufPointer, 0, r.BufLen);
    PutBe32(r.BufPointer, 12);
    PutBe16(r.BufPointer + 8, 0x0021);
    r.BufPointer[10] = 0x00;  // not current
    return true;
  };
  EXPECT_FALSE(device->IncrementalWritable());
  // Without current incremental writing, sequential DVD-RW switches to write type 2. Byte 3
  // becomes 05h and the fixed packet size drops to 0.
  auto list = Sent(false, true, false, kKindDvdRwSequential);
  EXPECT_EQ(list[8 + 2] & 0x0F, 0x02) << "disc-at-once";
  EXPECT_EQ(list[8 + 3], 0x05) << "single session, variable packets";
  EXPECT_EQ(GetBe32(&list[8 + 10]), 0u);
  // DVD-R does not look at the feature and keeps write type 0.
  list = Sent(false, true, false, kKindDvdR);
  EXPECT_EQ(list[8 + 2] & 0x0F, 0x00) << "a DVD-R is always written incrementally";
}

TEST_F(WriteParameters, SimulationOnlyWhereTheMediumHasIt) {
  Start();
  device->ReadCapabilities();
  // For these kinds a requested test write sets bit 10h in page byte 2.
  for (uint8_t kind : {kKindCdR, kKindCdRw, kKindDvdR, kKindDvdRwSequential}) {
    EXPECT_TRUE(TSCSIDevice::SimulationPossible(kind));
    EXPECT_EQ(Sent(true, false, false, kind)[8 + 2] & 0x10, 0x10) << int{kind};
  }
  // These kinds still get the page, but with the test-write bit clear.
  for (uint8_t kind : {kKindDvdRwRestricted, kKindDvdPlusR}) {
    EXPECT_FALSE(TSCSIDevice::SimulationPossible(kind));
    EXPECT_EQ(Sent(true, false, false, kind)[8 + 2] & 0x10, 0) << int{kind};
  }
  for (uint8_t kind : {kKindDvdRam, kKindDvdPlusRw, kKindDvdPlusRDl})
    EXPECT_FALSE(TSCSIDevice::SimulationPossible(kind));
}

TEST_F(WriteParameters, UnderrunTestWriteAndLinkSize) {
  TScriptedDriveSpec spec;
  // Page 2Ah is changed so the drive claims neither test write nor underrun protection.
  spec.page2A[1] = 0x33;  // no test write
  spec.page2A[2] = 0x41;  // no buffer-underrun protection
  Start(spec);
  device->ReadCapabilities();
  auto list = Sent(true, true, false, kKindCdR);
  // With both capabilities missing, the requested test write and underrun protection leave byte 2
  // at plain track-at-once.
  EXPECT_EQ(list[8 + 2], 0x01) << "neither BUFE nor test write without the capability";
  // A test write also clears the multisession bits of byte 3 that a normal CD-R write sets (C4h
  // becomes 04h).
  EXPECT_EQ(list[8 + 3], 0x04) << "a test write closes nothing";

  spec.page2A[1] = 0x37;
  spec.page2A[2] = 0xC1;
  spec.product = "CD-RW  CRX800E  ";  // link size by model
  Start(spec);
  Select();
  EXPECT_TRUE(device->LinkSizeByModel());
  list = Sent(true, true, false, kKindCdR);
  // With the capabilities back, byte 2 combines 01h track-at-once, 40h underrun protection, 10h
  // test write and 20h for the model's link size: 71h.
  EXPECT_EQ(list[8 + 2], 0x01 | 0x20 | 0x40 | 0x10);
}

TEST_F(WriteParameters, TheDrivesPageIsSentWholeAtItsOwnLengthWithoutThePsBit) {
  TScriptedDriveSpec spec;
  // The drive answers MODE SENSE with a block descriptor. The list sent back must drop it, leaving
  // the descriptor length in bytes 6 and 7 at zero.
  spec.blockDescriptor = true;
  Start(spec);
  device->ReadCapabilities();
  auto list = Sent(false, false, false, kKindCdR);
  ASSERT_EQ(list.size(), 60u);
  EXPECT_EQ(list[6] | list[7], 0) << "no block descriptor is sent back";
  for (int i = 16; i < 52; ++i) EXPECT_EQ(list[8 + i], 0xA0 + i) << "page byte " << i;
  EXPECT_EQ(list[8 + 2], 0x01);

  // A drive with a longer page that marks it savable.
  Start();
  device->ReadCapabilities();
  // A page 05h of 36h bytes, with the PS bit (80h) set in its code byte and filler bytes 40h +
  // offset.
  hook = [](TSCSIRequest& r) {
    if (r.CDB[0] != 0x5A || (r.CDB[2] & 0x3F) != 0x05) return false;
    std::memset(r.BufPointer, 0, r.BufLen);
    r.BufPointer[8] = 0x85;
    r.BufPointer[9] = 0x36;
    for (int i = 2; i < 0x38; ++i) r.BufPointer[8 + i] = static_cast<uint8_t>(0x40 + i);
    return true;
  };
  list = Sent(false, false, false, kKindCdR);
  // The list follows the drive's page length, 8 + 2 + 36h bytes, with PS cleared and the last byte
  // unchanged.
  ASSERT_EQ(list.size(), 8u + 0x38);
  EXPECT_EQ(list[8], 0x05);
  EXPECT_EQ(list[9], 0x36);
  EXPECT_EQ(list[8 + 0x37], 0x40 + 0x37) << "the page's last byte";
  // The page the device keeps is the one it sent, with PS cleared.
  EXPECT_EQ(device->WriteParametersPage()[0], 0x05);
}

TEST_F(WriteParameters, DetectWriteModesTriesRawSessionAndTrackAtOnce) {
  Start();
  // Refuses only the trial with write type 3 (sense key 5), so the other two trials are accepted.
  hook = [](TSCSIRequest& r) {
    if (r.CDB[0] == 0x55 && (r.BufPointer[8 + 2] & 0x0F) == 0x03) {
      CheckCondition(r, 5, 0x26, 0);  // raw refused
      return true;
    }
    return false;
  };
  device->DetectWriteModes();
  // A bitmask of the two trials that were accepted; the refused raw trial adds nothing.
  EXPECT_EQ(device->SupportedWriteModes(), 2 | 4);
  const auto lists = ModeSelects();
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0][8 + 2], 0x03);
  // In the raw trial, page byte 4 is 01h.
  EXPECT_EQ(lists[0][8 + 4], 0x01);
  EXPECT_EQ(lists[1][8 + 2], 0x02);
  EXPECT_EQ(lists[2][8 + 2], 0x01);
  // Every trial sends the full 60-byte page with PS cleared, byte 3 zero and bytes 14–15 at 0096h.
  for (const auto& list : lists) {
    EXPECT_EQ(list.size(), 0x32u + 10);
    EXPECT_EQ(list[8], 0x05);
    EXPECT_EQ(list[8 + 3], 0);
    EXPECT_EQ(list[8 + 15], 0x96);
  }
  // Track-at-once is tried last, so it stays as the kept page.
  EXPECT_EQ(device->WriteParametersPage()[2], 0x01) << "left at track-at-once";
}

TEST_F(WriteParameters, StreamingTimeStampAndBufferCapacity) {
  Start();
  // The arguments fill the 28-byte descriptor out of order. 2000 goes to bytes 8–11, 11521 to
  // 12–15, 7980 to 20–23, and the two 1000s to 16–19 and 24–27. 500 is not sent.
  ASSERT_TRUE(device->SetStreamingSpeed(500, 2000, 11521, 7980, 1000, 1000));
  auto seen = backend->Seen().back();
  ASSERT_EQ(seen.cdb[0], 0xB6);
  ASSERT_EQ(seen.outData.size(), 28u);
  EXPECT_EQ(GetBe32(&seen.outData[4]), 0u) << "the start block field is always 0";
  EXPECT_EQ(GetBe32(&seen.outData[8]), 2000u);
  EXPECT_EQ(GetBe32(&seen.outData[12]), 11521u);
  EXPECT_EQ(GetBe32(&seen.outData[16]), 1000u);
  EXPECT_EQ(GetBe32(&seen.outData[20]), 7980u);
  EXPECT_EQ(GetBe32(&seen.outData[24]), 1000u);

  std::tm when{};
  // tm_mon counts from 0, so 11 is December and appears as "12". mktime reads the fields as local
  // time, and the expected string repeats them, so the stamp is written in local time.
  when.tm_year = 2026 - 1900, when.tm_mon = 11, when.tm_mday = 10, when.tm_hour = 9;
  when.tm_min = 5, when.tm_sec = 7, when.tm_isdst = -1;
  ASSERT_TRUE(device->SendTimeStamp(std::chrono::system_clock::from_time_t(std::mktime(&when))));
  seen = backend->Seen().back();
  ASSERT_EQ(seen.cdb[0], 0xBF);
  // cdb[7] is the format code. In the 22 data bytes, byte 1 gives 14h = 20 bytes after the length
  // field, and bytes 8 to 21 hold the 14 digits YYYYMMDDhhmmss.
  EXPECT_EQ(seen.cdb[7], 0x0F);
  ASSERT_EQ(seen.outData.size(), 22u);
  EXPECT_EQ(seen.outData[1], 0x14);
  EXPECT_EQ(std::string(seen.outData.begin() + 8, seen.outData.end()), "20261210090507");

  hook = [](TSCSIRequest& r) {
    if (r.CDB[0] != 0x5C) return false;
    // Buffer length 4 MiB at bytes 4–7, and free space FFFFFFFFh at bytes 8–11.
    PutBe32(r.BufPointer + 4, 4 << 20);
    PutBe32(r.BufPointer + 8, 0xFFFFFFFF);
    return true;
  };
  uint32_t length = 0, free = 0;
  ASSERT_TRUE(device->ReadBufferCapacity(length, free));
  EXPECT_EQ(free, 4u << 20) << "FFFFFFFFh free counts as the whole buffer";
  EXPECT_EQ(device->DeviceFreeBufferSize(), device->DeviceBufferSize());
  hook = [](TSCSIRequest& r) {
    CheckCondition(r, 5, 0x20, 0);
    return true;
  };
  // A refused request resets the free size to 0 instead of keeping the last value.
  EXPECT_FALSE(device->ReadBufferCapacity(length, free));
  EXPECT_EQ(device->DeviceFreeBufferSize(), 0u);
}

}  // namespace
}  // namespace melvaro::test
