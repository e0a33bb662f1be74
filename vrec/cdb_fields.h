// The bits each CDB byte may carry, per operation code the virtual drive answers
// (MMC-5 and SPC-3); any other bit is reserved, and a drive refuses a command with one
// set as ILLEGAL REQUEST 24h/00h (INVALID FIELD IN CDB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace melvaro::vrec {

// The CDB length of an operation code by its group code (SPC-3): 6, 10 or 12.
size_t CdbLength(uint8_t op);

// The bits each byte of the operation's CDB may carry, byte 0 (the operation code) as
// 0xFF; nullptr for an operation code the drive does not answer.
const uint8_t* CdbFieldMasks(uint8_t op);

struct TCdbField {
  uint8_t byte;
  uint8_t bit;  // 0 to 7
};

// The first reserved bit set in the CDB (CdbLength bytes), or nullopt.
std::optional<TCdbField> ReservedCdbBit(const uint8_t* cdb);

}  // namespace melvaro::vrec
