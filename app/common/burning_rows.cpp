/*
 * Turns the Audio CD and MP3 list cells into text and back, and sizes the capacity bar. Time and
 * size cells are parsed into int64_t counts, and a bad cell counts as 0 so one row cannot spoil a
 * total. The counts are summed with AddSaturating and passed to the hint and bar functions. Every
 * division goes through RoundHalfEven, so halves land on the even neighbour, and ScaledWidth holds
 * a bar at the largest int instead of overflowing.
 */
#include "common/burning_rows.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace melvaro {

namespace {

// The ceiling the parsers and ScaledWidth test against before each multiply or add.
constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

// value × numerator / denominator rounded as RoundHalfEven, as a width in pixels: a width
// beyond what an int holds is the largest int.
int ScaledWidth(int64_t value, int64_t numerator, int64_t denominator) {
  // Tests whether value × numerator would pass int64_t before multiplying; e.g. TimeBarWidth of
  // 4800 s gives 4800 × 19 / 100 = 912 pixels.
  if (value > kLargest / numerator) return std::numeric_limits<int>::max();
  return static_cast<int>(std::min<int64_t>(RoundHalfEven(value * numerator, denominator),
                                            std::numeric_limits<int>::max()));
}

}  // namespace

int64_t RoundHalfEven(int64_t numerator, int64_t denominator) {
  const bool negative = numerator < 0;
  const int64_t n = negative ? -numerator : numerator;
  int64_t q = n / denominator;
  const int64_t r = n % denominator;
  // Rounds using the remainder of the magnitude: 7 / 2 gives q 3 and r 1, and 2r equals 2 with q
  // odd, so 4; 5 / 2 gives q 2, which is even, so 2; -7 / 2 mirrors 7 / 2 and gives -4.
  if (2 * r > denominator || (2 * r == denominator && (q & 1))) ++q;
  return negative ? -q : q;
}

QString TrackCaption(int rowsBefore) {
  return QStringLiteral("Track %1").arg(rowsBefore);
}

QString TrackType(const QString& path) {
  return QFileInfo(path).suffix().left(4).toUpper();
}

QString TimeText(int64_t seconds) {
  return QStringLiteral("%1 : %2 : %3")
      .arg(seconds / 3600)
      .arg((seconds % 3600) / 60)
      .arg(seconds % 60);
}

int64_t SecondsOfLength(int64_t milliseconds) {
  return RoundHalfEven(milliseconds, 1000);
}

int64_t TimeCellSeconds(const QString& cell) {
  // "1 : 2 : 5" splits into "1 ", " 2 " and " 5"; trimming lets the spaces TimeText writes pass
  // toLongLong.
  const QStringList parts = cell.split(QLatin1Char(':'));
  if (parts.size() != 3) return 0;
  constexpr int64_t kFactors[3] = {3600, 60, 1};
  int64_t seconds = 0;
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const int64_t value = parts[i].trimmed().toLongLong(&ok);
    if (!ok || value < 0) return 0;
    // Compares against the headroom left before multiplying and adding, so an oversized cell gives
    // 0 rather than wrapping.
    if (value > (kLargest - seconds) / kFactors[i]) return 0;
    seconds += value * kFactors[i];
  }
  return seconds;
}

int64_t AddSaturating(int64_t total, int64_t more) {
  // The comparison needs more >= 0; e.g. a total of kLargest - 1 plus 5 stays at kLargest.
  return total > kLargest - more ? kLargest : total + more;
}

QString SizeText(int64_t bytes, const QLocale& locale) {
  if (bytes == 0) return QString();
  QLocale grouped = locale;
  // Clears OmitGroupSeparator so the separators show even when the caller's locale had them
  // switched off.
  grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
  return grouped.toString(static_cast<qlonglong>(bytes));
}

int64_t SizeCellBytes(const QString& cell) {
  int64_t total = 0;
  bool digits = false;
  for (const QChar c : cell) {
    // Any Unicode decimal digit counts, at its digit value.
    if (c.isDigit() && c.digitValue() >= 0) {
      // Stops before total × 10 + 9 could pass int64_t; such a cell counts as 0.
      if (total > (INT64_MAX - 9) / 10) return 0;
      total = total * 10 + c.digitValue();
      digits = true;
    } else if (!(c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('.') ||
                 c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x066C))) {
      // Apart from spaces, commas, dots and apostrophes, U+2019 (right single quotation mark) and
      // U+066C (Arabic thousands separator) are also skipped; any other character makes the whole
      // cell 0.
      return 0;
    }
  }
  // An empty cell, or one of separators only, has no digits and gives 0.
  return digits ? total : 0;
}

QString TimeHint(int64_t totalSeconds) {
  return QStringLiteral("Time(Hour : Minute : Second) - ") + TimeText(totalSeconds);
}

int TimeBarWidth(int64_t totalSeconds) {
  return ScaledWidth(totalSeconds, 19, 100);
}

int64_t SizeMegabytes(int64_t totalBytes) {
  // A megabyte here is 1 048 576 bytes; 1 572 864 bytes is 1.5 MB and rounds to 2.
  return RoundHalfEven(totalBytes, 1048576);
}

QString SizeHint(int64_t totalBytes) {
  return QStringLiteral("%1 MB").arg(SizeMegabytes(totalBytes));
}

TSizeScale SizeScaleFor(int64_t totalBytes, bool bluRayMedium) {
  // Above 5000 MB a list moves to the Blu-ray scale even when the medium is not Blu-ray.
  return bluRayMedium || SizeMegabytes(totalBytes) > 5000 ? TSizeScale::BluRay : TSizeScale::Dvd;
}

int SizeBarWidth(int64_t totalBytes, TSizeScale scale) {
  // On the DVD scale 969 pixels span 5250 MB, and on Blu-ray ten times that: 2625 MB gives 484.5,
  // which rounds to 484.
  return ScaledWidth(SizeMegabytes(totalBytes), 969, scale == TSizeScale::BluRay ? 52500 : 5250);
}

QString EmptyTimeHint() {
  return QStringLiteral("Time(Hour : Minute : Second) - 0 :0 : 0");
}
QString EmptySizeHint() {
  return QStringLiteral("0 MB");
}

}  // namespace melvaro
