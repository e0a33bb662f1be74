// Write parameters: MODE SENSE's savable pages, MODE SELECT's checks of the header and
// page 05h, the fields each medium takes and test writes where real drives simulate.
#include <optional>

#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

class WriteParameters : public TVrecTest {
 protected:
  // A MODE SELECT parameter list: header, `descriptor` block descriptor bytes, page 05h.
  static TBytes List(uint8_t writeType, uint8_t byte3, uint8_t blockType, uint32_t packet = 0,
                     uint16_t descriptor = 0) {
    // Bytes 6-7 of the header give the block descriptor length, and that many zero bytes come
    // before page 05h. Unlike SetWriteParameters, the packet size is always written and byte 2
    // holds writeType as given.
    TBytes list(8 + descriptor + 52, 0);
    PutBe16(&list[6], descriptor);
    uint8_t* p = &list[8 + descriptor];
    p[0] = 0x05;
    p[1] = 0x32;
    p[2] = writeType;
    p[3] = byte3;
    p[4] = blockType;
    PutBe32(&p[10], packet);
    p[15] = 0x96;
    return list;
  }
  // The default byte 1 is PF alone; 0x11 adds SP, which the drive refuses.
  TCommandResult Select(const TBytes& list, uint8_t byte1 = 0x10) {
    TBytes cdb = Cdb10(0x55);
    cdb[1] = byte1;
    PutBe16(&cdb[7], static_cast<uint32_t>(list.size()));
    return Out(cdb, list);
  }
  // pageByte's top two bits are the page control and its low six the page code. The answer holds
  // only the transferred bytes.
  TBytes Sense(uint8_t pageByte) {
    TBytes cdb = Cdb10(0x5A);
    cdb[2] = pageByte;
    PutBe16(&cdb[7], 512);
    return In(cdb, 512);
  }
  // This assumes the answer has an 8-byte header and no block descriptor, so page byte 2 is at
  // index 10; its low nibble is the write type.
  uint8_t CurrentWriteType() { return Sense(0x05)[8 + 2] & 0x0F; }
};

TEST_F(WriteParameters, ModeSenseReportsPages05hAnd2AhSavable) {
  Make(TMediumKind::CdR);
  for (uint8_t control : {0x00, 0x40, 0x80}) {  // current, changeable, default
    // 0x85 and 0xAA are the page codes with bit 7 (PS, savable) set, for each page control.
    EXPECT_EQ(Sense(control | 0x05)[8], 0x85) << int{control};
    EXPECT_EQ(Sense(control | 0x2A)[8], 0xAA) << int{control};
  }
  TCommandResult r;
  // Page control 0xC0 asks for saved values, with the allocation 0x0200 = 512 in bytes 7-8.
  In({0x5A, 0, 0xC5, 0, 0, 0, 0, 0x02, 0, 0}, 512, &r);
  EXPECT_EQ(Answer(r), "5/39/00") << "saved values are not kept";
}

TEST_F(WriteParameters, ModeSelectChecksTheHeaderAndThePage) {
  Make(TMediumKind::CdR);
  const TBytes good = List(2, 0x04, 0x08);
  EXPECT_EQ(Answer(Select(good, 0x11)), "5/24/00") << "saving pages (SP)";
  TBytes savable = good;
  // Bit 7 of page byte 0 is PS, which a MODE SELECT list must leave clear.
  savable[8] |= 0x80;
  EXPECT_EQ(Answer(Select(savable)), "5/26/00") << "PS set";
  TBytes shorter = good;
  // The page length becomes 0x30 and the list is cut to match, so only the length value differs
  // from the good list.
  shorter[9] = 0x30;
  shorter.resize(8 + 0x32);
  EXPECT_EQ(Answer(Select(shorter)), "5/26/00") << "a page length other than 32h";
  TBytes otherPage = good;
  otherPage[8] = 0x2A;
  EXPECT_EQ(Answer(Select(otherPage)), "5/26/00");
  EXPECT_EQ(Answer(Select(List(2, 0x04, 0x08, 0, 4))), "5/26/00") << "4-byte block descriptor";
  // Write type 1 still reads back after five refusals, so none of them changed the current page.
  EXPECT_EQ(CurrentWriteType(), 1) << "nothing refused took effect";
  // A block descriptor length of 8 is accepted and its zero bytes skipped; 4 is refused above.
  EXPECT_EQ(Answer(Select(List(2, 0x04, 0x08, 0, 8))), "good") << "8-byte block descriptor";
  EXPECT_EQ(CurrentWriteType(), 2);
  EXPECT_EQ(Answer(Select(List(1, 0x04, 0x08))), "good");
  EXPECT_EQ(CurrentWriteType(), 1);
  // Clearing PF is accepted as well.
  EXPECT_EQ(Answer(Select(List(1, 0x04, 0x08), 0x00)), "good") << "PF clear";
}

struct TFieldsCase {
  std::optional<TMediumKind> kind;  // nullopt: no medium
  // These are the page 05h byte 2, byte 3 and byte 4 values and the packet size passed to List.
  uint8_t writeType, byte3, blockType;
  uint32_t packet;
  const char* writeModes;  // the drive's write-modes
  const char* expected;
};

TEST_F(WriteParameters, FieldsEachMediumTakes) {
  using K = TMediumKind;
  const TFieldsCase cases[] = {
      // CD: track-at-once and session-at-once with block types that fit the track mode.
      {K::CdR, 1, 0x04, 8, 0, "tao sao raw", "good"},
      {K::CdR, 1, 0x04, 10, 0, "tao sao raw", "good"},
      {K::CdR, 1, 0x04, 0, 0, "tao sao raw", "5/26/00"},
      {K::CdR, 1, 0x00, 0, 0, "tao sao raw", "good"},
      {K::CdR, 1, 0x00, 8, 0, "tao sao raw", "5/26/00"},
      {K::CdRw, 2, 0x00, 0, 0, "tao sao raw", "good"},
      {K::CdRw, 2, 0x04, 13, 0, "tao sao raw", "good"},
      {K::CdRw, 2, 0x04, 3, 0, "tao sao raw", "5/26/00"},
      // Raw writing takes raw blocks with sub-channel only.
      {K::CdR, 3, 0x00, 1, 0, "tao sao raw", "good"},
      {K::CdR, 3, 0x00, 3, 0, "tao sao raw", "good"},
      {K::CdR, 3, 0x00, 0, 0, "tao sao raw", "5/26/00"},
      {K::CdR, 3, 0x04, 8, 0, "tao sao raw", "5/26/00"},
      // Packet writing records data.
      {K::CdR, 0, 0x04, 8, 0, "tao sao raw", "good"},
      {K::CdR, 0, 0x00, 0, 0, "tao sao raw", "5/26/00"},
      // Layer jump, reserved multisession and block types.
      {K::CdR, 4, 0x04, 8, 0, "tao sao raw", "5/26/00"},
      {K::CdR, 1, 0x84, 8, 0, "tao sao raw", "5/26/00"},
      {K::CdR, 1, 0x04, 7, 0, "tao sao raw", "5/26/00"},
      {K::CdR, 1, 0x04, 14, 0, "tao sao raw", "5/26/00"},
      // Write types the drive does not offer.
      {K::CdR, 1, 0x04, 8, 0, "sao raw", "5/26/00"},
      {K::CdR, 2, 0x00, 0, 0, "tao raw", "5/26/00"},
      {K::CdR, 3, 0x00, 1, 0, "tao sao", "5/26/00"},
      // No medium: as for CD.
      {std::nullopt, 1, 0x04, 8, 0, "tao sao raw", "good"},
      {std::nullopt, 3, 0x00, 0, 0, "tao sao raw", "5/26/00"},
      // DVD-R family: incremental or disc-at-once, block type 8, packets of 16 blocks.
      {K::DvdR, 0, 0xC5, 8, 0, "tao sao raw", "good"},
      {K::DvdR, 0, 0xE5, 8, 16, "tao sao raw", "good"},
      {K::DvdR, 0, 0xE5, 8, 32, "tao sao raw", "5/26/00"},
      {K::DvdR, 0, 0xC5, 10, 0, "tao sao raw", "5/26/00"},
      {K::DvdR, 1, 0xC5, 8, 0, "tao sao raw", "5/26/00"},
      {K::DvdR, 3, 0x05, 8, 0, "tao sao raw", "5/26/00"},
      {K::DvdR, 2, 0x05, 8, 0, "tao sao raw", "good"},
      {K::DvdR, 2, 0xC5, 8, 0, "tao sao raw", "5/26/00"},
      {K::DvdR, 2, 0x25, 8, 16, "tao sao raw", "5/26/00"},
      {K::DvdRwSeq, 0, 0xC5, 8, 0, "tao sao raw", "good"},
      {K::DvdRwSeq, 2, 0x05, 8, 0, "tao sao raw", "good"},
      {K::DvdRwSeq, 1, 0xC5, 8, 0, "tao sao raw", "5/26/00"},
      {K::DvdRDl, 0, 0xC5, 9, 0, "tao sao raw", "5/26/00"},
      // DVD+R and overwritable media read only the block type.
      {K::DvdPlusR, 2, 0xC4, 8, 0, "tao sao raw", "good"},
      {K::DvdRam, 0, 0x04, 8, 0, "tao sao raw", "good"},
  };
  // Each case builds a fresh drive from INI text that sets only write-modes, so drives differ only
  // in the write types they offer.
  for (const TFieldsCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.kind ? KindInfo(*c.kind).name : "no medium") << " write type "
                 << int{c.writeType} << " byte 3 " << std::hex << int{c.byte3} << " block type "
                 << std::dec << int{c.blockType} << " packet " << c.packet << " drive "
                 << c.writeModes);
    std::string error;
    // The config comes back as a list; front() is the single [drive] section.
    auto config = ParseDrivesIni(std::string("[drive]\nwrite-modes=") + c.writeModes, &error);
    ASSERT_TRUE(config) << error;
    // Make and MakeEmpty destroy the previous case's unit, so no accepted page carries over.
    if (c.kind)
      Make(*c.kind, config->front());
    else
      MakeEmpty(config->front());
    EXPECT_EQ(Answer(Select(List(c.writeType, c.byte3, c.blockType, c.packet))), c.expected);
  }
}

TEST_F(WriteParameters, TestWritesWhereRealDrivesSimulateThem) {
  using K = TMediumKind;
  const struct {
    K kind;
    uint8_t writeType, byte3;
    bool simulated;
  } cases[] = {
      {K::CdR, 1, 0x04, true},        {K::CdRw, 1, 0x04, true},
      {K::DvdR, 0, 0xC5, true},       {K::DvdRwSeq, 0, 0xC5, true},
      {K::DvdPlusR, 2, 0xC4, false},  {K::DvdPlusRDl, 2, 0xC4, false},
      {K::DvdPlusRw, 0, 0x04, false}, {K::DvdRam, 0, 0x04, false},
      {K::DvdRwRo, 0, 0x04, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KindInfo(c.kind).name);
    // The first pass uses the default config, in which a test write on a kind that is not
    // simulated is refused.
    Make(c.kind);
    EXPECT_EQ(Answer(SetWriteParameters(c.writeType, c.byte3, 0x08, true)),
              c.simulated ? "good" : "5/26/00")
        << "no-simulation=refuse";

    TDriveConfig ignore;
    // With Ignore, the test-write bit is accepted on every kind, and the write shows whether it
    // was simulated.
    ignore.noSimulation = TNoSimulation::Ignore;
    Make(c.kind, ignore);
    // DVD+RW is the only kind here given a Format before the write.
    if (c.kind == K::DvdPlusRw) {
      ASSERT_EQ(Answer(Format(0x26, 0xFFFFFFFF, false)), "good");
    }
    ASSERT_EQ(Answer(SetWriteParameters(c.writeType, c.byte3, 0x08, true)), "good");
    ASSERT_EQ(Answer(Write(0, 16, 0x5C)), "good");
    // TestWriteBlocks counts the 16 written blocks only where the test write is simulated.
    EXPECT_EQ(unit->TestWriteBlocks(), c.simulated ? 16u : 0u);
    if (c.simulated) continue;
    // Otherwise the data was recorded: byte 0 of block 0 is the fill 0x5C, and the disc status is
    // no longer 0 (empty).
    EXPECT_EQ(Read(0, 1)[0], 0x5C) << "the test-write bit had no effect: recorded";
    EXPECT_NE(DiscInfo().status, 0);
  }
}

}  // namespace
}  // namespace melvaro::vrec::test
