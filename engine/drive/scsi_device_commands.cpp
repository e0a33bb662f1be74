// The commands of TSCSIDevice: each builds its block from the command table and runs
// it with a buffer of its own (no buffers are shared between commands or threads).
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "scsi_device.h"

namespace melvaro {

// Fills a request from the block and runs it synchronously. The result is true when the final
// status is complete. A pending status counts as success only when acceptPending is set; the write
// and blank commands set it.
bool TSCSIDevice::Run(const cdb::TCommandBlock& block, uint8_t* buffer, bool acceptPending) {
  TSCSIRequest request{};
  request.Flags = block.flags;
  request.CDBLen = block.length;
  request.BufLen = block.bufferLength;
  request.BufPointer = buffer;
  // The fixed CDB field is always filled in full, so block.bytes must hold at least sizeof
  // request.CDB bytes, whatever block.length says.
  std::memcpy(request.CDB, block.bytes.data(), sizeof request.CDB);
  ExecSCSICommand(request, block.timeoutMs);
  const uint8_t status = LoadRequestStatus(&request);
  return status == kSsComp || (acceptPending && status == kSsPending);
}

bool TSCSIDevice::TestUnitReady(int timeoutMs) {
  return Run(cdb::TestUnitReady(timeoutMs), nullptr);
}

void TSCSIDevice::RezeroUnit() {
  Run(cdb::RezeroUnit(), nullptr);
}

bool TSCSIDevice::RequestSense(uint8_t* buffer, uint8_t length) {
  return Run(cdb::RequestSense(length), buffer);
}

bool TSCSIDevice::FormatUnit(uint8_t byte1, const uint8_t* list, uint32_t listLength) {
  // The caller's list is copied into a vector owned by this call, and the command runs on that
  // copy rather than on the caller's memory. A listLength of 0 gives an empty vector.
  std::vector<uint8_t> data(list, list + listLength);
  return Run(cdb::FormatUnit(byte1, listLength), data.data());
}

bool TSCSIDevice::InquiryDevice() {
  std::vector<uint8_t> answer(128, 0);
  // The answer is seeded with the current inquiryData_, so any bytes the device leaves unwritten
  // keep their previous values.
  std::memcpy(answer.data(), inquiryData_.data(), answer.size());
  const bool ok = Run(cdb::Inquiry(), answer.data());
  // Copied back even when the command failed, so inquiryData_ then holds whatever the buffer
  // contains.
  std::memcpy(inquiryData_.data(), answer.data(), answer.size());
  return ok;
}

bool TSCSIDevice::EjectMedium(bool eject) {
  // The release-handle flag is set only around this one command. It is reset to false afterwards,
  // whether the command succeeded or not.
  transport_.SetReleaseHandleAfterCommand(true);
  const bool ok = Run(cdb::StartStopUnit(eject), nullptr);
  transport_.SetReleaseHandleAfterCommand(false);
  return ok;
}

bool TSCSIDevice::EjectDisc() {
  // The order matters: the cache is flushed first, with a 300000 ms timeout, then removal is
  // allowed, then the medium is ejected. Only the eject result is returned.
  SynchronizeCache(300000, false);
  AllowMediumRemoval(true);
  return EjectMedium(true);
}

bool TSCSIDevice::AllowMediumRemoval(bool allow) {
  // The release-handle flag is raised only when allowing removal, but it is cleared in both cases.
  if (allow) transport_.SetReleaseHandleAfterCommand(true);
  const bool ok = Run(cdb::PreventAllowMediumRemoval(allow), nullptr);
  transport_.SetReleaseHandleAfterCommand(false);
  return ok;
}

bool TSCSIDevice::ReadFormatCapacitiesRaw(uint8_t* answer248) {
  // The caller's buffer must hold 248 bytes. It is zeroed first, so any bytes the device leaves
  // unwritten read as zero.
  std::memset(answer248, 0, 248);
  return Run(cdb::ReadFormatCapacities(), answer248);
}

bool TSCSIDevice::ReadCapacity(uint32_t& lastBlock, uint32_t& blockLength) {
  uint8_t answer[8] = {};
  const bool ok = Run(cdb::ReadCapacity(), answer);
  auto be32 = [&](int at) {
    return (uint32_t{answer[at]} << 24) | (uint32_t{answer[at + 1]} << 16) |
           (uint32_t{answer[at + 2]} << 8) | answer[at + 3];
  };
  // Both values are decoded from big-endian bytes even on failure. With the zeroed buffer, a
  // command that writes nothing yields 0 and 0.
  lastBlock = be32(0);
  blockLength = be32(4);
  return ok;
}

bool TSCSIDevice::ReadSectors(uint32_t block, uint16_t count, uint32_t bufferLength,
                              uint8_t* buffer) {
  return Run(cdb::Read10(block, count, bufferLength), buffer);
}

bool TSCSIDevice::WriteSectors(uint32_t block, uint16_t count, uint8_t flags, uint32_t bufferLength,
                               const uint8_t* buffer) {
  // The transport never writes into the buffer of an outgoing transfer.
  return Run(cdb::Write10(block, count, flags, bufferLength), const_cast<uint8_t*>(buffer), true);
}

bool TSCSIDevice::SynchronizeCache(int timeoutMs, bool immed) {
  return Run(cdb::SynchronizeCache(timeoutMs, immed), nullptr);
}

bool TSCSIDevice::ReadTOC(uint8_t format, uint8_t* buffer, uint8_t control, bool msf, uint8_t track,
                          int allocLength) {
  // The range is checked before any command runs. Any value outside 0..255 throws instead of being
  // truncated to 8 bits.
  if (allocLength < 0 || allocLength > 255)
    throw ERangeError("READ TOC allocation length above 255");
  return Run(cdb::ReadToc(format, control, msf, track, static_cast<uint8_t>(allocLength)), buffer);
}

bool TSCSIDevice::GetConfiguration(uint8_t rt, uint8_t feature, uint8_t allocLength,
                                   uint8_t* buffer) {
  return Run(cdb::GetConfiguration(rt, feature, allocLength), buffer);
}

bool TSCSIDevice::ReadDiscInformation(uint8_t* buffer, uint8_t length) {
  return Run(cdb::ReadDiscInformation(length), buffer);
}

bool TSCSIDevice::ReadTrackInformation(uint8_t track) {
  return StoreTrackInformation(cdb::ReadTrackInformation(track));
}

bool TSCSIDevice::ReadSessionTrackInformation(uint8_t session) {
  return StoreTrackInformation(cdb::ReadSessionTrackInformation(session));
}

bool TSCSIDevice::StoreTrackInformation(const cdb::TCommandBlock& command) {
  std::array<uint8_t, 40> answer{};
  if (!Run(command, answer.data())) {
    // On failure, trackInfo_ is cleared rather than left with stale data from an earlier track.
    trackInfo_.fill(0);
    return false;
  }
  // Data length (0-1) and the 32-bit fields from 8 to 31 to host order, in place.
  auto swap = [&](int at, int width) {
    for (int i = 0; i < width / 2; ++i) std::swap(answer[at + i], answer[at + width - 1 - i]);
  };
  swap(0, 2);
  // The bytes are reversed unconditionally, one 4-byte field at a time, at 8, 12, and so on up to
  // 28. For example, 00 00 01 2C at offset 8 becomes 2C 01 00 00.
  for (int at = 8; at < 32; at += 4) swap(at, 4);
  trackInfo_ = answer;
  return true;
}

bool TSCSIDevice::ReserveTrack(uint32_t blocks) {
  return Run(cdb::ReserveTrack(blocks), nullptr);
}

bool TSCSIDevice::SendCueSheet(const uint8_t* sheet, uint32_t length) {
  return Run(cdb::SendCueSheet(length), const_cast<uint8_t*>(sheet));
}

bool TSCSIDevice::ReadCdText(std::vector<uint8_t>& answer) {
  // The header first, for the length; then the whole answer.
  answer.assign(4, 0);
  if (!Run(cdb::ReadTocLong(5, 4), answer.data())) return false;
  // The header's length field counts the bytes after itself, so the total is 2 plus that value.
  // For example, 0x0012 gives 20 bytes. The total is capped at 0xFFFF so it fits the 16-bit
  // allocation length.
  const uint32_t length = std::min<uint32_t>(2u + GetBe16(answer.data()), 0xFFFF);
  // A length of 4 or less means only the header exists. The call returns true with the 4-byte
  // header still in answer.
  if (length <= 4) return true;  // no packs
  answer.assign(length, 0);
  if (!Run(cdb::ReadTocLong(5, static_cast<uint16_t>(length)), answer.data())) return false;
  // The answer is trimmed to the length reported by the second header, but never grown past the
  // size requested.
  answer.resize(std::min<uint32_t>(length, 2u + GetBe16(answer.data())));
  return true;
}

bool TSCSIDevice::SendOPCInformation() {
  return Run(cdb::SendOpcInformation(), nullptr);
}

bool TSCSIDevice::ModeSelect(const uint8_t* list, uint8_t length) {
  std::vector<uint8_t> data(list, list + length);
  return Run(cdb::ModeSelect10(length), data.data());
}

bool TSCSIDevice::ModeSense(uint8_t page, uint8_t* buffer, bool defaults, uint16_t allocLength,
                            size_t bufSize) {
  // The buffer is cleared for bufSize + 1 bytes, so it must hold at least that many. On failure,
  // it is left all zero.
  std::memset(buffer, 0, bufSize + 1);
  std::vector<uint8_t> answer(allocLength, 0);
  if (!Run(cdb::ModeSense10(page, defaults, allocLength), answer.data())) return false;
  // The copy takes at most bufSize + 1 bytes from the private answer, even when allocLength is
  // larger.
  std::memcpy(buffer, answer.data(), std::min<size_t>(allocLength, bufSize + 1));
  return true;
}

bool TSCSIDevice::CloseSessionCommand(bool closeTrack, bool immed, bool finalize) {
  return Run(cdb::CloseSession(closeTrack, immed, finalize), nullptr);
}

bool TSCSIDevice::CloseTrackSession(bool immed, uint8_t function, uint8_t b3, uint8_t b4,
                                    uint8_t b5) {
  return Run(cdb::CloseTrackSession(immed, function, b3, b4, b5), nullptr);
}

bool TSCSIDevice::ReadBufferCapacityRaw(uint8_t* answer32) {
  // The caller's buffer must hold 32 bytes. It is zeroed first, so any bytes the device leaves
  // unwritten read as zero.
  std::memset(answer32, 0, 32);
  return Run(cdb::ReadBufferCapacity(), answer32);
}

bool TSCSIDevice::Blank(uint8_t blankingType) {
  // The pending status is accepted here, as with writes, so a blank command still in progress
  // counts as success.
  return Run(cdb::Blank(blankingType), nullptr, true);
}

bool TSCSIDevice::SetStreaming(const uint8_t* descriptor, uint16_t length) {
  std::vector<uint8_t> data(descriptor, descriptor + length);
  return Run(cdb::SetStreaming(length), data.data());
}

bool TSCSIDevice::SetSpeed(uint16_t readSpeed, uint16_t writeSpeed) {
  return Run(cdb::SetCdSpeed(readSpeed, writeSpeed), nullptr);
}

bool TSCSIDevice::ReadDVDStructure(uint8_t format, uint8_t* buffer, uint16_t length) {
  // Exactly length bytes of the caller's buffer are cleared before the device fills it.
  std::memset(buffer, 0, length);
  return Run(cdb::ReadDvdStructure(format, length), buffer);
}

bool TSCSIDevice::SendDVDStructure(uint8_t format, const uint8_t* list, uint16_t length) {
  std::vector<uint8_t> data(list, list + length);
  return Run(cdb::SendDvdStructure(format, length), data.data());
}

}  // namespace melvaro
