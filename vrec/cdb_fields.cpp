#include "cdb_fields.h"

#include <array>

namespace melvaro::vrec {

namespace {

// The control byte, last in every CDB (SPC-3): only its vendor-specific bits;
// NACA and LINK are not supported.
constexpr uint8_t kControl = 0xC0;

struct TMasks {
  uint8_t op;
  std::array<uint8_t, 12> bits;
};

// Bytes past a CDB's length are not looked at.
constexpr TMasks kMasks[] = {
    // TEST UNIT READY, REZERO UNIT
    {0x00, {0xFF, 0, 0, 0, 0, kControl}},
    {0x01, {0xFF, 0, 0, 0, 0, kControl}},
    // REQUEST SENSE: allocation length; DESC (descriptor format) is not supported.
    {0x03, {0xFF, 0, 0, 0, 0xFF, kControl}},
    // FORMAT UNIT (MMC-5 6.5): FmtData, CmpList, format code; byte 2 vendor specific.
    {0x04, {0xFF, 0x1F, 0xFF, 0, 0, kControl}},
    // INQUIRY (SPC-3 6.4): EVPD, page code, allocation length.
    {0x12, {0xFF, 0x01, 0xFF, 0xFF, 0xFF, kControl}},
    // RESERVE (6), RELEASE (6): whole unit only, no third party, no extents.
    {0x16, {0xFF, 0, 0, 0, 0, kControl}},
    {0x17, {0xFF, 0, 0, 0, 0, kControl}},
    // START STOP UNIT (MMC-5): Immed; format layer number; power conditions, FL,
    // LoEj, Start.
    {0x1B, {0xFF, 0x01, 0, 0x03, 0xF7, kControl}},
    // PREVENT ALLOW MEDIUM REMOVAL: persistent and prevent.
    {0x1E, {0xFF, 0, 0, 0, 0x03, kControl}},
    // READ FORMAT CAPACITIES: allocation length.
    {0x23, {0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, kControl}},
    // READ CAPACITY (MMC-5): no fields.
    {0x25, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, kControl}},
    // READ (10), WRITE (10): DPO, FUA; address; transfer length.
    {0x28, {0xFF, 0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, kControl}},
    {0x2A, {0xFF, 0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, kControl}},
    // SYNCHRONIZE CACHE: Immed; address and number of blocks (not looked at).
    {0x35, {0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, kControl}},
    // READ TOC/PMA/ATIP (MMC-5 6.26): MSF; format; track/session; allocation length;
    // the control byte's vendor bits carry the format of older drives.
    {0x43, {0xFF, 0x02, 0x0F, 0, 0, 0, 0xFF, 0xFF, 0xFF, kControl}},
    // GET CONFIGURATION (MMC-5 6.6): RT; starting feature; allocation length.
    {0x46, {0xFF, 0x03, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, kControl}},
    // READ DISC INFORMATION: data type; allocation length.
    {0x51, {0xFF, 0x07, 0, 0, 0, 0, 0, 0xFF, 0xFF, kControl}},
    // READ TRACK INFORMATION (MMC-5 6.27): address/number type; the value; allocation.
    {0x52, {0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, kControl}},
    // RESERVE TRACK (MMC-5 6.31): reservation size (ARSV is not supported).
    {0x53, {0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, kControl}},
    // SEND OPC INFORMATION: DoOPC; Exclude0/1; parameter list length.
    {0x54, {0xFF, 0x01, 0x03, 0, 0, 0, 0, 0xFF, 0xFF, kControl}},
    // MODE SELECT (10): PF only; saving pages (SP) is not supported.
    {0x55, {0xFF, 0x10, 0, 0, 0, 0, 0, 0xFF, 0xFF, kControl}},
    // MODE SENSE (10): LLBAA, DBD; page control and page code; allocation length.
    {0x5A, {0xFF, 0x18, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, kControl}},
    // CLOSE TRACK/SESSION (MMC-5 6.3): Immed; close function; track/session number.
    {0x5B, {0xFF, 0x01, 0x07, 0, 0xFF, 0xFF, 0, 0, 0, kControl}},
    // SEND CUE SHEET (MMC-5 6.33): cue sheet size.
    {0x5D, {0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, kControl}},
    // READ BUFFER CAPACITY: Block; allocation length.
    {0x5C, {0xFF, 0x01, 0, 0, 0, 0, 0, 0xFF, 0xFF, kControl}},
    // BLANK (MMC-5 6.2): Immed and blanking type; start address or track number.
    {0xA1, {0xFF, 0x17, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, kControl}},
    // READ DVD STRUCTURE (MMC-5 READ DISC STRUCTURE): address, layer, format, allocation length,
    // AGID.
    {0xAD, {0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, kControl}},
    // SET STREAMING (MMC-5 6.39): type; parameter list length.
    {0xB6, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, kControl}},
    // SET CD SPEED (MMC-3): rotational control; read and write speed.
    {0xBB, {0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, kControl}},
    // READ CD (MMC-5 6.19): expected sector type, DAP; address; length; header, user
    // data, EDC/ECC and C2 fields; sub-channel selection.
    {0xBE, {0xFF, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x07, kControl}},
    // SEND DVD STRUCTURE (MMC-5 SEND DISC STRUCTURE): format; parameter list length; AGID.
    {0xBF, {0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xC0, kControl}},
};

}  // namespace

size_t CdbLength(uint8_t op) {
  return op < 0x20 ? 6 : op < 0x60 ? 10 : 12;
}

const uint8_t* CdbFieldMasks(uint8_t op) {
  for (const TMasks& m : kMasks)
    if (m.op == op) return m.bits.data();
  return nullptr;
}

std::optional<TCdbField> ReservedCdbBit(const uint8_t* cdb) {
  const uint8_t* masks = CdbFieldMasks(cdb[0]);
  if (!masks) return std::nullopt;
  for (size_t i = 1; i < CdbLength(cdb[0]); ++i) {
    const uint8_t reserved = static_cast<uint8_t>(cdb[i] & ~masks[i]);
    if (!reserved) continue;
    uint8_t bit = 7;
    while (!(reserved & (1u << bit))) --bit;
    return TCdbField{static_cast<uint8_t>(i), bit};
  }
  return std::nullopt;
}

}  // namespace melvaro::vrec
