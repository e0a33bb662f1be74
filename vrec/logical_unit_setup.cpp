// Drive set-up commands: GET CONFIGURATION, speeds (SET CD SPEED, SET STREAMING),
// SEND OPC INFORMATION and READ BUFFER CAPACITY.
#include <algorithm>
#include <cstring>
#include <vector>

#include "logical_unit.h"
#include "platform/byte_order.h"
#include "sense.h"

namespace melvaro::vrec {

const std::vector<uint16_t>& TLogicalUnit::WriteSpeeds() const {
  const TMedium* m = store_->Medium();
  if (m && m->IsBd()) return config_.bdWriteSpeeds;
  return m && !m->Info().cd ? config_.dvdWriteSpeeds : config_.cdWriteSpeeds;
}

// The table speed at or below the requested one (the slowest when all are faster).
uint16_t TLogicalUnit::CurrentWriteSpeed() const {
  const auto& speeds = WriteSpeeds();
  if (speeds.empty()) return 0;
  uint16_t chosen = *std::min_element(speeds.begin(), speeds.end());
  for (uint16_t s : speeds)
    if (s <= requestedWriteSpeed_) chosen = std::max(chosen, s);
  return chosen;
}

uint16_t TLogicalUnit::CurrentReadSpeed() const {
  const TMedium* m = store_->Medium();
  const uint16_t max = m && m->IsBd()       ? config_.bdReadSpeed
                       : m && !m->Info().cd ? config_.dvdReadSpeed
                                            : config_.cdReadSpeed;
  return std::min(max, requestedReadSpeed_);
}

// GET CONFIGURATION (MMC-5 6.6): the profile list, and the features this drive has.
TCommandResult TLogicalUnit::GetConfiguration(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  const uint8_t rt = cdb[1] & 0x03;
  if (rt == 3) return FailCdbField(1, 1);
  const uint16_t startingFeature = GetBe16(cdb + 2);
  const TMedium* m = store_->Medium();
  const bool present = m && !store_->TrayOpen() && !store_->Faults().noMedium && ReadsMedium(*m);
  const uint16_t current = present ? m->Info().profile : 0;
  const TMediumKind kind = present ? m->kind : TMediumKind::CdRom;

  struct TFeature {
    uint16_t code;
    bool current;
    std::vector<uint8_t> body;
  };
  std::vector<TFeature> features;
  std::vector<uint8_t> profiles;
  std::vector<const TMediumKindInfo*> readable;
  for (const TMediumKindInfo& info : AllKinds()) {
    const bool bd = info.profile >= 0x0040 && info.profile <= 0x0043;
    if (bd ? config_.ReadsBd() : info.cd || config_.ReadsDvd()) readable.push_back(&info);
  }
  std::sort(readable.begin(), readable.end(),
            [](auto* a, auto* b) { return a->profile > b->profile; });
  // Single and double-layer BD share their profile: it is listed once.
  readable.erase(std::unique(readable.begin(), readable.end(),
                             [](auto* a, auto* b) { return a->profile == b->profile; }),
                 readable.end());
  for (const TMediumKindInfo* info : readable) {
    const uint8_t entry[4] = {static_cast<uint8_t>(info->profile >> 8),
                              static_cast<uint8_t>(info->profile),
                              static_cast<uint8_t>(info->profile == current ? 1 : 0), 0};
    profiles.insert(profiles.end(), entry, entry + 4);
  }
  features.push_back({0x0000, true, profiles});
  features.push_back({0x0001, true, {0, 0, 0, 2, 1, 0, 0, 0}});     // core: ATAPI, DBE
  features.push_back({0x0003, true, {0x29, 0, 0, 0}});              // removable medium: tray
  features.push_back({0x0010, present, {0, 0, 8, 0, 0, 1, 0, 0}});  // random readable
  features.push_back({0x001E, present && m->Info().cd, {0, 0, 0, 0}});
  if (config_.ReadsDvd()) features.push_back({0x001F, present && !m->Info().cd, {0, 0, 0, 0}});
  // Incremental Streaming Writable (MMC-5 5.3.17) for DVD-R/-RW: data block type 8, BUF,
  // one link size of 16 blocks. A DVD-RW after a minimal blank takes disc-at-once only.
  const bool dvdMinusWrite = (config_.capabilities[1] & 0x10) || config_.feature002F;
  const bool writesDl = present && kind == TMediumKind::DvdRDl && WritesMedium(*m);
  if (dvdMinusWrite) {
    const uint8_t buf = config_.capabilities[2] & 0x80 ? 0x01 : 0x00;
    features.push_back({0x0021,
                        kind == TMediumKind::DvdR || writesDl ||
                            (kind == TMediumKind::DvdRwSeq && !m->minimallyBlanked),
                        {0x01, 0x00, buf, 1, 16, 0, 0, 0}});
  }
  const bool cdWrite = config_.capabilities[1] & 0x03;
  if (config_.feature002A) {
    features.push_back({0x002A, kind == TMediumKind::DvdPlusRw, {*config_.feature002A, 0, 0, 0}});
    features.push_back({0x002B, kind == TMediumKind::DvdPlusR, {*config_.feature002A, 0, 0, 0}});
  }
  if (cdWrite && config_.tao) {
    const uint8_t flags =
        static_cast<uint8_t>((config_.capabilities[2] & 0x80 ? 0x40 : 0) |
                             (config_.capabilities[1] & 0x04) | (config_.capabilities[1] & 0x02));
    features.push_back({0x002D,
                        present && (kind == TMediumKind::CdR || kind == TMediumKind::CdRw),
                        {flags, 0, 0, 0x01}});
  }
  if (cdWrite && (config_.sao || config_.raw)) {
    // SAO (bit 5), raw (bit 4), test write and CD-RW (bits 2 and 1), R-W sub-code for
    // the lead-in's CD-Text (bit 0).
    const uint8_t flags = static_cast<uint8_t>((config_.sao ? 0x20 : 0) | (config_.raw ? 0x10 : 0) |
                                               (config_.capabilities[1] & 0x06) |
                                               (config_.sao && config_.cdText ? 0x01 : 0));
    features.push_back({0x002E,
                        present && (kind == TMediumKind::CdR || kind == TMediumKind::CdRw),
                        {flags, 0, 0, 0}});
  }
  if (config_.feature002F)
    features.push_back({0x002F,
                        kind == TMediumKind::DvdR || kind == TMediumKind::DvdRwSeq ||
                            kind == TMediumKind::DvdRwRo || writesDl,
                        {*config_.feature002F, 0, 0, 0}});
  if (config_.feature003A)
    features.push_back({0x003A, kind == TMediumKind::DvdPlusRwDl, {*config_.feature003A, 0, 0, 0}});
  if (config_.feature003B)
    features.push_back({0x003B, kind == TMediumKind::DvdPlusRDl, {*config_.feature003B, 0, 0, 0}});
  // BD Read and BD Write (MMC-6 5.3.35, 5.3.36): byte 4, then the class bitmaps of
  // BD-RE, BD-R and BD-ROM versions; version 1 of class 0 here.
  const bool bdPresent = present && m->IsBd();
  if (config_.feature0040) {
    std::vector<uint8_t> body(28, 0);
    body[0] = *config_.feature0040;
    body[5] = body[13] = body[21] = 0x02;  // BD-RE, BD-R, BD-ROM class 0 version 1
    features.push_back({0x0040, bdPresent, body});
  }
  if (config_.feature0041) {
    std::vector<uint8_t> body(20, 0);
    body[0] = *config_.feature0041;
    body[5] = body[13] = 0x02;  // BD-RE and BD-R class 0 version 1
    features.push_back({0x0041, bdPresent && WritesMedium(*m), body});
  }

  std::vector<uint8_t> answer(8, 0);
  PutBe16(&answer[6], current);
  for (const TFeature& f : features) {
    if (rt == 2 ? f.code != startingFeature : f.code < startingFeature) continue;
    if (rt == 1 && !f.current) continue;
    const uint8_t head[4] = {
        static_cast<uint8_t>(f.code >> 8), static_cast<uint8_t>(f.code),
        static_cast<uint8_t>((f.code <= 0x0003 ? 0x02 : 0) | (f.current ? 0x01 : 0)),
        static_cast<uint8_t>(f.body.size())};
    answer.insert(answer.end(), head, head + 4);
    answer.insert(answer.end(), f.body.begin(), f.body.end());
  }
  PutBe32(&answer[0], static_cast<uint32_t>(answer.size() - 4));
  return Good(CopyAnswer(data, length, GetBe16(cdb + 7), answer));
}

TCommandResult TLogicalUnit::SetCdSpeed(const uint8_t* cdb) {
  requestedReadSpeed_ = GetBe16(cdb + 2);
  requestedWriteSpeed_ = GetBe16(cdb + 4);
  return Good();
}

// SET STREAMING with a performance descriptor (MMC-5 6.39.3.1): the write rate it asks
// for becomes the requested write speed.
TCommandResult TLogicalUnit::SetStreaming(const uint8_t* cdb, const uint8_t* data,
                                          uint32_t length) {
  const uint32_t listLength = std::min<uint32_t>(GetBe16(cdb + 9), length);
  if (cdb[8] != 0) return Good();  // other descriptor types are accepted and ignored
  if (listLength < 28) return Fail(kIllegalRequest, 0x1A, 0x00);
  if (GetBe32(data + 8) < GetBe32(data + 4)) return Fail(kIllegalRequest, 0x26, 0x00);
  const uint32_t writeSize = GetBe32(data + 20);
  const uint32_t writeTime = GetBe32(data + 24);
  if (writeSize && writeTime)
    requestedWriteSpeed_ =
        static_cast<uint16_t>(std::min<uint64_t>(0xFFFF, uint64_t{writeSize} * 1000 / writeTime));
  return Good();
}

TCommandResult TLogicalUnit::SendOpc() {
  if (auto r = NotReady()) return *r;
  if (!WritesMedium(*store_->Medium())) return Fail(kIllegalRequest, 0x30, 0x05);
  return Good();
}

// READ BUFFER CAPACITY (MMC-5 6.25): buffer length and free bytes.
TCommandResult TLogicalUnit::ReadBufferCapacity(const uint8_t* cdb, uint8_t* data,
                                                uint32_t length) {
  TakeFromBuffer(0);
  const uint32_t size = config_.bufferKb * 1024;
  const uint32_t used = static_cast<uint32_t>(std::min<double>(size, bufferFill_));
  std::vector<uint8_t> answer(12, 0);
  PutBe16(&answer[0], 10);
  if (cdb[1] & 0x01) {  // block form: free blocks only
    answer[3] = 0x01;
    PutBe32(&answer[8], (size - used) / 2048);
  } else {
    PutBe32(&answer[4], size);
    PutBe32(&answer[8], size - used);
  }
  return Good(CopyAnswer(data, length, GetBe16(cdb + 7), answer));
}

}  // namespace melvaro::vrec
