// FORMAT UNIT and BLANK as strict as real recorders: only the formats READ FORMAT
// CAPACITIES offers, partly formatted restricted-overwrite DVD-RW written in whole ECC
// blocks, the DVD+RW background format, and DVD-RW after a minimal blank.
#include <chrono>
#include <thread>

#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

constexpr uint32_t kDvdBlocks = 2295104;

class Formatting : public TVrecTest {
 protected:
  // FORMAT UNIT with CDB byte 1, the list header's byte 1 and one descriptor.
  TCommandResult FormatRaw(uint8_t cdbByte1, uint8_t flags, uint32_t blocks, uint8_t typeByte,
                           uint8_t parameterLow = 0, uint16_t headerLength = 8,
                           size_t listLength = 12) {
    TBytes list = {0, flags, 0, 0, 0, 0, 0, 0, typeByte, 0, 0, parameterLow};
    PutBe16(&list[2], headerLength);
    PutBe32(&list[4], blocks);
    list.resize(listLength);
    return Out(Cdb6(0x04, cdbByte1), list);
  }
  // The descriptors of READ FORMAT CAPACITIES: blocks and type byte, current first.
  std::vector<std::pair<uint32_t, uint8_t>> Capacities() {
    const TBytes a = In({0x23, 0, 0, 0, 0, 0, 0, 0, 0xFC, 0}, 252);
    std::vector<std::pair<uint32_t, uint8_t>> out;
    for (size_t at = 4; a.size() >= 4 && at + 8 <= 4u + a[3]; at += 8)
      out.emplace_back(GetBe32(&a[at]), a[at + 4]);
    return out;
  }
  uint8_t Profile() { return In({0x46, 0x02, 0, 0, 0, 0, 0, 0, 8, 0}, 8)[7]; }
  uint32_t Capacity() {
    const TBytes a = In(Cdb10(0x25), 8);
    return GetBe32(&a[0]) + 1;
  }
  TCommandResult Restart() { return FormatRaw(0x11, 0x80, 0xFFFFFFFF, 0x26 << 2, 0x01); }
};

struct TFormatCase {
  const char* name;
  TMediumKind kind;
  uint32_t formatFirst;  // quick format to this many blocks first (restricted overwrite)
  uint8_t cdbByte1, flags;
  uint32_t blocks;
  uint8_t typeByte;
  const char* expected;
  uint16_t headerLength = 8;
  size_t listLength = 12;
};

TEST_F(Formatting, FormatUnitTakesOnlyTheOfferedFormats) {
  using K = TMediumKind;
  const TFormatCase cases[] = {
      {"FmtData and format code 001b", K::DvdPlusRw, 0, 0x11, 0x80, kDvdBlocks, 0x98, "good"},
      {"no format data", K::DvdPlusRw, 0, 0x01, 0x80, kDvdBlocks, 0x98, "5/24/00"},
      {"format code 000b", K::DvdPlusRw, 0, 0x10, 0x80, kDvdBlocks, 0x98, "5/24/00"},
      {"CmpList", K::DvdPlusRw, 0, 0x19, 0x80, kDvdBlocks, 0x98, "5/24/00"},
      {"FOV, DCRT, Immed", K::DvdPlusRw, 0, 0x11, 0xA2, kDvdBlocks, 0x98, "good"},
      {"no options", K::DvdPlusRw, 0, 0x11, 0x00, kDvdBlocks, 0x98, "good"},
      {"Immed without FOV", K::DvdPlusRw, 0, 0x11, 0x02, kDvdBlocks, 0x98, "good"},
      {"DCRT without FOV", K::DvdPlusRw, 0, 0x11, 0x20, kDvdBlocks, 0x98, "5/26/00"},
      {"DPRY", K::DvdPlusRw, 0, 0x11, 0xC0, kDvdBlocks, 0x98, "5/26/00"},
      {"IP", K::DvdPlusRw, 0, 0x11, 0x88, kDvdBlocks, 0x98, "5/26/00"},
      {"descriptor list of 16 bytes", K::DvdPlusRw, 0, 0x11, 0x80, kDvdBlocks, 0x98, "5/26/00", 16,
       20},
      {"short list", K::DvdPlusRw, 0, 0x11, 0x80, kDvdBlocks, 0x98, "5/1A/00", 8, 8},
      {"reserved descriptor bits", K::DvdPlusRw, 0, 0x11, 0x80, kDvdBlocks, 0x99, "5/26/00"},
      {"DVD+RW any size", K::DvdPlusRw, 0, 0x11, 0x80, 0xFFFFFFFF, 0x98, "good"},
      {"DVD+RW other size", K::DvdPlusRw, 0, 0x11, 0x80, 1000, 0x98, "5/26/00"},
      {"DVD+RW full format", K::DvdPlusRw, 0, 0x11, 0x80, kDvdBlocks, 0x00, "5/26/00"},
      {"DVD+RW DVD-RW format", K::DvdPlusRw, 0, 0x11, 0x80, kDvdBlocks, 0x10 << 2, "5/26/00"},
      {"DVD-RAM full format", K::DvdRam, 0, 0x11, 0x80, 2236704, 0x00, "good"},
      {"DVD-RAM other size", K::DvdRam, 0, 0x11, 0x80, 1000, 0x00, "5/26/00"},
      {"DVD-RAM spare expansion", K::DvdRam, 0, 0x11, 0x80, 2236704, 0x01 << 2, "good"},
      {"DVD-RAM DVD+RW format", K::DvdRam, 0, 0x11, 0x80, 2236704, 0x98, "5/26/00"},
      {"DVD-RW full", K::DvdRwSeq, 0, 0x11, 0x80, kDvdBlocks, 0x10 << 2, "good"},
      {"DVD-RW full, other size", K::DvdRwSeq, 0, 0x11, 0x80, 1000, 0x10 << 2, "5/26/00"},
      {"DVD-RW full, FFFFFFFFh", K::DvdRwSeq, 0, 0x11, 0x80, 0xFFFFFFFF, 0x10 << 2, "5/26/00"},
      {"DVD-RW quick, any size", K::DvdRwSeq, 0, 0x11, 0x80, 1000, 0x15 << 2, "good"},
      {"DVD-RW quick grow", K::DvdRwSeq, 0, 0x11, 0x80, kDvdBlocks, 0x13 << 2, "5/26/00"},
      {"quick grow of a whole disc", K::DvdRwRo, 0, 0x11, 0x80, kDvdBlocks, 0x13 << 2, "5/26/00"},
      {"quick grow of a part", K::DvdRwRo, 1000, 0x11, 0x80, kDvdBlocks, 0x13 << 2, "good"},
      {"quick grow shrinking", K::DvdRwRo, 5000, 0x11, 0x80, 1000, 0x13 << 2, "5/26/00"},
      {"DVD-RW DVD+RW format", K::DvdRwRo, 0, 0x11, 0x80, kDvdBlocks, 0x98, "5/26/00"},
      {"CD-RW", K::CdRw, 0, 0x11, 0x80, 1000, 0x00, "5/30/05"},
      {"DVD-R", K::DvdR, 0, 0x11, 0x80, kDvdBlocks, 0x10 << 2, "5/30/05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.kind);
    if (c.formatFirst) {
      ASSERT_EQ(Answer(Format(0x15, c.formatFirst, false)), "good");
    }
    EXPECT_EQ(Answer(FormatRaw(c.cdbByte1, c.flags, c.blocks, c.typeByte, 0, c.headerLength,
                               c.listLength)),
              c.expected);
  }
}

TEST_F(Formatting, RestrictedOverwriteIsFormattedInPartAndGrows) {
  Make(TMediumKind::DvdRwSeq);
  EXPECT_EQ(Capacities(),
            (std::vector<std::pair<uint32_t, uint8_t>>{
                {kDvdBlocks, 0x01}, {kDvdBlocks, 0x10 << 2}, {kDvdBlocks, 0x15 << 2}}));
  ASSERT_EQ(Answer(Format(0x15, 1000, false)), "good");
  EXPECT_EQ(Profile(), 0x13);
  EXPECT_EQ(Capacity(), 1008u) << "rounded up to whole ECC blocks";
  EXPECT_EQ(TrackInfo(1).size, 1008u);
  EXPECT_EQ(
      Capacities(),
      (std::vector<std::pair<uint32_t, uint8_t>>{
          {1008, 0x02}, {kDvdBlocks, 0x10 << 2}, {kDvdBlocks, 0x13 << 2}, {kDvdBlocks, 0x15 << 2}}))
      << "formatted descriptor, then quick grow while part of the disc is unformatted";
  ASSERT_EQ(Answer(Write(992, 16, 0x33)), "good");
  EXPECT_EQ(Answer(Write(1008, 16)), "5/21/00") << "past the formatted part";

  ASSERT_EQ(Answer(Format(0x13, 5000, false)), "good");
  EXPECT_EQ(Capacity(), 5008u);
  EXPECT_EQ(Read(992, 1)[0], 0x33) << "quick grow keeps the data";
  EXPECT_EQ(Answer(Format(0x13, 2000, false)), "5/26/00") << "does not shrink";
  ASSERT_EQ(Answer(Format(0x13, 0, false)), "good");
  EXPECT_EQ(Capacity(), kDvdBlocks);
  EXPECT_EQ(Capacities().size(), 3u) << "no quick grow once the whole disc is formatted";
  EXPECT_EQ(Answer(Format(0x13, 0, false)), "5/26/00");

  for (uint32_t asked : {0u, 0xFFFFFFFFu, kDvdBlocks + 1}) {
    ASSERT_EQ(Answer(Format(0x15, asked, false)), "good") << asked;
    EXPECT_EQ(Capacity(), kDvdBlocks) << "the whole disc for " << asked;
  }
  ASSERT_EQ(Answer(Format(0x15, 16, false)), "good");
  EXPECT_EQ(Capacity(), 16u);
  ASSERT_EQ(Answer(Format(0x10, kDvdBlocks, false)), "good");
  EXPECT_EQ(Capacity(), kDvdBlocks);
  unit = Reopen();
  ASSERT_EQ(Answer(Format(0x15, 320, false)), "good");
  unit = Reopen();
  EXPECT_EQ(Capacity(), 320u) << "the formatted size is kept with the disc";
}

TEST_F(Formatting, RestrictedOverwriteTakesWholeEccBlocks) {
  Make(TMediumKind::DvdRwRo);
  const struct {
    uint32_t block, count;
    const char* expected;
  } cases[] = {
      {0, 16, "good"},
      {32, 64, "good"},
      {8, 16, "5/21/02"},
      {16, 8, "5/21/02"},
      {17, 32, "5/21/02"},
      {kDvdBlocks - 16, 16, "good"},
      {kDvdBlocks, 16, "5/21/00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Answer(Write(c.block, c.count)), c.expected) << c.block << " " << c.count;
}

TEST_F(Formatting, DvdPlusRwBackgroundFormatStopsResumesAndFormatsAnew) {
  operationMs.reset();
  TDriveConfig config;
  config.timeScale = 0.0002;  // the format runs 240 ms
  Make(TMediumKind::DvdPlusRw, config);
  EXPECT_EQ(DiscInfo().backgroundFormat, 0);
  EXPECT_EQ(Answer(Restart()), "5/26/00") << "nothing to restart";
  EXPECT_EQ(Capacities().front().second, 0x01) << "unformatted";
  ASSERT_EQ(Answer(Format(0x26, kDvdBlocks, true)), "good");
  EXPECT_EQ(DiscInfo().backgroundFormat, 2);
  EXPECT_EQ(Capacities().front().second, 0x02);
  EXPECT_EQ(Answer(Restart()), "5/26/00") << "running, not stopped";
  ASSERT_EQ(Answer(Write(0, 16, 0x41)), "good");

  // Ejecting stops the format; the disc keeps its data but takes no writes.
  ASSERT_EQ(Answer(Run({0x1B, 0, 0, 0, 0x02, 0})), "good");
  ASSERT_EQ(Answer(Run({0x1B, 0, 0, 0, 0x03, 0})), "good");
  EXPECT_EQ(DiscInfo().backgroundFormat, 1);
  EXPECT_EQ(Read(0, 1)[0], 0x41);
  EXPECT_EQ(Answer(Write(16, 16)), "2/30/10");
  unit = Reopen(config);
  EXPECT_EQ(DiscInfo().backgroundFormat, 1) << "stopped, also for another process";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(DiscInfo().backgroundFormat, 1) << "a stopped format does not go on";

  // Restart resumes it, keeping the data, for the time it still needed.
  ASSERT_EQ(Answer(Restart()), "good");
  EXPECT_EQ(DiscInfo().backgroundFormat, 2);
  EXPECT_EQ(Read(0, 1)[0], 0x41);
  ASSERT_EQ(Answer(Write(16, 16, 0x42)), "good");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  unit = Reopen(config);
  EXPECT_EQ(DiscInfo().backgroundFormat, 3) << "complete";
  EXPECT_EQ(Answer(Restart()), "5/26/00") << "complete, not stopped";

  // Without Restart the disc is formatted anew.
  ASSERT_EQ(Answer(Format(0x26, 0xFFFFFFFF, false)), "good");
  EXPECT_EQ(DiscInfo().backgroundFormat, 2);
  EXPECT_EQ(Read(16, 1)[0], 0) << "the data is gone";
}

TEST_F(Formatting, DvdRwAfterAMinimalBlankTakesDiscAtOnceOnly) {
  // Feature 0021h (Incremental Streaming Writable): current flag and body.
  auto feature21 = [&](bool* current) {
    const TBytes a = In({0x46, 0x02, 0, 0x21, 0, 0, 0, 0, 32, 0}, 32);
    if (a.size() < 12) return TBytes();
    *current = a[10] & 0x01;
    return TBytes(a.begin() + 12, a.end());
  };
  bool current = false;
  Make(TMediumKind::DvdRwSeq);
  EXPECT_EQ(feature21(&current), (TBytes{0x01, 0x00, 0x01, 1, 16, 0, 0, 0}))
      << "block type 8, BUF, one link size of 16";
  EXPECT_TRUE(current);

  ASSERT_EQ(Answer(BlankDisc(1)), "good");
  EXPECT_EQ(Answer(SetWriteParameters(0, 0xC5, 0x08)), "5/26/00") << "no incremental";
  EXPECT_EQ(Answer(SetWriteParameters(2, 0x05, 0x08)), "good") << "disc-at-once";
  feature21(&current);
  EXPECT_FALSE(current);
  unit = Reopen();
  feature21(&current);
  EXPECT_FALSE(current) << "kept with the disc";
  EXPECT_EQ(Answer(SetWriteParameters(0, 0xC5, 0x08)), "5/26/00");
  ASSERT_EQ(Answer(SetWriteParameters(2, 0x05, 0x08)), "good");
  ASSERT_EQ(Answer(Write(0, 32)), "good");
  ASSERT_EQ(Answer(Close(1, 1)), "good");
  ASSERT_EQ(Answer(Close(2)), "good");
  EXPECT_EQ(DiscInfo().status, 2);

  ASSERT_EQ(Answer(BlankDisc(0)), "good") << "a full blank";
  feature21(&current);
  EXPECT_TRUE(current);
  EXPECT_EQ(Answer(SetWriteParameters(0, 0xC5, 0x08)), "good");

  ASSERT_EQ(Answer(BlankDisc(1)), "good");
  ASSERT_EQ(Answer(Format(0x10, kDvdBlocks, false)), "good") << "a format";
  ASSERT_EQ(Answer(BlankDisc(0)), "good");
  EXPECT_EQ(Answer(SetWriteParameters(0, 0xC5, 0x08)), "good");

  // Elsewhere: current with DVD-R, not with DVD+R; a CD-RW is unaffected by a minimal
  // blank; the CD recorder has no such feature.
  Make(TMediumKind::DvdR);
  feature21(&current);
  EXPECT_TRUE(current);
  Make(TMediumKind::DvdPlusR);
  feature21(&current);
  EXPECT_FALSE(current);
  Make(TMediumKind::CdRw);
  ASSERT_EQ(Answer(BlankDisc(1)), "good");
  EXPECT_EQ(Answer(SetWriteParameters(1, 0x04, 0x08)), "good");
  MakeEmpty(DefaultDrives()[1]);
  EXPECT_TRUE(feature21(&current).empty());
}

}  // namespace
}  // namespace melvaro::vrec::test
