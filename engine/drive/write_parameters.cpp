// Mode page 05h (write parameters) by medium kind, the write-type trials, and the
// parameter lists of SET STREAMING, SEND DVD STRUCTURE (time stamp) and READ BUFFER
// CAPACITY.
//
// The page is the drive's own, read with MODE SENSE and sent back with MODE SELECT at
// the length the drive gave it, its PS bit cleared (SPC-3 7.4.5: reserved in MODE
// SELECT data). What is changed follows the medium: CD media are written track-at-once,
// DVD-R and sequential DVD-RW incrementally in fixed packets of 16 blocks (or
// disc-at-once on a DVD-RW that takes nothing else), as libburn and growisofs set them
// up. DVD+R and restricted-overwrite DVD-RW ignore most of the page; the page growisofs
// sends them is sent, and a drive may refuse it without harm. DVD+RW, DVD+R DL, DVD-RAM
// and Blu-ray discs get none: BD recorders take no write parameters page (MMC-6 7.5).
#include <cstring>
#include <ctime>
#include <vector>

#include "mode_page.h"
#include "platform/byte_order.h"
#include "scsi_device.h"

namespace melvaro {

namespace {

// Page 05h as the drive reports it (current values), PS cleared; empty when MODE SENSE
// fails or the answer holds no usable page.
std::vector<uint8_t> ReadPage05(TSCSIDevice& d) {
  std::array<uint8_t, 513> answer{};
  if (!d.ModeSense(0x05, answer.data(), false, 512, 512)) return {};
  const int offset = ModePageOffset(answer.data(), answer.size(), 0x05, -1);
  if (offset < 0) return {};
  const size_t length = size_t{answer[static_cast<size_t>(offset) + 1]} + 2;
  // Bytes up to 15 (the audio pause length) are set below; a shorter page is no page 05h.
  if (length < 16 || static_cast<size_t>(offset) + length > answer.size() || length > 247)
    return {};
  std::vector<uint8_t> page(answer.begin() + offset, answer.begin() + offset + length);
  page[0] &= 0x3F;
  return page;
}

// The mode parameter list: an 8-byte header of zeros (no block descriptor), then the page.
std::vector<uint8_t> ParameterList(const std::vector<uint8_t>& page) {
  std::vector<uint8_t> list(8, 0);
  list.insert(list.end(), page.begin(), page.end());
  return list;
}

}  // namespace

TSCSIDevice::TWriteParametersUse TSCSIDevice::WriteParametersUse(uint8_t kind) {
  switch (kind) {
    case kKindDvdRam:
    case kKindDvdPlusRw:
    case kKindDvdPlusRDl:
    case kKindBdRom:
    case kKindBdR:
    case kKindBdRRrm:
    case kKindBdRe:
      return TWriteParametersUse::None;
    case kKindDvdPlusR:
    case kKindDvdRwRestricted:
      return TWriteParametersUse::Optional;
    default:
      return TWriteParametersUse::Required;
  }
}

bool TSCSIDevice::SimulationPossible(uint8_t kind) {
  switch (kind) {
    case kKindDvdRam:
    case kKindDvdRwRestricted:
    case kKindDvdPlusRw:
    case kKindDvdPlusR:
    case kKindDvdPlusRDl:
    case kKindBdR:
    case kKindBdRRrm:
    case kKindBdRe:
      return false;  // Blu-ray recorders simulate on no medium
    default:
      return true;
  }
}

bool TSCSIDevice::IncrementalWritable() {
  std::array<uint8_t, 16> answer{};
  if (!GetConfiguration(2, 0x21, static_cast<uint8_t>(answer.size()), answer.data())) return true;
  // Feature 0021h (MMC-5 5.3.17) reported but not current: a DVD-RW blanked minimally.
  const bool reported = GetBe32(&answer[0]) >= 8 && GetBe16(&answer[8]) == 0x0021;
  return !reported || (answer[10] & 0x01);
}

bool TSCSIDevice::SendWriteParameters(std::vector<uint8_t> page) {
  std::memset(writeParametersPage_.data(), 0, writeParametersPage_.size());
  std::memcpy(writeParametersPage_.data(), page.data(),
              std::min(page.size(), writeParametersPage_.size()));
  const auto list = ParameterList(page);
  return ModeSelect(list.data(), static_cast<uint8_t>(list.size()));
}

bool TSCSIDevice::SetWriteParameters(bool testWrite, bool underrun, bool flag, uint8_t kind) {
  (void)flag;  // DVD+R DL, which it was for, is given no page
  if (WriteParametersUse(kind) == TWriteParametersUse::None) return true;
  std::vector<uint8_t> page = ReadPage05(*this);
  if (page.empty()) return false;
  uint8_t* p = page.data();
  const bool bufe = (deviceCapabilities_ & capUnderrunProtection) && underrun;
  const bool test = (deviceCapabilities_ & capTestWrite) && testWrite && SimulationPossible(kind);
  // Multisession field (byte 3, bits 7-6): 11b leaves the disc open for a further
  // session when this one is closed, 00b closes the disc with it.
  const uint8_t multisession = !testWrite && !FinalizeDisc ? 0xC0 : 0x00;
  uint32_t packet = 0;
  p[5] = 0;  // link size
  switch (kind) {
    case kKindDvdR:
    case kKindDvdRw:
    case kKindDvdRwSequential:
      if (kind != kKindDvdR && !IncrementalWritable()) {
        // Disc-at-once: one session, the disc closed by the drive (MMC-5 4.3.6.3).
        p[2] = 0x02;
        p[3] = 0x05;
      } else {
        // Incremental, fixed packets of 16 blocks, link size 16 (MMC-5 4.3.6.2). The
        // multisession field is set when the session is closed (SetMultisessionField).
        p[2] = 0x20;
        p[3] = 0xE5;
        p[5] = 0x10;
        packet = 16;
      }
      break;
    case kKindDvdRwRestricted:
      // Fixed packets of 16 blocks on a single-session medium.
      p[2] = 0x00;
      p[3] = 0x25;
      packet = 16;
      break;
    case kKindDvdPlusR:
      // Variable packets; some drives read the multisession field when finalizing.
      p[2] = 0x00;
      p[3] = static_cast<uint8_t>(multisession | 0x05);
      break;
    default:
      // CD media: track-at-once, data mode 1.
      p[2] = 0x01;
      p[3] = static_cast<uint8_t>(multisession | 0x04);
      break;
  }
  if (linkSizeByModel_ && kind != kKindDvdRwRestricted && kind != kKindDvdPlusR) p[2] |= 0x20;
  if (bufe || (underrun && (capabilitiesPage_[4] & 0x80))) p[2] |= 0x40;
  if (test) p[2] |= 0x10;
  p[4] = 0x08;  // data block type: mode 1, 2048 bytes
  p[6] = p[7] = p[8] = p[9] = 0;
  PutBe32(&p[10], packet);
  PutBe16(&p[14], 150);  // audio pause length
  return SendWriteParameters(std::move(page));
}

bool TSCSIDevice::SetMultisessionField(uint8_t field) {
  std::vector<uint8_t> page = ReadPage05(*this);
  if (page.empty()) return false;
  page[3] = static_cast<uint8_t>((page[3] & 0x3F) | (field & 0x03) << 6);
  return SendWriteParameters(std::move(page));
}

void TSCSIDevice::DetectWriteModes() {
  supportedWriteModes_ = 0;
  struct TTrial {
    uint8_t writeType, blockType, flag;
  };
  const TTrial trials[] = {{0x03, 0x01, 1}, {0x02, 0x00, 2}, {0x01, 0x00, 4}};
  for (const TTrial& trial : trials) {
    std::vector<uint8_t> page = ReadPage05(*this);
    if (page.empty()) continue;
    page[4] = trial.blockType;
    page[2] = trial.writeType;
    page[3] = 0;
    page[8] = 0;
    page[9] = 0;
    PutBe16(&page[14], 150);
    if (SendWriteParameters(std::move(page))) supportedWriteModes_ |= trial.flag;
  }
}

bool TSCSIDevice::SetStreamingSpeed(uint32_t startBlock, uint32_t endBlock, uint32_t readSize,
                                    uint32_t writeSize, uint32_t readTime, uint32_t writeTime) {
  (void)startBlock;  // the descriptor always starts at block 0
  uint8_t d[28] = {};
  PutBe32(d + 4, 0);
  PutBe32(d + 8, endBlock);
  PutBe32(d + 12, readSize);
  PutBe32(d + 16, readTime);
  PutBe32(d + 20, writeSize);
  PutBe32(d + 24, writeTime);
  return SetStreaming(d, sizeof d);
}

bool TSCSIDevice::RestoreStreamingDefaults() {
  // Restore Drive Defaults (RDD, byte 0 bit 2, MMC-5 6.39.3.1): the rest is ignored.
  uint8_t d[28] = {0x04};
  return SetStreaming(d, sizeof d);
}

bool TSCSIDevice::SendTimeStamp(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  uint8_t list[22] = {0x00, 0x14};
  char digits[15];
  std::strftime(digits, sizeof digits, "%Y%m%d%H%M%S", &local);
  std::memcpy(list + 8, digits, 14);
  return SendDVDStructure(0x0F, list, sizeof list);
}

bool TSCSIDevice::ReadBufferCapacity(uint32_t& length, uint32_t& free) {
  uint8_t answer[32];
  if (!ReadBufferCapacityRaw(answer)) {
    deviceFreeBufferSize_ = 0;
    return false;
  }
  length = GetBe32(answer + 4);
  free = GetBe32(answer + 8);
  if (free == 0xFFFFFFFF) free = length;
  deviceBufferSize_ = length;
  deviceFreeBufferSize_ = free;
  return true;
}

}  // namespace melvaro
