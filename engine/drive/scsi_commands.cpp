/*
 * Builds a TCommandBlock for each drive command. Make sets the CDB length, opcode, direction
 * flags, transfer length and time-out, and each builder then fills that command's own fields.
 * Put16 and Put32 write big-endian numbers into the CDB. Nothing is kept between calls.
 */
#include "scsi_commands.h"

namespace melvaro::cdb {
namespace {

// The bytes array is value-initialised, so every CDB byte a builder leaves alone is 0.
TCommandBlock Make(uint8_t length, uint8_t opcode, uint8_t flags, uint32_t bufferLength,
                   int timeoutMs) {
  TCommandBlock c;
  c.length = length;
  c.bytes[0] = opcode;
  c.flags = flags;
  c.bufferLength = bufferLength;
  c.timeoutMs = timeoutMs;
  return c;
}

void Put16(TCommandBlock& c, int at, uint16_t v) {
  c.bytes[at] = static_cast<uint8_t>(v >> 8);
  c.bytes[at + 1] = static_cast<uint8_t>(v);
}

// Writes the most significant byte first: Put32(c, 2, 0x00012345) gives bytes 2-5 = 00 01 23 45.
// Callers keep at + 3 below 16.
void Put32(TCommandBlock& c, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) c.bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

TCommandBlock TestUnitReady(int timeoutMs) {
  return Make(6, 0x00, kFlagsNone, 0, timeoutMs);
}

TCommandBlock RezeroUnit() {
  return Make(6, 0x01, kFlagsNone, 0, 10000);
}

TCommandBlock RequestSense(uint8_t length) {
  auto c = Make(6, 0x03, kFlagsIn, length, 10000);
  // The allocation length in byte 4 equals the buffer length, so the drive returns no more than
  // the buffer holds.
  c.bytes[4] = length;
  return c;
}

TCommandBlock FormatUnit(uint8_t byte1, uint32_t listLength) {
  // Without the list's Immed bit the command lasts as long as the format.
  auto c = Make(6, 0x04, kFlagsOut, listLength, kLongOperationMs);
  c.bytes[1] = byte1;
  return c;
}

TCommandBlock Inquiry() {
  auto c = Make(6, 0x12, kFlagsIn, 128, 10000);
  // Allocation length 80h (128) matches the 128-byte buffer.
  c.bytes[4] = 0x80;
  return c;
}

TCommandBlock StartStopUnit(bool eject) {
  auto c = Make(6, 0x1B, kFlagsNone, 0, 20000);
  // LoEj is bit 1 and Start is bit 0: 02h ejects, and 03h loads the disc and starts the unit.
  c.bytes[4] = eject ? 0x02 : 0x03;
  return c;
}

TCommandBlock PreventAllowMediumRemoval(bool allow) {
  auto c = Make(6, 0x1E, kFlagsNone, 0, 10000);
  // The Prevent bit set (01h) locks the medium in; 00h allows removal.
  c.bytes[4] = allow ? 0x00 : 0x01;
  return c;
}

TCommandBlock ReadFormatCapacities() {
  auto c = Make(10, 0x23, kFlagsIn, 248, 10000);
  // F8h (248) in the allocation length matches bufferLength.
  c.bytes[8] = 0xF8;
  return c;
}

TCommandBlock ReadCapacity() {
  return Make(10, 0x25, kFlagsIn, 8, 10000);
}

TCommandBlock Read10(uint32_t block, uint16_t count, uint32_t bufferLength) {
  auto c = Make(10, 0x28, kFlagsIn, bufferLength, 10000);
  Put32(c, 2, block);
  // count is in blocks while bufferLength is in bytes, so the caller keeps bufferLength equal to
  // count times the block size.
  Put16(c, 7, count);
  return c;
}

TCommandBlock Write10(uint32_t block, uint16_t count, uint8_t flags, uint32_t bufferLength) {
  auto c = Make(10, 0x2A, flags, bufferLength, 120000);
  Put32(c, 2, block);
  Put16(c, 7, count);
  return c;
}

TCommandBlock SynchronizeCache(int timeoutMs, bool immed) {
  auto c = Make(10, 0x35, kFlagsNone, 0, timeoutMs);
  c.bytes[1] = immed ? 0x02 : 0x00;
  return c;
}

TCommandBlock ReadToc(uint8_t format, uint8_t control, bool msf, uint8_t track,
                      uint8_t allocLength) {
  auto c = Make(10, 0x43, kFlagsIn, allocLength, 10000);
  // The MSF bit is byte 1, bit 1.
  c.bytes[1] = msf ? 0x02 : 0x00;
  c.bytes[2] = format;
  c.bytes[6] = track;
  // Only the low allocation byte is set and byte 7 stays 0, which caps this form at 255 bytes;
  // ReadTocLong fills both bytes.
  c.bytes[8] = allocLength;
  c.bytes[9] = control;
  return c;
}

TCommandBlock ReadTocLong(uint8_t format, uint16_t allocLength) {
  auto c = Make(10, 0x43, kFlagsIn, allocLength, 10000);
  c.bytes[2] = format;
  Put16(c, 7, allocLength);
  return c;
}

TCommandBlock SendCueSheet(uint32_t length) {
  auto c = Make(10, 0x5D, kFlagsOut, length, 10000);
  // The parameter list length is 24 bits in bytes 6-8: 012345h gives 01 23 45.
  c.bytes[6] = static_cast<uint8_t>(length >> 16);
  Put16(c, 7, static_cast<uint16_t>(length));
  return c;
}

TCommandBlock GetConfiguration(uint8_t rt, uint8_t feature, uint8_t allocLength) {
  auto c = Make(10, 0x46, kFlagsIn, allocLength, 30000);
  c.bytes[1] = rt;
  // The starting feature goes into byte 3 only; byte 2 stays 0, so features above FFh cannot be
  // asked for here.
  c.bytes[3] = feature;
  c.bytes[8] = allocLength;
  return c;
}

TCommandBlock ReadDiscInformation(uint8_t length) {
  auto c = Make(10, 0x51, kFlagsIn, length, 10000);
  c.bytes[8] = length;
  return c;
}

TCommandBlock ReadTrackInformation(uint8_t track) {
  auto c = Make(10, 0x52, kFlagsIn, 40, 60000);
  // Address type 01b: byte 5 is a track number.
  c.bytes[1] = 0x01;
  c.bytes[5] = track;
  // 28h (40) matches the 40-byte buffer.
  c.bytes[8] = 0x28;
  return c;
}

TCommandBlock ReadSessionTrackInformation(uint8_t session) {
  auto c = ReadTrackInformation(session);
  // Overwrites the address type with 10b, so byte 5 is read as a session number.
  c.bytes[1] = 0x02;
  return c;
}

TCommandBlock ReserveTrack(uint32_t blocks) {
  auto c = Make(12, 0x53, kFlagsNone, 0, 10000);
  Put32(c, 5, blocks);
  return c;
}

TCommandBlock SendOpcInformation() {
  auto c = Make(10, 0x54, kFlagsNone, 0, 150000);
  // The DoOPC bit.
  c.bytes[1] = 0x01;
  return c;
}

TCommandBlock ModeSelect10(uint8_t length) {
  auto c = Make(10, 0x55, kFlagsOut, length, 10000);
  // The PF bit (10h) marks the parameter list as page-format.
  c.bytes[1] = 0x10;
  c.bytes[8] = length;
  return c;
}

TCommandBlock ModeSense10(uint8_t page, bool defaults, uint16_t allocLength) {
  auto c = Make(10, 0x5A, kFlagsIn, allocLength, 20000);
  // Adding 80h puts 10b, the default values, into the page-control bits 7-6; this holds only for
  // page codes below 40h.
  c.bytes[2] = defaults ? static_cast<uint8_t>(page + 0x80) : page;
  Put16(c, 7, allocLength);
  return c;
}

TCommandBlock CloseSession(bool closeTrack, bool immed, bool finalize) {
  // With the immediate bit the drive answers at once, so three minutes is enough; without it the
  // command lasts as long as the close.
  auto c = Make(10, 0x5B, kFlagsNone, 0, immed ? 180000 : kLongOperationMs);
  c.bytes[1] = immed ? 0x01 : 0x00;
  // finalize takes precedence over closeTrack; for example closeTrack with finalize still sends
  // function 05h, yet byte 5 becomes FFh.
  c.bytes[2] = finalize ? 0x05 : closeTrack ? 0x01 : 0x02;
  c.bytes[5] = closeTrack ? 0xFF : 0x00;
  return c;
}

TCommandBlock CloseTrackSession(bool immed, uint8_t function, uint8_t b3, uint8_t b4, uint8_t b5) {
  auto c = Make(10, 0x5B, kFlagsNone, 0, immed ? 180000 : kLongOperationMs);
  c.bytes[1] = immed ? 0x01 : 0x00;
  c.bytes[2] = function;
  c.bytes[3] = b3;
  c.bytes[4] = b4;
  c.bytes[5] = b5;
  return c;
}

TCommandBlock ReadBufferCapacity() {
  auto c = Make(10, 0x5C, kFlagsIn, 32, 10000);
  // 20h (32) matches the 32-byte buffer.
  c.bytes[8] = 0x20;
  return c;
}

// RESERVE (6) / RELEASE (6) of the whole logical unit (SPC-2).
TCommandBlock Reserve6() {
  return Make(6, 0x16, kFlagsNone, 0, 10000);
}

TCommandBlock Release6() {
  return Make(6, 0x17, kFlagsNone, 0, 10000);
}

TCommandBlock Blank(uint8_t blankingType) {
  // Adds the immediate bit (10h) to the blanking type: type 1 gives 11h, so the type must stay
  // below 8. The time-out is 80 minutes.
  auto c = Make(12, 0xA1, kFlagsNone, 0, 4800000);
  c.bytes[1] = static_cast<uint8_t>(blankingType + 0x10);
  return c;
}

TCommandBlock SetStreaming(uint16_t length) {
  auto c = Make(12, 0xB6, kFlagsOut, length, 10000);
  // The parameter list length goes in bytes 9-10.
  Put16(c, 9, length);
  return c;
}

TCommandBlock SetCdSpeed(uint16_t readSpeed, uint16_t writeSpeed) {
  auto c = Make(12, 0xBB, kFlagsNone, 0, 10000);
  // A speed of 0 becomes FFFFh, which asks the drive for its highest speed.
  Put16(c, 2, readSpeed == 0 ? 0xFFFF : readSpeed);
  Put16(c, 4, writeSpeed == 0 ? 0xFFFF : writeSpeed);
  return c;
}

TCommandBlock ReadDvdStructure(uint8_t format, uint16_t allocLength) {
  auto c = Make(12, 0xAD, kFlagsIn, allocLength, 10000);
  // Address and layer bytes stay 0, so the structure of the first layer at address 0 is asked for.
  c.bytes[7] = format;
  Put16(c, 8, allocLength);
  return c;
}

TCommandBlock SendDvdStructure(uint8_t format, uint16_t length) {
  auto c = Make(12, 0xBF, kFlagsOut, length, 10000);
  c.bytes[7] = format;
  Put16(c, 8, length);
  return c;
}

}  // namespace melvaro::cdb
