// The block a new session starts at, from what the drive answers.
#include <cstring>

#include "burner/disc_burner.h"
#include "drive/messages.h"
#include "platform/byte_order.h"

namespace melvaro {

bool TDiscBurner::NextWritableAddress() {
  NextWritable = 0;
  NextWritableValid = false;
  // Asked of a drive that is ready (the job's caller waits for it): nothing here sleeps.
  TSCSIDevice& d = *this;
  const uint8_t kind = d.MediumKind();
  const bool finalize = d.FinalizeDisc;
  d.FinalizeDisc = true;
  d.SetWriteParameters(d.TestWrite, d.UnderrunProtection, true, kind);
  d.FinalizeDisc = finalize;
  if (OverwritableMedium(kind)) {
    // Written in place: the next session follows the volume the descriptors at block 16
    // (the copy of the last session's) describe.
    for (uint32_t block = 32; block >= 16; --block) {
      uint8_t buffer[2048] = {};
      if (!d.ReadSectors(block, 1, 2048, buffer)) continue;
      if (std::memcmp(buffer + 1, "CD001", 5) == 0 && (buffer[0] == 1 || buffer[0] == 2)) {
        NextWritable = GetLe32(buffer + 80);
        break;
      }
    }
    // Restricted overwrite is written in whole 16-block units.
    if (kind == kKindDvdRwRestricted) NextWritable = (NextWritable + 15) / 16 * 16;
    NextWritableValid = true;
    return true;
  }
  // Sequential media: the incomplete or invisible track takes the next block. On DVD it
  // is the last track of the last session READ DISC INFORMATION names (sessions hold
  // several tracks); CD drives know it as track FFh.
  const int last = d.LastTrackNumber();
  const bool cd = CdKind(kind);
  const uint8_t track = cd || last <= 0 || last > 0xFF ? 0xFF : static_cast<uint8_t>(last);
  const bool ok = d.ReadTrackInformation(track);
  int32_t nwa;  // signed (MMC-5 6.27.3): some drives report a block before 0 here
  std::memcpy(&nwa, &d.TrackInfo()[12], 4);
  if (ok && nwa < 0) {
    DoDebugMessage(
        ">>> " + msg::Format(msg::kNegativeAddress, std::string("NEXT WRITABLE ADDRESS"), nwa), 1);
    nwa = 0;
  }
  NextWritable = ok ? static_cast<uint32_t>(nwa) : 0;
  // NWA_V: without it the address field means nothing.
  NextWritableValid = ok && (d.TrackInfo()[7] & 0x01);
  return ok;
}

}  // namespace melvaro
