// Reserved CDB bits: for every operation the drive answers, a CDB with one reserved bit
// set is refused with INVALID FIELD IN CDB naming that bit, and the same CDB without it
// is not.
#include "vrec_harness.h"

namespace melvaro::vrec::test {
namespace {

// One command whose clean CDB the drive accepts, with a mask of the bits each byte may carry.
struct TCdbCase {
  const char* name;
  TBytes cdb;      // a command the drive takes, reserved bits clear
  // Same length as cdb. Byte 0 is 0xFF, but it is never flipped because the opcode is not under
  // test.
  TBytes allowed;  // the bits each byte may carry (MMC-5, SPC-3); the rest are reserved
  // direction and length describe the data phase; None with 0 sends no data.
  TDataDirection direction = TDataDirection::None;
  uint32_t length = 0;
  // Only SEND DVD STRUCTURE sets it.
  bool dvd = false;  // sent to a blank DVD-R instead of a CD-R with a closed session
};

// The control byte's vendor bits (7-6) are the only ones it may carry.
const std::vector<TCdbCase>& Cases() {
  // Built on the first call and kept for the whole process; callers iterate it by reference.
  static const std::vector<TCdbCase> cases = {
      {"TEST UNIT READY", {0x00, 0, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0, 0xC0}},
      {"REZERO UNIT", {0x01, 0, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0, 0xC0}},
      {"REQUEST SENSE",
       {0x03, 0, 0, 0, 18, 0},
       {0xFF, 0, 0, 0, 0xFF, 0xC0},
       TDataDirection::In,
       18},
      {"FORMAT UNIT",
       {0x04, 0x11, 0, 0, 0, 0},
       {0xFF, 0x1F, 0xFF, 0, 0, 0xC0},
       TDataDirection::Out,
       12},
      {"INQUIRY",
       {0x12, 0, 0, 0, 36, 0},
       {0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xC0},
       TDataDirection::In,
       36},
      {"RESERVE (6)", {0x16, 0, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0, 0xC0}},
      {"RELEASE (6)", {0x17, 0, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0, 0xC0}},
      {"START STOP UNIT", {0x1B, 0, 0, 0, 0x01, 0}, {0xFF, 0x01, 0, 0x03, 0xF7, 0xC0}},
      {"PREVENT ALLOW MEDIUM REMOVAL", {0x1E, 0, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0x03, 0xC0}},
      {"READ FORMAT CAPACITIES",
       {0x23, 0, 0, 0, 0, 0, 0, 0, 0xFC, 0},
       {0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xC0},
       TDataDirection::In,
       252},
      {"READ CAPACITY",
       {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0},
       TDataDirection::In,
       8},
      {"READ (10)",
       {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xC0}},
      {"WRITE (10)",
       {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xC0}},
      {"SYNCHRONIZE CACHE",
       {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xC0}},
      {"READ TOC/PMA/ATIP",
       {0x43, 0x02, 0, 0, 0, 0, 1, 0, 12, 0},
       {0xFF, 0x02, 0x0F, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xC0},
       TDataDirection::In,
       12},
      {"GET CONFIGURATION",
       {0x46, 0x02, 0, 0x2D, 0, 0, 0, 0, 16, 0},
       {0xFF, 0x03, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xC0},
       TDataDirection::In,
       16},
      {"READ DISC INFORMATION",
       {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0},
       {0xFF, 0x07, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xC0},
       TDataDirection::In,
       34},
      {"READ TRACK INFORMATION",
       {0x52, 0x01, 0, 0, 0, 1, 0, 0, 40, 0},
       {0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xC0},
       TDataDirection::In,
       40},
      {"RESERVE TRACK",
       {0x53, 0, 0, 0, 0, 0, 0, 0x01, 0x2C, 0},
       {0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0}},
      {"SEND OPC INFORMATION",
       {0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0x01, 0x03, 0, 0, 0, 0, 0xFF, 0xFF, 0xC0}},
      {"MODE SELECT (10)",
       {0x55, 0x10, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0x10, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xC0}},
      {"MODE SENSE (10)",
       {0x5A, 0, 0x05, 0, 0, 0, 0, 0, 60, 0},
       {0xFF, 0x18, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xC0},
       TDataDirection::In,
       60},
      {"CLOSE TRACK/SESSION",
       {0x5B, 0, 0x01, 0, 0, 2, 0, 0, 0, 0},
       {0xFF, 0x01, 0x07, 0, 0xFF, 0xFF, 0, 0, 0, 0xC0}},
      {"SEND CUE SHEET",
       {0x5D, 0, 0, 0, 0, 0, 0, 0, 8, 0},
       {0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xC0}},
      {"READ BUFFER CAPACITY",
       {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0},
       {0xFF, 0x01, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xC0},
       TDataDirection::In,
       12},
      {"BLANK",
       {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0x17, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0xC0}},
      {"READ DVD STRUCTURE",
       {0xAD, 0, 0, 0, 0, 0, 0, 0x20, 0, 12, 0, 0},
       {0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0xC0},
       TDataDirection::In,
       12},
      {"SET STREAMING",
       {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xC0}},
      {"SET CD SPEED",
       {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
       {0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0xC0}},
      {"READ CD",
       {0xBE, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0},
       {0xFF, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x07, 0xC0}},
      {"SEND DVD STRUCTURE",
       {0xBF, 0, 0, 0, 0, 0, 0, 0x0F, 0, 0, 0, 0},
       {0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xC0, 0xC0},
       TDataDirection::Out,
       0,
       true},
  };
  return cases;
}

class CdbFields : public TVrecTest {
 protected:
  // A CD-R with one closed session of 300 blocks, or a blank DVD-R.
  void Prepare(bool dvd) {
    // A blank DVD-R needs no writes.
    if (dvd) {
      Make(TMediumKind::DvdR);
      return;
    }
    Make(TMediumKind::CdR);
    // Write type 1 (track-at-once), then a 300-block track, a flush and function 2. 300 blocks is
    // the shortest CD track a session close takes, as the closing tests show. A failed ASSERT here
    // returns from Prepare only: the test goes on, and its later expectations fail as well.
    ASSERT_EQ(Answer(SetWriteParameters(1, 0xC4, 0x08)), "good");
    ASSERT_EQ(Answer(Write(0, 300)), "good");
    ASSERT_EQ(Answer(Sync()), "good");
    ASSERT_EQ(Answer(Close(2)), "good");
  }
  TCommandResult Send(const TCdbCase& c, const TBytes& cdb) {
    // A zeroed buffer of the case's length serves both directions, so Out commands send zeros.
    TBytes data(c.length, 0);
    return Run(cdb, c.direction, data.data(), c.length);
  }
};

TEST_F(CdbFields, EveryReservedBitIsRefusedAndTheCleanCommandIsNot) {
  for (const TCdbCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // First the table checks itself: cdb and mask must have equal lengths, and the clean CDB must
    // set no bit outside its mask. Otherwise the refusals below would test nothing.
    ASSERT_EQ(c.cdb.size(), c.allowed.size());
    for (size_t i = 1; i < c.cdb.size(); ++i)
      ASSERT_EQ(c.cdb[i] & ~c.allowed[i], 0) << "the clean CDB sets a reserved bit, byte " << i;
    // Each case gets a fresh unit, so no earlier command's effects reach it. All the flipped CDBs
    // of one case go to that same unit.
    Prepare(c.dvd);
    // The clean CDB only has to avoid invalid field; any other answer passes, even an error.
    EXPECT_NE(Answer(Send(c, c.cdb)), "5/24/00");
    for (size_t i = 1; i < c.cdb.size(); ++i)
      for (int bit = 0; bit < 8; ++bit) {
        // Each bit outside the mask is set on its own, one CDB per bit.
        if (c.allowed[i] & (1 << bit)) continue;
        TBytes cdb = c.cdb;
        cdb[i] |= static_cast<uint8_t>(1 << bit);
        const TCommandResult r = Send(c, cdb);
        EXPECT_EQ(Answer(r), "5/24/00") << "byte " << i << " bit " << bit;
        // Byte 15 holds SKSV (80h), C/D for a CDB field (40h), BPV (08h) and the bit number in
        // bits 2-0, and bytes 16-17 name the byte. Bit 5 of byte 1 gives 0xCD and pointer 1.
        EXPECT_EQ(r.sense[15], 0xC8 | bit) << "field pointer to a CDB bit";
        EXPECT_EQ(GetBe16(&r.sense[16]), i);
      }
  }
}

TEST_F(CdbFields, TheEnginesCommandsCarryNoReservedBits) {
  // The same CD-R with one closed session that the table's CD cases use.
  Prepare(false);
  // The blocks as the engine's command table builds them (engine/drive/scsi_commands).
  const TBytes engine[] = {
      {0x03, 0, 0, 0, 24, 0},                               // REQUEST SENSE
      {0x12, 0, 0, 0, 0x80, 0},                             // INQUIRY
      {0x1B, 0, 0, 0, 0x03, 0},                             // load
      {0x1E, 0, 0, 0, 0x01, 0},                             // prevent removal
      {0x23, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0},                 // READ FORMAT CAPACITIES
      {0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0},                 // SYNCHRONIZE CACHE, Immed
      {0x43, 0x02, 0x04, 0, 0, 0, 0, 0, 26, 0},             // ATIP
      {0x46, 0x02, 0, 0x2D, 0, 0, 0, 0, 114, 0},            // one feature
      {0x52, 0x02, 0, 0, 0, 1, 0, 0, 0x28, 0},              // session's track information
      {0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},                 // SEND OPC INFORMATION
      {0x5A, 0, 0x85, 0, 0, 0, 0, 0, 60, 0},                // default page 05h
      {0x5B, 0x01, 0x01, 0, 0, 1, 0, 0, 0, 0},              // CLOSE TRACK 1, Immed
      {0x5C, 0, 0, 0, 0, 0, 0, 0, 0x20, 0},                 // READ BUFFER CAPACITY
      {0x5D, 0, 0, 0, 0, 0, 0, 0, 0x30, 0},                 // SEND CUE SHEET
      {0x43, 0, 0x05, 0, 0, 0, 0, 0x12, 0x34, 0},           // CD-Text, 16-bit length
      {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},  // SET CD SPEED
  };
  for (const TBytes& cdb : engine) {
    // Every block goes out as an In command with a 256-byte buffer, whatever direction the command
    // itself has. Only the invalid-field refusal is checked, so any other failure passes.
    TBytes data(256, 0);
    EXPECT_NE(Answer(Run(cdb, TDataDirection::In, data.data(), 256)), "5/24/00")
        << std::hex << int{cdb[0]};
  }
}

}  // namespace
}  // namespace melvaro::vrec::test
