// The BD writer's model of Blu-ray media: profiles and features, the capacities READ
// FORMAT CAPACITIES offers, FORMAT UNIT with its format types and sub-types (pseudo-
// overwrite refused), BD-R recorded in whole clusters at the next writable block only,
// tracks asked for by number, sessions left appendable and the disc finalized by
// function 110b, and the drive's progress while it formats.
#include <thread>

#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

// The third of the harness's default drives, the one that reads BD; at() throws if the list holds
// fewer. Make without it gives a drive that answers 2/30/00 to a BD-R, as the end of
// EachKindHasItsProfileCapacityAndFeatures shows.
TDriveConfig BdDrive() {
  return DefaultDrives().at(2);
}

class BluRay : public TVrecTest {
 protected:
  // FORMAT UNIT with FOV (and Immed when asked) and one descriptor of a format type and
  // sub-type.
  TCommandResult FormatBd(uint8_t type, uint8_t subType, uint32_t blocks, bool immediate = false) {
    // Byte 1 is 0x80 (FOV) or 0x82 (FOV with Immed), and bytes 2-3 give a descriptor length of 8.
    // Byte 8 packs the format type into bits 7-2 and the sub-type into bits 1-0, so type 30h with
    // sub-type 2 becomes 0xC2.
    TBytes list = {0, static_cast<uint8_t>(immediate ? 0x82 : 0x80), 0, 8, 0, 0, 0,
                   0, static_cast<uint8_t>(type << 2 | subType),     0, 0, 0};
    // The block count goes into descriptor bytes 4-7, over the zeros placed there.
    PutBe32(&list[4], blocks);
    // 0x11 sets FmtData with format code 001b, so the drive reads the 12-byte list as its
    // parameter data.
    return Out(Cdb6(0x04, 0x11), list);
  }
  // READ FORMAT CAPACITIES: blocks and type byte of every descriptor, current first.
  std::vector<std::pair<uint32_t, uint8_t>> Capacities() {
    // An allocation length of 0xFC (252) holds the 4-byte header and up to 31 descriptors of 8
    // bytes.
    const TBytes a = In({0x23, 0, 0, 0, 0, 0, 0, 0, 0xFC, 0}, 252);
    std::vector<std::pair<uint32_t, uint8_t>> out;
    // Byte 3 is the capacity list length, so descriptors run from byte 4 to 4 + a[3] in steps of
    // 8, and a reply shorter than the header gives an empty list. Byte 4 is the descriptor type
    // (01h unformatted, 02h formatted) in the current descriptor and the format type shifted left
    // two in the others, hence expected values such as 0x30 << 2.
    for (size_t at = 4; a.size() >= 4 && at + 8 <= 4u + a[3]; at += 8)
      out.emplace_back(GetBe32(&a[at]), a[at + 4]);
    return out;
  }
  uint16_t Profile() {
    // RT 10b with starting feature 0 and 8 bytes returns only the feature header, whose bytes 6-7
    // hold the current profile; a short reply gives 0.
    const TBytes a = In({0x46, 0x02, 0, 0, 0, 0, 0, 0, 8, 0}, 8);
    return static_cast<uint16_t>(a.size() == 8 ? GetBe16(&a[6]) : 0);
  }
  // Whether GET CONFIGURATION reports a feature, and whether it is current.
  std::pair<bool, bool> Feature(uint16_t code) {
    // RT 10b returns only the feature named in bytes 2-3; 64 bytes hold the 8-byte header and that
    // descriptor.
    TBytes cdb = {0x46, 0x02, 0, 0, 0, 0, 0, 0, 64, 0};
    PutBe16(&cdb[2], code);
    const TBytes a = In(cdb, 64);
    // The descriptor starts at byte 8, and a short reply or a different code counts as absent. Bit
    // 0 of byte 10 is the Current bit.
    if (a.size() < 12 || GetBe16(&a[8]) != code) return {false, false};
    return {true, (a[10] & 0x01) != 0};
  }
  uint32_t Capacity() {
    const TBytes a = In(Cdb10(0x25), 8);
    // READ CAPACITY returns the last logical block address, so 1 is added to get the count:
    // 12219391 + 1 on a blank single-layer disc.
    return a.size() == 8 ? GetBe32(&a[0]) + 1 : 0;
  }
};

TEST_F(BluRay, EachKindHasItsProfileCapacityAndFeatures) {
  struct TCase {
    TMediumKind kind;
    uint16_t profile;
    uint32_t current;  // READ FORMAT CAPACITIES' current descriptor
    uint8_t currentType;
  };
  // Each dual-layer kind offers twice its single-layer count and keeps its profile: 41h for both
  // BD-R kinds, 43h for both BD-RE kinds.
  for (const TCase& c : {TCase{TMediumKind::BdR, 0x41, 12219392, 0x01},
                         TCase{TMediumKind::BdRDl, 0x41, 24438784, 0x01},
                         TCase{TMediumKind::BdRe, 0x43, 12219392, 0x01},
                         TCase{TMediumKind::BdReDl, 0x43, 24438784, 0x01}}) {
    SCOPED_TRACE(KindInfo(c.kind).name);
    Make(c.kind, BdDrive());
    EXPECT_EQ(Answer(TestUnitReady()), "good");
    EXPECT_EQ(Profile(), c.profile);
    const auto capacities = Capacities();
    ASSERT_FALSE(capacities.empty());
    // Descriptor type 01h: every kind starts unformatted.
    EXPECT_EQ(capacities[0], std::make_pair(c.current, c.currentType));
    EXPECT_EQ(Feature(0x0040), std::make_pair(true, true)) << "BD Read";
    EXPECT_EQ(Feature(0x0041), std::make_pair(true, true)) << "BD Write";
    EXPECT_EQ(Feature(0x002B).second, false) << "no DVD+R feature current";
  }
  // The DVD writer reads no BD: the disc is an incompatible medium there.
  Make(TMediumKind::BdR);
  EXPECT_EQ(Answer(TestUnitReady()), "2/30/00");
  EXPECT_EQ(Feature(0x0040).first, false);
}

TEST_F(BluRay, FormatsOfferedForBdReAndBlankBdR) {
  Make(TMediumKind::BdRe, BdDrive());
  // 12219392 appears twice, once as the current size and once as format type 31h, the format
  // without spares.
  EXPECT_EQ(Capacities(), (std::vector<std::pair<uint32_t, uint8_t>>{{12219392, 0x01},
                                                                     {11826176, 0x00 << 2},
                                                                     {11826176, 0x30 << 2},
                                                                     {12088320, 0x30 << 2},
                                                                     {11564032, 0x30 << 2},
                                                                     {12219392, 0x31 << 2}}));
  TCommandResult r;
  // Before any format the BD-RE has no readable block, so block 0 gives 5/21/00.
  Read(0, 1, &r);
  EXPECT_EQ(Answer(r), "5/21/00") << "unformatted: nothing to read";
  Make(TMediumKind::BdR, BdDrive());
  EXPECT_EQ(Capacities(),
            (std::vector<std::pair<uint32_t, uint8_t>>{{12219392, 0x01}, {11826176, 0x00 << 2}}));
  ASSERT_EQ(Answer(Write(0, 32)), "good");
  // Once data is recorded, only the current descriptor is left.
  EXPECT_EQ(Capacities().size(), 1u) << "a BD-R holding data is formatted no more";
}

TEST_F(BluRay, FormatUnitTakesTheOfferedFormatsOnly) {
  struct TCase {
    const char* what;
    TMediumKind kind;
    uint8_t type, subType;
    uint32_t blocks;
    const char* answer;
    uint32_t userArea;  // READ FORMAT CAPACITIES' current count afterwards
  };
  const TCase cases[] = {
      {"BD-RE quick", TMediumKind::BdRe, 0x00, 0, 11826176, "good", 11826176},
      {"BD-RE spares, quick certification", TMediumKind::BdRe, 0x30, 3, 11826176, "good", 11826176},
      {"BD-RE small spares, full certification", TMediumKind::BdRe, 0x30, 2, 12088320, "good",
       12088320},
      {"BD-RE without spares", TMediumKind::BdRe, 0x31, 1, 12219392, "good", 12219392},
      {"BD-RE DL quick", TMediumKind::BdReDl, 0x00, 0, 23652352, "good", 23652352},
      {"BD-R default spares", TMediumKind::BdR, 0x00, 0, 11826176, "good", 11826176},
      {"BD-R DL default spares", TMediumKind::BdRDl, 0x00, 0, 23652352, "good", 23652352},
      {"a count not offered", TMediumKind::BdRe, 0x31, 1, 11826176, "5/26/00", 12219392},
      {"30h without certification", TMediumKind::BdRe, 0x30, 0, 11826176, "5/26/00", 12219392},
      {"00h with a sub-type", TMediumKind::BdRe, 0x00, 1, 11826176, "5/26/00", 12219392},
      {"BD-R pseudo-overwrite (32h)", TMediumKind::BdR, 0x32, 0, 12219392, "5/26/00", 12219392},
      {"BD-R without spares (31h)", TMediumKind::BdR, 0x31, 1, 12219392, "5/26/00", 12219392},
      {"a DVD+RW format on a BD-RE", TMediumKind::BdRe, 0x26, 0, 12219392, "5/26/00", 12219392},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.kind, BdDrive());
    EXPECT_EQ(Answer(FormatBd(c.type, c.subType, c.blocks)), c.answer);
    // Every refused case must leave the current count at the blank maximum, 12219392.
    EXPECT_EQ(Capacities().at(0).first, c.userArea);
    // Only BD-RE successes are checked as formatted (type 02h) and as writable in place; 3 blocks
    // at 100 fill no whole cluster.
    if (c.kind == TMediumKind::BdRe && std::string(c.answer) == "good") {
      EXPECT_EQ(Capacities().at(0).second, 0x02) << "formatted";
      EXPECT_EQ(Capacity(), c.userArea);
      EXPECT_EQ(Answer(Write(100, 3)), "good") << "written in place";
    }
  }
}

TEST_F(BluRay, BdReTakesNoWriteBeforeItsFormat) {
  Make(TMediumKind::BdRe, BdDrive());
  // A write before the format gets 2/30/10, and the disc status stays blank.
  EXPECT_EQ(Answer(Write(0, 32)), "2/30/10");
  EXPECT_EQ(DiscInfo().status, 0);
  ASSERT_EQ(Answer(FormatBd(0x00, 0, 11826176)), "good");
  EXPECT_EQ(Answer(Write(0, 32)), "good");
  // The last 32 blocks of the quick format's user area take a write; the first block past it does
  // not.
  EXPECT_EQ(Answer(Write(11826176 - 32, 32)), "good");
  EXPECT_EQ(Answer(Write(11826176, 32)), "5/21/00") << "past the user area";
}

TEST_F(BluRay, BdRIsRecordedInWholeClustersAtTheNextWritableBlock) {
  Make(TMediumKind::BdR, BdDrive());
  // Two 32-block clusters put the next writable block at 64. The refusals below break one rule
  // each: 16 blocks, a start at 96 instead of 64, and a start at 0 over recorded blocks.
  ASSERT_EQ(Answer(Write(0, 64)), "good");
  EXPECT_EQ(Answer(Write(64, 16)), "5/21/02") << "half a cluster";
  EXPECT_EQ(Answer(Write(96, 32)), "5/21/02") << "past the next writable block";
  EXPECT_EQ(Answer(Write(0, 32)), "5/21/02") << "no pseudo-overwrite";
  ASSERT_EQ(Answer(Write(64, 32)), "good");
  // The tracks are asked for by number; FFh names none on this drive.
  TCommandResult r;
  // 0xFF as a track number gets invalid field in CDB.
  TrackInfo(0xFF, &r);
  EXPECT_EQ(Answer(r), "5/24/00");
  const TTrackInfo open = TrackInfo(1);
  EXPECT_TRUE(open.nwaValid);
  EXPECT_EQ(open.nwa, 96u);
  // Free blocks run from the next writable block to the end of the single-layer disc.
  EXPECT_EQ(open.freeBlocks, 12219392u - 96);
}

TEST_F(BluRay, BdRSessionsLeaveTheDiscAppendableUntilFunction110b) {
  Make(TMediumKind::BdR, BdDrive());
  ASSERT_EQ(Answer(Write(0, 32)), "good");
  // Function 5 gets invalid field on BD-R. Close(1, 1) closes track 1 and Close(2) closes the
  // session, which leaves the disc appendable.
  EXPECT_EQ(Answer(Close(5)), "5/24/00") << "the DVD+R finalizing close";
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  ASSERT_EQ(Answer(Close(2)), "good");
  TDiscInfo disc = DiscInfo();
  EXPECT_EQ(disc.status, 1) << "appendable";
  EXPECT_EQ(disc.lastTrackLast, 2) << "the next track";
  const TTrackInfo next = TrackInfo(2);
  // Track 2 starts on a cluster boundary, here at block 32, where its next writable block also
  // lies.
  EXPECT_EQ(next.start % 32, 0u);
  EXPECT_EQ(next.nwa, 32u);
  ASSERT_EQ(Answer(Write(32, 32)), "good");
  ASSERT_EQ(Answer(Close(1, 2)), "good");
  // Function 6 (110b) finalizes: status 2 with two sessions, and the next cluster write is
  // refused.
  ASSERT_EQ(Answer(Close(6)), "good");
  disc = DiscInfo();
  EXPECT_EQ(disc.status, 2) << "finalized";
  EXPECT_EQ(disc.sessions, 2);
  EXPECT_EQ(Answer(Write(64, 32)), "5/21/02");
}

TEST_F(BluRay, FormattingShowsItsProgress) {
  operationMs = 600;
  Make(TMediumKind::BdRe, BdDrive());
  // Immed makes FORMAT UNIT return before the format ends.
  ASSERT_EQ(Answer(FormatBd(0x30, 2, 11826176, true)), "good");
  // The sleep lets the format run partway before REQUEST SENSE is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint8_t sense[18] = {};
  // Run sends REQUEST SENSE directly and returns the raw 18 bytes, with good status while the
  // format runs.
  ASSERT_EQ(Run(Cdb6(0x03, 0, 18), TDataDirection::In, sense, sizeof sense).status, 0);
  EXPECT_EQ(sense[2] & 0x0F, 2);
  // Sense key 2 with ASC 04h: not ready.
  EXPECT_EQ(sense[12], 0x04);
  EXPECT_EQ(sense[13], 0x04) << "format in progress";
  EXPECT_EQ(sense[15], 0x80) << "progress indication";
  // Bytes 16-17 give the progress as a fraction of 65536, which must be above zero and below 90
  // percent of the whole.
  const uint32_t progress = GetBe16(&sense[16]);
  EXPECT_GT(progress, 0u);
  EXPECT_LT(progress, 65536u * 9 / 10);
}

}  // namespace
}  // namespace melvaro::vrec::test
