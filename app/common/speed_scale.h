// What a medium's speeds are counted in: multiples of CD (176.4 kB/s), DVD (1385 kB/s)
// or Blu-ray (4495.625 kB/s) speed.
#pragma once

#include <cstdint>

#include "drive/medium_kinds.h"

namespace melvaro {

enum class TSpeedScale : uint8_t { Cd, Dvd, Bd };

inline TSpeedScale SpeedScaleOf(uint8_t kind) {
  if (BdKind(kind)) return TSpeedScale::Bd;
  if (DvdKind(kind)) return TSpeedScale::Dvd;
  return TSpeedScale::Cd;
}

// Tenths of the multiple `kilobytesPerSecond` is of the scale's 1x, halves to even.
int64_t SpeedTenths(uint16_t kilobytesPerSecond, TSpeedScale scale);

}  // namespace melvaro
