/*
 * Converts a drive speed in kilobytes per second into tenths of its medium's 1x.
 */
#include "common/speed_scale.h"

#include "common/burning_rows.h"

namespace melvaro {

int64_t SpeedTenths(uint16_t kilobytesPerSecond, TSpeedScale scale) {
  const int64_t speed = kilobytesPerSecond;
  switch (scale) {
    case TSpeedScale::Dvd:
      return RoundHalfEven(speed * 10, 1385);
    case TSpeedScale::Bd:
      return RoundHalfEven(speed * 80, 35965);  // 1x = 35965 / 8 kB/s
    case TSpeedScale::Cd:
      break;
  }
  // CD: 1764 kB/s × 100 / 1764 gives 100 tenths, which is 10x.
  return RoundHalfEven(speed * 100, 1764);
}

}  // namespace melvaro
