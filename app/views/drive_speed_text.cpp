/*
 * Decides which media are counted in DVD speeds, and writes a drive speed as its multiple of 1x
 * followed by the kB/s.
 */
#include "views/drive_speed_text.h"

#include "common/burning_rows.h"
#include "drive/medium_kinds.h"

namespace melvaro {

bool IsDvdKind(uint8_t kind) {
  return kind >= kKindDvdRom && kind <= kKindDvdPlusRDl;
}

QString DriveSpeedText(uint16_t kilobytesPerSecond, TSpeedScale scale) {
  const int64_t tenths = SpeedTenths(kilobytesPerSecond, scale);
  QString multiple = QString::number(tenths / 10);
  // Tenths appear only when they are not zero: 400 tenths give "40", and 51 give "5.1".
  if (tenths % 10 != 0) multiple += QLatin1Char('.') + QString::number(tenths % 10);
  return multiple + QStringLiteral("x (") + QString::number(kilobytesPerSecond) +
         QStringLiteral(" kB/s)");
}

}  // namespace melvaro
