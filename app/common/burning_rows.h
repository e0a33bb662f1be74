// The cells of the two burning lists and the totals read back from them: track captions,
// types and playing times of the Audio CD list, sizes of the MP3 disc list, and the
// capacity bar's width and hint for a total.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace melvaro {

// numerator / denominator rounded to the nearest integer, halves to even. denominator > 0.
int64_t RoundHalfEven(int64_t numerator, int64_t denominator);

// "Track " + the number of rows the list held before the row.
QString TrackCaption(int rowsBefore);
// The file's extension without its dot, upper-cased, at most 4 characters ("MP3").
QString TrackType(const QString& path);
// Hours, " : ", minutes, " : ", seconds, without padding ("0 : 3 : 5").
QString TimeText(int64_t seconds);
// A length in milliseconds as whole seconds, halves to even (184 500 ms: 184 s).
int64_t SecondsOfLength(int64_t milliseconds);
// The seconds of a time cell ("1 : 2 : 5" = 3725). A cell that is not three whole
// numbers separated by ":" ("Error", an empty cell), or whose seconds do not fit in 64
// bits, counts as 0.
int64_t TimeCellSeconds(const QString& cell);
// total + more for two counts >= 0, held at the largest int64_t instead of overflowing:
// the totals of a list whatever its cells say.
int64_t AddSaturating(int64_t total, int64_t more);

// A size in bytes with the locale's thousands separators and no decimals; 0 gives "".
QString SizeText(int64_t bytes, const QLocale& locale = QLocale());
// The bytes of a size cell written with any thousands separator ("1,234,567",
// "1.234.567", "1 234 567"); an empty cell or one that holds anything but digits and
// separators counts as 0.
int64_t SizeCellBytes(const QString& cell);

// The capacity bar: its hint and width in pixels for a total time (Audio CD) ... A total
// whose width does not fit in an int gives the largest int.
QString TimeHint(int64_t totalSeconds);
int TimeBarWidth(int64_t totalSeconds);
// ... and for a total size (MP3 disc).
int64_t SizeMegabytes(int64_t totalBytes);
QString SizeHint(int64_t totalBytes);
// The size ruler's two scales: the DVD's (969 pixels for 5 250 MB) and, for a Blu-ray
// disc or a list larger than a DVD scale shows, the Blu-ray's (969 pixels for 52 500 MB).
enum class TSizeScale { Dvd, BluRay };
TSizeScale SizeScaleFor(int64_t totalBytes, bool bluRayMedium);
int SizeBarWidth(int64_t totalBytes, TSizeScale scale = TSizeScale::Dvd);
// The hints after Remove All.
QString EmptyTimeHint();
QString EmptySizeHint();

}  // namespace melvaro
