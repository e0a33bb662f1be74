// Double-layer media: the DVD+R DL layer boundary (READ and SEND DVD STRUCTURE format
// 20h), and DVD-R DL and DVD+RW DL, which the default drives read but do not write.
#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

constexpr uint32_t kHalf = 4173824 / 2;  // a multiple of 16 already

class DoubleLayer : public TVrecTest {
 protected:
  TBytes LayerBoundary(TCommandResult* r = nullptr, uint8_t format = 0x20) {
    TBytes cdb = Cdb12(0xAD);
    cdb[7] = format;
    PutBe16(&cdb[8], 64);
    return In(cdb, 64, r);
  }
  TCommandResult SetLayerZero(uint32_t blocks, uint16_t dataLength = 10, uint16_t listLength = 12,
                              uint8_t format = 0x20) {
    TBytes list(listLength, 0);
    if (listLength >= 2) PutBe16(&list[0], dataLength);
    if (listLength >= 12) PutBe32(&list[8], blocks);
    TBytes cdb = Cdb12(0xBF);
    cdb[7] = format;
    PutBe16(&cdb[8], listLength);
    return Out(cdb, list);
  }
  uint16_t Profile() { return GetBe16(&In({0x46, 0x02, 0, 0, 0, 0, 0, 0, 8, 0}, 8)[6]); }
};

TEST_F(DoubleLayer, LayerBoundaryOfABlankDiscIsHalfItsCapacity) {
  Make(TMediumKind::DvdPlusRDl);
  TCommandResult r;
  const TBytes a = LayerBoundary(&r);
  ASSERT_EQ(Answer(r), "good");
  ASSERT_EQ(a.size(), 12u);
  EXPECT_EQ(GetBe16(&a[0]), 10);
  EXPECT_EQ(a[4] & 0x80, 0) << "not fixed yet";
  EXPECT_EQ(GetBe32(&a[8]), kHalf);
}

TEST_F(DoubleLayer, TheHostSetsTheLayerZeroCapacityBeforeWriting) {
  Make(TMediumKind::DvdPlusRDl);
  const struct {
    uint32_t blocks;
    uint16_t dataLength, listLength;
    const char* expected;
  } refused[] = {
      {0, 10, 12, "5/26/00"},      {1000001, 10, 12, "5/26/00"}, {kHalf + 16, 10, 12, "5/26/00"},
      {1000000, 8, 12, "5/26/00"}, {1000000, 10, 8, "5/1A/00"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(Answer(SetLayerZero(c.blocks, c.dataLength, c.listLength)), c.expected)
        << c.blocks << " " << c.dataLength << " " << c.listLength;
  EXPECT_EQ(GetBe32(&LayerBoundary()[8]), kHalf) << "unchanged";

  ASSERT_EQ(Answer(SetLayerZero(1000000)), "good");
  TBytes a = LayerBoundary();
  EXPECT_EQ(a[4] & 0x80, 0x80) << "set by the host";
  EXPECT_EQ(GetBe32(&a[8]), 1000000u);
  ASSERT_EQ(Answer(SetLayerZero(kHalf)), "good") << "again, before any write";
  ASSERT_EQ(Answer(SetLayerZero(1000000)), "good");
  unit = Reopen();
  EXPECT_EQ(GetBe32(&LayerBoundary()[8]), 1000000u) << "kept with the disc";

  ASSERT_EQ(Answer(SetWriteParameters(2, 0xC4, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 32)), "good");
  EXPECT_EQ(Answer(SetLayerZero(500000)), "5/2C/00") << "after the first write";
  EXPECT_EQ(GetBe32(&LayerBoundary()[8]), 1000000u);

  Make(TMediumKind::DvdPlusRDl);
  ASSERT_EQ(Answer(SetWriteParameters(2, 0xC4, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 32)), "good");
  a = LayerBoundary();
  EXPECT_EQ(a[4] & 0x80, 0x80) << "fixed once writing began";
  EXPECT_EQ(GetBe32(&a[8]), kHalf);
}

TEST_F(DoubleLayer, LayerBoundaryIsADvdPlusRDoubleLayerStructure) {
  TCommandResult r;
  Make(TMediumKind::DvdPlusR);
  LayerBoundary(&r);
  EXPECT_EQ(Answer(r), "5/24/00");
  EXPECT_EQ(Answer(SetLayerZero(1000000)), "5/24/00");
  Make(TMediumKind::DvdPlusRDl);
  LayerBoundary(&r, 0x00);
  EXPECT_EQ(Answer(r), "5/24/00") << "another structure";
  EXPECT_EQ(Answer(SetLayerZero(1000000, 10, 12, 0x21)), "5/24/00");
  Make(TMediumKind::CdR);
  LayerBoundary(&r);
  EXPECT_EQ(Answer(r), "5/30/02") << "no DVD structures on CD";
}

TEST_F(DoubleLayer, DvdMinusRAndDvdPlusRwDoubleLayerMedia) {
  const struct {
    TMediumKind kind;
    uint16_t profile;
    uint32_t blocks;
  } media[] = {{TMediumKind::DvdRDl, 0x0015, 4171712}, {TMediumKind::DvdPlusRwDl, 0x002A, 4173824}};
  for (const auto& c : media) {
    SCOPED_TRACE(KindInfo(c.kind).name);
    EXPECT_EQ(KindByName(KindInfo(c.kind).name), c.kind);
    Make(c.kind);
    EXPECT_EQ(Profile(), c.profile);
    EXPECT_EQ(DiscInfo().status, 0);
    TCommandResult r;
    const TTrackInfo t = TrackInfo(c.kind == TMediumKind::DvdRDl ? 0xFF : 1, &r);
    ASSERT_EQ(Answer(r), "good");
    EXPECT_EQ(t.size, c.blocks);
    EXPECT_EQ(Answer(Write(0, 16)), "5/30/05") << "the default drive does not write it";
  }

  // A drive with the DVD-R DL bit of feature 002Fh and feature 003Ah writes them like
  // their single-layer kin.
  std::string error;
  auto drive = ParseDrivesIni("[drive]\nfeature-002F=4E\nfeature-003A=01\n", &error);
  ASSERT_TRUE(drive) << error;
  Make(TMediumKind::DvdRDl, drive->front());
  ASSERT_EQ(Answer(SetWriteParameters(0, 0xC5, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 32)), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  ASSERT_EQ(Answer(Close(2)), "good");
  EXPECT_EQ(DiscInfo().sessions, 2);
  Make(TMediumKind::DvdPlusRwDl, drive->front());
  EXPECT_EQ(Answer(Write(0, 16)), "2/30/10");
  ASSERT_EQ(Answer(Format(0x26, 0xFFFFFFFF, false)), "good");
  ASSERT_EQ(Answer(Write(4173824 - 16, 16, 0x77)), "good");
  EXPECT_EQ(Read(4173824 - 16, 1)[0], 0x77);
}

}  // namespace
}  // namespace melvaro::vrec::test
