// Session-at-once on CD: SEND CUE SHEET's checks and the sense of each refusal, the
// writes in the sheet's order (the lead-in's CD-Text, the pause, the music), the session
// the flush records with its pauses, and READ TOC format 5.
#include <cstring>

#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

struct TEntry {
  uint8_t tno, index, form;
  int32_t block;
};

// Cue sheet entries as MMC gives them: CTL/ADR 01h (audio, position), absolute time.
TBytes Sheet(const std::vector<TEntry>& entries) {
  TBytes out;
  for (const TEntry& e : entries) {
    const int32_t f = e.block + 150;
    const uint8_t entry[8] = {0x01,
                              e.tno,
                              e.index,
                              e.form,
                              0,
                              static_cast<uint8_t>(f / 4500),
                              static_cast<uint8_t>(f / 75 % 60),
                              static_cast<uint8_t>(f % 75)};
    out.insert(out.end(), entry, entry + 8);
  }
  return out;
}

// Lead-in, track 1 (its pause, 300 sectors), track 2 (a pause of 75, 400 sectors).
std::vector<TEntry> GoodEntries(uint8_t leadInForm = 0x01) {
  return {{0, 0, leadInForm, -150}, {1, 0, 0, -150}, {1, 1, 0, 0},
          {2, 0, 0, 300},           {2, 1, 0, 375},  {0xAA, 1, 0x01, 775}};
}

// Four 18-byte packs to 96 bytes of 6-bit R-W symbols.
TBytes Chop(const uint8_t* packs72) {
  TBytes out;
  for (int i = 0; i < 72; i += 3) {
    const uint32_t v = uint32_t{packs72[i]} << 16 | packs72[i + 1] << 8 | packs72[i + 2];
    for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (6 * k) & 0x3F));
  }
  return out;
}

class AtOnce : public TVrecTest {
 protected:
  TLogicalUnit& MakeCd() {
    TLogicalUnit& u = Make(TMediumKind::CdR);
    EXPECT_EQ(Answer(SetWriteParameters(2, 0x00, 0x00)), "good");
    return u;
  }
  TCommandResult SendSheet(const TBytes& sheet, uint32_t size = 0) {
    TBytes cdb = Cdb10(0x5D);
    PutBe24(&cdb[6], size ? size : static_cast<uint32_t>(sheet.size()));
    return Out(cdb, sheet);
  }
  TCommandResult WriteAt(int32_t block, const TBytes& data, uint32_t count) {
    TBytes cdb = Cdb10(0x2A);
    PutBe32(&cdb[2], static_cast<uint32_t>(block));
    PutBe16(&cdb[7], count);
    return Out(cdb, data);
  }
  // Audio sectors from `block`, each byte telling its block.
  static TBytes Audio(int32_t block, uint32_t count) {
    TBytes data(size_t{count} * 2352);
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<uint8_t>(block + static_cast<int32_t>(i / 2352) + i % 2352 % 5);
    return data;
  }
  // Writes the pause and the music from block -150 to `end`, 25 sectors at a time.
  void WriteProgram(int32_t end) {
    for (int32_t b = -150; b < end; b += 25) {
      const uint32_t n = static_cast<uint32_t>(std::min(25, end - b));
      ASSERT_EQ(Answer(WriteAt(b, Audio(b, n), n)), "good") << b;
    }
  }
  TBytes TocFormat5() {
    TBytes cdb = Cdb10(0x43);
    cdb[2] = 5;
    PutBe16(&cdb[7], 4096);
    TCommandResult r;
    TBytes a = In(cdb, 4096, &r);
    EXPECT_EQ(Answer(r), "good");
    return a;
  }
};

TEST_F(AtOnce, WrongCueSheetsAreRefusedNamingTheByte) {
  struct TCase {
    const char* what;
    std::vector<TEntry> entries;
    uint32_t pointer;  // byte of the parameter list the sense names
  };
  const TCase cases[] = {
      {"a track before the lead-in", {{1, 0, 0, -150}, {1, 1, 0, 0}, {0xAA, 1, 1, 400}}, 1},
      {"a data lead-in", {{0, 0, 0x14, -150}, {1, 0, 0, -150}, {1, 1, 0, 0}, {0xAA, 1, 1, 400}}, 3},
      {"track 1 without its pause", {{0, 0, 1, -150}, {1, 1, 0, 0}, {0xAA, 1, 1, 400}}, 10},
      {"track 1's pause not at 00:00:00",
       {{0, 0, 1, -150}, {1, 0, 0, -100}, {1, 1, 0, 0}, {0xAA, 1, 1, 400}},
       10},
      {"track 1's music not at 00:02:00",
       {{0, 0, 1, -150}, {1, 0, 0, -150}, {1, 1, 0, 10}, {0xAA, 1, 1, 400}},
       21},
      {"track 3 after track 1",
       {{0, 0, 1, -150}, {1, 0, 0, -150}, {1, 1, 0, 0}, {3, 1, 0, 300}, {0xAA, 1, 1, 700}},
       25},
      {"addresses going back",
       {{0, 0, 1, -150}, {1, 0, 0, -150}, {1, 1, 0, 0}, {2, 1, 0, 0}, {0xAA, 1, 1, 700}},
       29},
      {"a data track", {{0, 0, 1, -150}, {1, 0, 0, -150}, {1, 1, 0x10, 0}, {0xAA, 1, 1, 400}}, 19},
      {"index 1 skipped", {{0, 0, 1, -150}, {1, 0, 0, -150}, {1, 2, 0, 0}, {0xAA, 1, 1, 400}}, 18},
      {"a lead-out of index 0",
       {{0, 0, 1, -150}, {1, 0, 0, -150}, {1, 1, 0, 0}, {0xAA, 0, 1, 400}},
       26},
      {"no lead-out", {{0, 0, 1, -150}, {1, 0, 0, -150}, {1, 1, 0, 0}, {2, 1, 0, 400}}, 24},
      {"an entry after the lead-out",
       {{0, 0, 1, -150}, {1, 0, 0, -150}, {1, 1, 0, 0}, {0xAA, 1, 1, 400}, {2, 1, 0, 500}},
       32},
  };
  for (const TCase& c : cases) {
    MakeCd();
    const TCommandResult r = SendSheet(Sheet(c.entries));
    EXPECT_EQ(Answer(r), "5/26/00") << c.what;
    EXPECT_EQ(r.sense[15], 0x80) << c.what << ": SKSV, in the parameter list";
    EXPECT_EQ(GetBe16(&r.sense[16]), c.pointer) << c.what;
    EXPECT_EQ(DiscInfo().status, 0) << c.what << ": the disc stays blank";
  }
  // A frame number of 75 is no time.
  MakeCd();
  TBytes badTime = Sheet(GoodEntries());
  badTime[8 * 2 + 7] = 75;
  EXPECT_EQ(Answer(SendSheet(badTime)), "5/26/00");
}

TEST_F(AtOnce, OtherRefusals) {
  struct TCase {
    const char* what;
    uint8_t writeType;
    bool written;  // a track-at-once track on the disc first
    std::vector<TEntry> entries;
    uint32_t size;  // the CDB's length, 0: the sheet's
    const char* answer;
  };
  const auto good = GoodEntries();
  const TCase cases[] = {
      {"track-at-once write parameters", 1, false, good, 0, "5/2C/00"},
      {"a disc that holds a session", 2, true, good, 0, "5/2C/00"},
      {"a length not of whole entries", 2, false, good, 44, "5/1A/00"},
      {"a track of 3.99 seconds",
       2,
       false,
       {{0, 0, 1, -150}, {1, 0, 0, -150}, {1, 1, 0, 0}, {0xAA, 1, 1, 299}},
       0,
       "5/26/00"},
  };
  for (const TCase& c : cases) {
    Make(TMediumKind::CdR);
    if (c.written) {
      ASSERT_EQ(Answer(SetWriteParameters(1, 0xC0, 0x00)), "good");
      ASSERT_EQ(Answer(Write(0, 300, 0x11, 2352)), "good");
      ASSERT_EQ(Answer(Sync()), "good");
    }
    ASSERT_EQ(Answer(SetWriteParameters(c.writeType, 0x00, 0x00)), "good") << c.what;
    EXPECT_EQ(Answer(SendSheet(Sheet(c.entries), c.size)), c.answer) << c.what;
  }
  // Writes of a session at once come in the cue sheet's order.
  MakeCd();
  ASSERT_EQ(Answer(SendSheet(Sheet(GoodEntries()))), "good");
  EXPECT_EQ(Answer(WriteAt(0, Audio(0, 10), 10)), "5/21/02") << "the pause comes first";
  EXPECT_EQ(Answer(WriteAt(-150, Audio(-150, 10), 10)), "good");
  EXPECT_EQ(Answer(WriteAt(-150, Audio(-150, 10), 10)), "5/21/02") << "written twice";
}

TEST_F(AtOnce, TheFlushRecordsTheSessionWithItsPausesAndCdText) {
  MakeCd();
  ASSERT_EQ(Answer(SendSheet(Sheet(GoodEntries(0x41)))), "good");
  // Packs 0 to 4, told apart by their first byte; repeated through the lead-in.
  std::vector<TBytes> packs;
  for (uint8_t i = 0; i < 5; ++i) packs.push_back(TBytes(18, static_cast<uint8_t>(0x80 + i)));
  size_t next = 0;
  for (int32_t b = kCdLeadInStart; b < -150;) {
    const uint32_t n = static_cast<uint32_t>(std::min(-150 - b, 200));
    TBytes data;
    for (uint32_t i = 0; i < n; ++i) {
      TBytes four;
      for (int k = 0; k < 4; ++k, next = (next + 1) % packs.size())
        four.insert(four.end(), packs[next].begin(), packs[next].end());
      const TBytes chopped = Chop(four.data());
      data.insert(data.end(), chopped.begin(), chopped.end());
    }
    ASSERT_EQ(Answer(WriteAt(b, data, n)), "good") << b;
    b += static_cast<int32_t>(n);
  }
  WriteProgram(775);
  EXPECT_EQ(Answer(WriteAt(775, Audio(775, 1), 1)), "5/21/00") << "past the lead-out";
  ASSERT_EQ(Answer(Sync()), "good");

  EXPECT_EQ(DiscInfo().status, 2) << "multisession 00b: the disc is closed";
  const TMedium& m = *unit->Store().Medium();
  ASSERT_EQ(m.sessions.size(), 1u);
  const TSession& s = m.sessions[0];
  EXPECT_TRUE(s.atOnce);
  EXPECT_EQ(s.firstPause, 150u);
  ASSERT_EQ(s.tracks.size(), 2u);
  EXPECT_EQ(s.tracks[0].start, 0u);
  EXPECT_EQ(s.tracks[0].recorded, 300u);
  EXPECT_EQ(s.tracks[1].start, 300u);
  EXPECT_EQ(s.tracks[1].pregap, 75u);
  EXPECT_EQ(s.tracks[1].IndexOne(), 375u);
  EXPECT_EQ(s.tracks[1].recorded, 475u);
  // The music as written, from block 0.
  TBytes sectors(775 * 2352);
  std::string error;
  ASSERT_TRUE(unit->Store().ReadAudio(0, 775, sectors.data(), &error)) << error;
  EXPECT_TRUE(sectors == Audio(0, 775));

  // READ TOC format 5: the five packs once, after the header.
  TBytes expected = {0, 2 + 5 * 18, 0, 0};
  for (const TBytes& p : packs) expected.insert(expected.end(), p.begin(), p.end());
  EXPECT_EQ(TocFormat5(), expected);
  // The same after the drive is opened again (the state file).
  unit = Reopen();
  EXPECT_EQ(TocFormat5(), expected);
  ASSERT_TRUE(unit->Store().Medium()->sessions.at(0).atOnce);
}

TEST_F(AtOnce, AFlushBeforeTheEndKeepsWhatWasWritten) {
  struct TCase {
    int32_t end;    // the first block not written
    size_t tracks;  // recorded
    bool blank;     // nothing recorded at all
  };
  const TCase cases[] = {{-100, 0, true}, {200, 1, false}, {500, 2, false}};
  for (const TCase& c : cases) {
    MakeCd();
    ASSERT_EQ(Answer(SendSheet(Sheet(GoodEntries()))), "good");
    WriteProgram(c.end);
    ASSERT_EQ(Answer(Sync()), "good");
    const TMedium& m = *unit->Store().Medium();
    EXPECT_EQ(m.sessions.empty(), c.blank) << c.end;
    if (c.blank) continue;
    EXPECT_EQ(m.sessions[0].tracks.size(), c.tracks) << c.end;
    EXPECT_EQ(m.RecordedBlocks(), static_cast<uint32_t>(c.end)) << c.end;
    EXPECT_TRUE(m.complete) << c.end << ": a cut session takes nothing more";
  }
}

TEST_F(AtOnce, NoCdTextAnswersTheHeaderAlone) {
  MakeCd();
  EXPECT_EQ(TocFormat5(), (TBytes{0, 2, 0, 0}));
}

}  // namespace
}  // namespace melvaro::vrec::test
