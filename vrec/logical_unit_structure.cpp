// DVD structures: READ DVD STRUCTURE and SEND DVD STRUCTURE (MMC-5 READ and SEND DISC STRUCTURE),
// the DVD-R time stamp (0Fh) and the DVD+R DL layer boundary (20h).
#include <vector>

#include "logical_unit.h"
#include "platform/byte_order.h"
#include "sense.h"

namespace melvaro::vrec {

// Layer boundary information (format 20h): data length 10, byte 4 bit 7 set once the
// layer 0 data zone capacity is fixed (the host set it, or writing began), bytes 8-11
// that capacity.
TCommandResult TLogicalUnit::ReadDvdStructure(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  if (auto r = NotReady()) return *r;
  const TMedium& m = *store_->Medium();
  if (m.Info().cd) return Fail(kIllegalRequest, 0x30, 0x02);  // incompatible format
  const uint8_t format = cdb[7];
  if (format != 0x20 || m.kind != TMediumKind::DvdPlusRDl) return Fail(kIllegalRequest, 0x24, 0x00);
  std::vector<uint8_t> a(12, 0);
  PutBe16(&a[0], 10);
  if (m.layerZeroBlocks || !m.Untouched()) a[4] = 0x80;
  PutBe32(&a[8], m.LayerZeroCapacity());
  return Good(CopyAnswer(data, length, GetBe16(cdb + 8), a));
}

// Format 0Fh (time stamp) is taken on DVD-R/-RW; format 20h sets the layer 0 data zone
// capacity of a DVD+R DL on which nothing was written yet: parameter list header (data
// length 10), four reserved bytes, the capacity in bytes 8-11, a non-zero multiple of
// 16 blocks not above half the disc.
TCommandResult TLogicalUnit::SendDvdStructure(const uint8_t* cdb, const uint8_t* data,
                                              uint32_t length) {
  if (auto r = NotReady()) return *r;
  TMedium& m = *store_->Medium();
  const uint8_t format = cdb[7];
  const uint32_t listLength = std::min<uint32_t>(GetBe16(cdb + 8), length);
  if (format == 0x0F && (m.IsDvdMinusSequential() || m.kind == TMediumKind::DvdRwRo)) return Good();
  if (format != 0x20 || m.kind != TMediumKind::DvdPlusRDl) return Fail(kIllegalRequest, 0x24, 0x00);
  if (!WritesMedium(m)) return Fail(kIllegalRequest, 0x30, 0x05);
  if (!m.Untouched()) return Fail(kIllegalRequest, 0x2C, 0x00);  // command sequence error
  if (listLength < 12) return Fail(kIllegalRequest, 0x1A, 0x00);
  const uint32_t blocks = GetBe32(data + 8);
  if (GetBe16(data) != 10 || blocks == 0 || blocks % kDvdEccBlocks ||
      blocks > m.DefaultLayerZeroCapacity())
    return Fail(kIllegalRequest, 0x26, 0x00);
  m.layerZeroBlocks = blocks;
  SaveNow();
  return Good();
}

}  // namespace melvaro::vrec
