/*
 * Formats, parses and fills the speed entries of a combo box. FillSpeedList steps the drive's
 * write speed down from its maximum, reads back the speed the drive accepted and formats it with
 * SpeedEntryText; SpeedEntryValue later recovers the kB/s from an entry's brackets.
 */
#include "jobs/speed_list.h"

#include <QComboBox>
#include <QRegularExpression>

#include "common/burning_rows.h"
#include "drive/scsi_device.h"

namespace melvaro {

QString SpeedEntryText(uint16_t kilobytesPerSecond, TSpeedScale scale, const QLocale& locale) {
  QLocale grouped = locale;
  // Clearing OmitGroupSeparator makes the kB/s figure always grouped, as in 7,056.
  grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
  const int64_t speed = kilobytesPerSecond;
  QString multiple;
  if (scale != TSpeedScale::Cd) {
    const int64_t tenths = SpeedTenths(kilobytesPerSecond, scale);
    multiple = QString::number(tenths / 10) + locale.decimalPoint() + QString::number(tenths % 10);
  } else {
    // The CD multiple is kB/s ten times over 1764, i.e. kB/s / 176.4: 7056 gives 70560 / 1764 =
    // 40.
    multiple = QString::number(RoundHalfEven(speed * 10, 1764));
  }
  return multiple + QStringLiteral("X (") + grouped.toString(static_cast<qlonglong>(speed)) +
         QStringLiteral(" KB/s)");
}

uint16_t SpeedEntryValue(const QString& entry) {
  const int open = entry.lastIndexOf(QLatin1Char('('));
  if (open < 0) return 0;
  uint32_t value = 0;
  bool digits = false;
  // Scanning stops at the K of "KB/s" and skips the separators; past 65535 the value is capped.
  for (int at = open + 1; at < entry.size() && entry[at] != QLatin1Char('K'); ++at) {
    if (!entry[at].isDigit()) continue;  // the locale's thousands separator
    value = value * 10 + static_cast<uint32_t>(entry[at].digitValue());
    digits = true;
    if (value > 0xFFFF) return 0xFFFF;
  }
  return digits ? static_cast<uint16_t>(value) : 0;
}

void FillSpeedList(QComboBox& list, TSCSIDevice& device, const QLocale& locale) {
  const TSpeedScale scale = SpeedScaleOf(device.MediumKind());
  const int step = scale == TSpeedScale::Bd ? 2248 : scale == TSpeedScale::Dvd ? 700 : 176;
  const int remembered = list.currentIndex();
  list.clear();
  list.addItem(QStringLiteral("Max"));
  // From a CD maximum of 7056 the tries are 7056, 6880, 6704 and so on; a drive rounding two tries
  // to one speed yields one text, which findText keeps from being added twice.
  for (int v = device.MaxWriteSpeed(); v > 0; v -= step) {
    device.SetWriteSpeed(static_cast<uint16_t>(v));
    const QString text = SpeedEntryText(device.CurrentWriteSpeed(), scale, locale);
    if (list.findText(text, Qt::MatchExactly) < 0) list.addItem(text);
  }
  list.setCurrentIndex(remembered >= 0 && remembered < list.count() ? remembered : 0);
}

}  // namespace melvaro
