// The engine speed list of the job and erase dialogs: "Max", then one entry per speed
// the current drive takes, probed from its maximum down in CD (176 kB/s), DVD (700 kB/s)
// or Blu-ray (2248 kB/s) steps.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

#include "common/speed_scale.h"

class QComboBox;

namespace melvaro {

class TSCSIDevice;

// "40X (7,056 KB/s)" for a CD speed, "4.0X (5,540 KB/s)" for a DVD speed, "8.0X (35,965
// KB/s)" for a Blu-ray speed, in kB/s; multiples rounded halves to even, separators of
// `locale`.
QString SpeedEntryText(uint16_t kilobytesPerSecond, TSpeedScale scale,
                       const QLocale& locale = QLocale());
// The kB/s in an entry's brackets; 0 ("Max", the fastest) for an entry without them.
uint16_t SpeedEntryValue(const QString& entry);

// Rebuilds `list` from the drive: remembers the selected index, probes every speed
// (SET CD SPEED, then the speed the drive took), adds each new text once, and selects
// the remembered index when it is still there, else "Max". The probing leaves the
// engine's WriteSpeed at the last value tried.
void FillSpeedList(QComboBox& list, TSCSIDevice& device, const QLocale& locale = QLocale());

}  // namespace melvaro
