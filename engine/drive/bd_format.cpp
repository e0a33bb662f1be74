// Formatting Blu-ray discs: FORMAT UNIT with the format types of MMC-6 6.5.4.2 that
// BD-RE (00h, 30h, 31h) and blank BD-R (00h) take, and the wait for the drive's end with
// its progress.
#include <vector>

#include "messages.h"
#include "platform/byte_order.h"
#include "scsi_device.h"

namespace melvaro {

namespace {

constexpr int kFormatBudgetMs = 6 * 3600 * 1000;  // a full certification of two layers
constexpr int kFormatPollMs = 1000;

const char* TypeText(uint8_t type) {
  return type == 0x00 ? "00H" : type == 0x30 ? "30H" : "31H";
}

}  // namespace

bool TSCSIDevice::UnformattedBdRe() {
  if (MediumKind() != kKindBdRe) return false;
  TFormatCapacity current;
  std::vector<TFormatCapacity> formats;
  return ReadFormatDescriptors(current, formats) && current.type == 1;
}

bool TSCSIDevice::FormatBd(TBdFormat format, bool full,
                           const std::function<void(int percent)>& progress) {
  return SendBdFormat(format, full) && WaitForOperation(kFormatBudgetMs, kFormatPollMs, progress);
}

bool TSCSIDevice::SendBdFormat(TBdFormat format, bool full) {
  const uint8_t kind = MediumKind();
  if (kind != kKindBdRe && kind != kKindBdR) {
    lastErrorText_ = msg::Format(msg::kNotBdFormattable, std::string(MediumKindName(kind)));
    return false;
  }
  if (full && format == TBdFormat::WithoutSpares) {
    lastErrorText_ = std::string(msg::kFullFormatNeedsSpares);
    return false;
  }
  if (kind == kKindBdR) {
    if (format == TBdFormat::WithoutSpares) {
      lastErrorText_ = std::string(msg::kBdRWithoutSpares);
      return false;
    }
    if (DiscStatus() != 0) {
      lastErrorText_ = std::string(msg::kBdRNotBlank);
      return false;
    }
    format = TBdFormat::Quick;  // a BD-R takes its spare areas with format 00h
  }
  // A full certification wants format 30h; the quick format 00h certifies nothing.
  if (full && format == TBdFormat::Quick && kind == kKindBdRe) format = TBdFormat::WithSpares;
  const uint8_t type = format == TBdFormat::Quick        ? 0x00
                       : format == TBdFormat::WithSpares ? 0x30
                                                         : 0x31;
  TFormatCapacity current;
  std::vector<TFormatCapacity> formats;
  if (!ReadFormatDescriptors(current, formats)) return false;
  // The drive lists its default first where it offers a type more than once (MMC-6
  // 6.24.3.3); for 30h the size of the default spare areas is the one 00h gives.
  const TFormatCapacity* chosen = nullptr;
  uint32_t defaultBlocks = 0;
  for (const TFormatCapacity& f : formats)
    if (f.type == 0x00 && !defaultBlocks) defaultBlocks = f.blocks;
  for (const TFormatCapacity& f : formats) {
    if (f.type != type) continue;
    if (!chosen || (type == 0x30 && f.blocks == defaultBlocks)) chosen = &f;
  }
  if (!chosen) {
    lastErrorText_ = msg::Format(msg::kFormatNotOffered, std::string(TypeText(type)));
    return false;
  }
  // Format sub-type (descriptor byte 4, bits 1-0): 30h full (10b) or quick (11b)
  // certification, 31h quick (01b); 00h has none.
  const uint8_t subType = type == 0x30 ? (full ? 0x02 : 0x03) : type == 0x31 ? 0x01 : 0x00;
  // FORMAT UNIT parameter list (MMC-6 6.5.3): header with FOV and Immed, one descriptor
  // with the block count and type-dependent parameter the drive offered.
  alignas(4) uint8_t list[12] = {0x00, 0x82, 0x00, 0x08};
  PutBe32(&list[4], chosen->blocks);
  list[8] = static_cast<uint8_t>(type << 2 | subType);
  PutBe24(&list[9], chosen->parameter);
  DoDebugMessage(">>> " + msg::FormatText(msg::kFormattingBd, {std::string(MediumKindName(kind)),
                                                               std::string(TypeText(type))}),
                 1);
  return FormatUnit(0x11, list, sizeof list);
}

}  // namespace melvaro
