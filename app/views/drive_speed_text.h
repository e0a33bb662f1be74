// A drive's top speeds as the Driver Information dialog shows them: the multiple of the
// medium's 1x speed, then the kB/s the drive reports.
#pragma once

#include <QString>
#include <cstdint>

#include "common/speed_scale.h"

namespace melvaro {

// Whether a medium kind (MediumKind) is a DVD, whose 1x is 1385 kB/s; CDs, double-density
// CDs and "no medium" count in CD speeds of 176.4 kB/s.
bool IsDvdKind(uint8_t kind);
// "40x (7056 kB/s)" for a CD, "5.1x (7056 kB/s)" for a DVD, "4x (17983 kB/s)" for a
// Blu-ray disc: the multiple to a tenth, halves to even, a whole multiple without its
// tenths.
QString DriveSpeedText(uint16_t kilobytesPerSecond, TSpeedScale scale);

}  // namespace melvaro
