// A virtual drive in a temporary vrec folder, with helpers that send MMC commands to
// it and decode the answers the tests look at.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logical_unit.h"
#include "platform/byte_order.h"

namespace melvaro::vrec::test {

using TBytes = std::vector<uint8_t>;

// mkdtemp replaces the trailing XXXXXX in the array with a unique suffix and creates the
// directory. On failure it returns null, and an empty string comes back, which SetUp stores
// without a check.
inline std::string MakeTempFolder() {
  char pattern[] = "/tmp/melvaro-vrec-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

// Disc information fields.
struct TDiscInfo {
  // DiscInfo fills these from READ DISC INFORMATION: status is byte 2 bits 1-0, lastSession byte 2
  // bits 3-2, erasable byte 2 bit 4, and sessions, firstTrackLast and lastTrackLast are bytes 4, 5
  // and 6.
  uint8_t status, lastSession, sessions, firstTrackLast, lastTrackLast;
  bool erasable;
  uint8_t backgroundFormat;  // byte 7 bits 1-0
};

// TrackInfo fills these from READ TRACK INFORMATION: number and session are bytes 2 and 3, and the
// 32-bit fields are big-endian at 8, 12, 16, 24 and 28. nwaValid is byte 7 bit 0 and blank is byte
// 6 bit 6.
struct TTrackInfo {
  uint8_t number, session;
  uint32_t start, nwa, freeBlocks, size, lastRecorded;
  bool nwaValid, blank;
};

class TVrecTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = MakeTempFolder(); }
  // The unit is destroyed before its folder is removed, so the drive is gone while its files still
  // exist.
  void TearDown() override {
    unit.reset();
    std::filesystem::remove_all(folder);
  }

  // A drive with a new medium of `kind`.
  TLogicalUnit& Make(TMediumKind kind, TDriveConfig config = {}) {
    // MakeEmpty replaces any earlier unit. A refused insertion is recorded as a test failure, but
    // the medium-less unit is still returned.
    MakeEmpty(config);
    std::string error;
    EXPECT_TRUE(unit->Store().InsertMedium(TMedium::Blank(kind), "", &error)) << error;
    return *unit;
  }
  TLogicalUnit& MakeEmpty(TDriveConfig config = {}) {
    // A set operationMs overrides whatever the caller's config holds.
    if (operationMs) config.operationMs = *operationMs;
    // The old unit is destroyed before the new one is built, so two fixture units never hold the
    // folder at the same time.
    unit.reset();
    unit = std::make_unique<TLogicalUnit>(config, std::make_unique<TDriveStore>(folder, 0));
    return *unit;
  }
  // A second unit on the same folder, as another process would see it.
  std::unique_ptr<TLogicalUnit> Reopen(TDriveConfig config = {}) {
    if (operationMs) config.operationMs = *operationMs;
    // This unit is separate from `unit`, which stays alive, so the test sees two units on one
    // folder.
    return std::make_unique<TLogicalUnit>(config, std::make_unique<TDriveStore>(folder, 0));
  }

  TCommandResult Run(const TBytes& cdb, TDataDirection direction = TDataDirection::None,
                     uint8_t* data = nullptr, uint32_t length = 0) {
    return unit->Execute(cdb.data(), cdb.size(), direction, data, length);
  }
  TBytes In(const TBytes& cdb, uint32_t length, TCommandResult* result = nullptr) {
    // The buffer is prefilled with 0xEE and then cut to r.transferred. The answer therefore holds
    // only what the command returned, and callers check its size.
    TBytes answer(length, 0xEE);
    const TCommandResult r = Run(cdb, TDataDirection::In, answer.data(), length);
    if (result) *result = r;
    answer.resize(r.transferred);
    return answer;
  }
  TCommandResult Out(const TBytes& cdb, TBytes data) {
    // The data is taken by value because Execute gets a writable pointer into it.
    return Run(cdb, TDataDirection::Out, data.data(), static_cast<uint32_t>(data.size()));
  }

  // For 6-byte commands, byte 4 is the allocation or parameter list length. Format passes
  // Cdb6(0x04, 0x11) to put its flags in byte 1.
  static TBytes Cdb6(uint8_t op, uint8_t b1 = 0, uint8_t b4 = 0) { return {op, b1, 0, 0, b4, 0}; }
  static TBytes Cdb10(uint8_t op) { return {op, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
  static TBytes Cdb12(uint8_t op) { return {op, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

  // MODE SELECT page 05h: write type, track mode with the multisession bits, data block
  // type, test write; with fixed packets (byte 3 bit 5) of 16 blocks.
  TCommandResult SetWriteParameters(uint8_t writeType, uint8_t byte3, uint8_t blockType,
                                    bool testWrite = false) {
    // The list is an all-zero 8-byte mode parameter header with no block descriptor, then 52 page
    // bytes. These are 2 header bytes plus the page length 0x32 (50).
    TBytes list(8 + 52, 0);
    uint8_t* p = &list[8];
    p[0] = 0x05;
    p[1] = 0x32;
    // The write type goes in the low bits and the test-write flag is bit 4.
    p[2] = static_cast<uint8_t>(writeType | (testWrite ? 0x10 : 0));
    p[3] = byte3;
    p[4] = blockType;
    // The packet size (bytes 10-13) is written only when the fixed-packet bit 0x20 is set in byte
    // 3.
    if (byte3 & 0x20) PutBe32(&p[10], 16);
    p[15] = 0x96;
    TBytes cdb = Cdb10(0x55);
    // 0x10 is PF, the only byte-1 bit the MODE SELECT (10) field mask allows.
    cdb[1] = 0x10;
    // Bytes 7-8 carry the parameter list length, here 60.
    PutBe16(&cdb[7], static_cast<uint32_t>(list.size()));
    return Out(cdb, list);
  }
  // Data (2048) or audio (2352) blocks filled with `fill` + block offset.
  TCommandResult Write(uint32_t block, uint32_t count, uint8_t fill = 0x11,
                       uint32_t blockBytes = 2048) {
    // size_t{count} keeps count * blockBytes from being computed in 32 bits.
    TBytes data(size_t{count} * blockBytes);
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<uint8_t>(fill + i / blockBytes + i % blockBytes % 7);
    TBytes cdb = Cdb10(0x2A);
    PutBe32(&cdb[2], block);
    PutBe16(&cdb[7], count);
    return Out(cdb, data);
  }
  TBytes Read(uint32_t block, uint32_t count, TCommandResult* result = nullptr) {
    TBytes cdb = Cdb10(0x28);
    PutBe32(&cdb[2], block);
    PutBe16(&cdb[7], count);
    // Each block is read back as 2048 bytes, whatever size it was written with.
    return In(cdb, count * 2048, result);
  }
  TCommandResult Close(uint8_t function, uint16_t number = 0, bool immediate = false) {
    TBytes cdb = Cdb10(0x5B);
    // Byte 1 bit 0 is Immed, byte 2 the close function, and bytes 4-5 the track or session number.
    cdb[1] = immediate ? 1 : 0;
    cdb[2] = function;
    PutBe16(&cdb[4], number);
    return Run(cdb);
  }
  TCommandResult Sync() { return Run(Cdb10(0x35)); }
  TCommandResult TestUnitReady() { return Run(Cdb6(0x00)); }
  TCommandResult Format(uint8_t type, uint32_t blocks, bool immediate) {
    // There is a 4-byte format list header: byte 1 is 0x80, plus the immediate bit 0x02, and byte
    // 3 is the descriptor length 8. Then comes one 8-byte descriptor, with the block count in
    // bytes 4-7 and the format type in the upper six bits of byte 8.
    TBytes list = {0,
                   static_cast<uint8_t>(0x80 | (immediate ? 0x02 : 0)),
                   0,
                   8,
                   0,
                   0,
                   0,
                   0,
                   static_cast<uint8_t>(type << 2),
                   0,
                   0,
                   0};
    PutBe32(&list[4], blocks);
    // 0x11 in byte 1 sets FmtData and format code 1 among the bits the FORMAT UNIT mask allows.
    return Out(Cdb6(0x04, 0x11), list);
  }
  TCommandResult BlankDisc(uint8_t type, bool immediate = false) {
    TBytes cdb = Cdb12(0xA1);
    // The blanking type is in the low bits and Immed is 0x10.
    cdb[1] = static_cast<uint8_t>(type | (immediate ? 0x10 : 0));
    return Run(cdb);
  }
  TCommandResult Reserve(uint32_t blocks) {
    TBytes cdb = Cdb10(0x53);
    // The reservation size goes in bytes 5-8, the only RESERVE TRACK field besides the opcode.
    PutBe32(&cdb[5], blocks);
    return Run(cdb);
  }

  TDiscInfo DiscInfo() {
    TBytes cdb = Cdb10(0x51);
    PutBe16(&cdb[7], 34);
    TCommandResult r;
    const TBytes a = In(cdb, 34, &r);
    // A failed status is reported here. An answer shorter than 34 bytes then yields an all-zero
    // TDiscInfo.
    EXPECT_EQ(r.status, 0) << "READ DISC INFORMATION";
    if (a.size() < 34) return {};
    return {static_cast<uint8_t>(a[2] & 3),
            static_cast<uint8_t>(a[2] >> 2 & 3),
            a[4],
            a[5],
            a[6],
            (a[2] & 0x10) != 0,
            static_cast<uint8_t>(a[7] & 3)};
  }
  TTrackInfo TrackInfo(uint32_t number, TCommandResult* result = nullptr) {
    TBytes cdb = Cdb10(0x52);
    // Address/number type 1 makes bytes 2-5 a track number.
    cdb[1] = 0x01;
    PutBe32(&cdb[2], number);
    PutBe16(&cdb[7], 40);
    TCommandResult r;
    const TBytes a = In(cdb, 40, &r);
    if (result) *result = r;
    // The command asks for 40 bytes, but 32 are enough for every decoded field. Unlike DiscInfo,
    // the status is handed to the caller rather than checked.
    if (a.size() < 32) return {};
    return {a[2],
            a[3],
            GetBe32(&a[8]),
            GetBe32(&a[12]),
            GetBe32(&a[16]),
            GetBe32(&a[24]),
            GetBe32(&a[28]),
            (a[7] & 1) != 0,
            (a[6] & 0x40) != 0};
  }

  std::string folder;
  // Every timed operation of the units Make and Reopen make takes this long; unset,
  // their own time-scale applies.
  std::optional<uint32_t> operationMs = 0;
  // Null until Make or MakeEmpty runs; Run dereferences it.
  std::unique_ptr<TLogicalUnit> unit;
};

// "key/asc/ascq" of a failed command, "good" for success, "busy" for BUSY status.
inline std::string Answer(const TCommandResult& r) {
  // Status 0 and 0x08 are named. Any other status is shown as sense key, ASC and ASCQ in hex, e.g.
  // "5/26/00".
  if (r.status == 0) return "good";
  if (r.status == 0x08) return "busy";
  char text[16];
  std::snprintf(text, sizeof text, "%X/%02X/%02X", r.Key(), r.Asc(), r.Ascq());
  return text;
}

}  // namespace melvaro::vrec::test
