// The cells and totals of the burning lists, and the capacity bar's width and hint.
#include "common/burning_rows.h"

#include <gtest/gtest.h>

#include <climits>

namespace melvaro {
namespace {

// The ties show the rule. 5/2 = 2.5 gives 2, 7/2 = 3.5 gives 4, 184.5 gives 184 and 185.5 gives
// 186. Also -5/2 = -2.5 gives -2, so ties go to the even quotient for negative numerators too.
TEST(BurningRows, RoundingIsToNearestWithHalvesToEven) {
  struct TCase {
    int64_t n, d, expected;
  };
  for (const TCase& c : {TCase{5, 2, 2},
                         {7, 2, 4},
                         {184500, 1000, 184},
                         {185500, 1000, 186},
                         {185400, 1000, 185},
                         {70775, 100, 708},
                         {1, 3, 0},
                         {2, 3, 1},
                         {0, 7, 0},
                         {-5, 2, -2}})
    EXPECT_EQ(RoundHalfEven(c.n, c.d), c.expected) << c.n << "/" << c.d;
}

// TrackType upper-cases the part after the last dot of the file name, and the aiffc extension
// shows as AIFF. A dot that appears only in a folder name gives an empty type. SecondsOfLength
// matches RoundHalfEven by 1000: 185400 gives 185, while 184500 gives 184.
TEST(BurningRows, TrackCellsFollowTheFile) {
  EXPECT_EQ(TrackCaption(0), "Track 0");
  EXPECT_EQ(TrackCaption(12), "Track 12");
  EXPECT_EQ(TrackType("/home/u/Music/song.mp3"), "MP3");
  EXPECT_EQ(TrackType("/home/u/take.one/voice.Wav"), "WAV");
  EXPECT_EQ(TrackType("/x/a.flac"), "FLAC");
  EXPECT_EQ(TrackType("/x/a.aiffc"), "AIFF");
  EXPECT_EQ(TrackType("/x.d/noextension"), "");
  EXPECT_EQ(TimeText(185), "0 : 3 : 5");
  EXPECT_EQ(TimeText(3725), "1 : 2 : 5");
  EXPECT_EQ(TimeText(0), "0 : 0 : 0");
  EXPECT_EQ(TimeText(SecondsOfLength(185400)), "0 : 3 : 5");
  EXPECT_EQ(TimeText(SecondsOfLength(184500)), "0 : 3 : 4");
}

// 2562047788015215 × 3600 + 30 × 60 + 7 is exactly INT64_MAX. One second more overflows and reads
// as 0, as does a negative, malformed or single-field overflow.
TEST(BurningRows, TimeCellsCountTheirSecondsAndAnythingElseAsZero) {
  EXPECT_EQ(TimeCellSeconds("0 : 3 : 5"), 185);
  EXPECT_EQ(TimeCellSeconds("1 : 2 : 5"), 3725);
  EXPECT_EQ(TimeCellSeconds("10 : 0 : 0"), 36000);
  // The largest count of seconds 64 bits hold, and one more.
  EXPECT_EQ(TimeCellSeconds("2562047788015215 : 30 : 7"), INT64_MAX);
  for (const char* cell : {"Error", "", "1 : 2", "a : b : c", "1 : 2 : 3 : 4", "-1 : 0 : 0",
                           "2562047788015215 : 30 : 8", "3000000000000000 : 0 : 0",
                           "0 : 153722867280912931 : 0", "0 : 0 : 9223372036854775808"})
    EXPECT_EQ(TimeCellSeconds(cell), 0) << cell;
}

// AddSaturating clamps at INT64_MAX instead of wrapping, even when both operands are INT64_MAX.
TEST(BurningRows, TotalsStopAtTheLargestCount) {
  struct TCase {
    int64_t total, more, expected;
  };
  for (const TCase& c : {TCase{0, 0, 0},
                         {185, 184, 369},
                         {INT64_MAX - 1, 1, INT64_MAX},
                         {INT64_MAX - 1, 2, INT64_MAX},
                         {INT64_MAX, INT64_MAX, INT64_MAX},
                         {1, INT64_MAX, INT64_MAX}})
    EXPECT_EQ(AddSaturating(c.total, c.more), c.expected) << c.total << " + " << c.more;
}

// SizeText gives an empty cell for 0 and groups digits by locale. SizeCellBytes reads each
// locale's grouping back to the same count, while a unit such as KB makes the cell read as 0.
TEST(BurningRows, SizeCellsUseTheLocaleAndReadBackInAnyLocale) {
  EXPECT_EQ(SizeText(0), "");
  EXPECT_EQ(SizeText(999, QLocale::c()), "999");
  EXPECT_EQ(SizeText(1234567, QLocale::c()), "1,234,567");
  EXPECT_EQ(SizeText(1234567, QLocale(QLocale::German)), "1.234.567");
  for (const QLocale& locale :
       {QLocale::c(), QLocale(QLocale::German), QLocale(QLocale::French),
        QLocale(QLocale::German, QLocale::Switzerland), QLocale(QLocale::English, QLocale::India),
        QLocale(QLocale::Arabic, QLocale::Egypt)}) {
    for (int64_t bytes : {int64_t{1}, int64_t{1000}, int64_t{734003200}, int64_t{4699717632}})
      EXPECT_EQ(SizeCellBytes(SizeText(bytes, locale)), bytes)
          << locale.name().toStdString() << " " << SizeText(bytes, locale).toStdString();
  }
  EXPECT_EQ(SizeCellBytes(""), 0);
  EXPECT_EQ(SizeCellBytes(" "), 0);
  EXPECT_EQ(SizeCellBytes("12 KB"), 0);
}

TEST(BurningRows, CapacityBarOfTheExamples) {
  EXPECT_EQ(TimeHint(3725), "Time(Hour : Minute : Second) - 1 : 2 : 5");
  // The width is seconds × 19 / 100 rounded half-even: 3725 × 19 = 70775, so 707.75 gives 708.
  // Likewise 4440 s gives 843.6, which rounds to 844.
  EXPECT_EQ(TimeBarWidth(3725), 708);
  EXPECT_EQ(TimeBarWidth(74 * 60), 844);
  EXPECT_EQ(TimeBarWidth(0), 0);
  // Totals far beyond the scale give the widest bar an int holds.
  for (int64_t seconds : {int64_t{11302545514}, INT64_MAX / 19, INT64_MAX / 19 + 1, INT64_MAX})
    EXPECT_EQ(TimeBarWidth(seconds), INT_MAX) << seconds;
  // 11302545500 × 19 / 100 = 2147483645 still fits. With 14 more seconds the result passes INT_MAX
  // and is clamped, and totals past INT64_MAX / 19 are clamped as well.
  EXPECT_EQ(TimeBarWidth(11302545500), 2147483645);
  EXPECT_EQ(SizeBarWidth(INT64_MAX), INT_MAX);
  // INT64_MAX / 1048576 is just under 8796093022208, so rounding lifts it to that.
  EXPECT_EQ(SizeHint(INT64_MAX), "8796093022208 MB");
  const int64_t mib = 1048576;
  EXPECT_EQ(SizeHint(700 * mib), "700 MB");
  EXPECT_EQ(SizeBarWidth(700 * mib), 129);
  EXPECT_EQ(SizeBarWidth(4482 * mib), 827);
  // Megabytes are rounded before they are scaled: 1.5 MiB is 2 MB, 2.5 MiB is 2 MB.
  EXPECT_EQ(SizeHint(3 * mib / 2), "2 MB");
  EXPECT_EQ(SizeHint(5 * mib / 2), "2 MB");
  EXPECT_EQ(EmptyTimeHint(), "Time(Hour : Minute : Second) - 0 :0 : 0");
  EXPECT_EQ(EmptySizeHint(), "0 MB");
}

}  // namespace
}  // namespace melvaro
