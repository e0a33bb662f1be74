// Task files: the bytes written, and the readers that take the fields from the right.
#include "main/task_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

namespace melvaro {
namespace {

// Track rows are written as path|type/time and disc rows as path*size/text, each line ending in CR
// LF with non-ASCII paths in UTF-8; an empty list gives no bytes at all.
TEST(TaskFiles, LinesAreWrittenWithCrLfInUtf8) {
  EXPECT_EQ(CdtText({{"C:\\Music\\song.mp3", "MP3", "0 : 3 : 5"}}),
            QByteArray("C:\\Music\\song.mp3|MP3/0 : 3 : 5\r\n"));
  EXPECT_EQ(CdtText({{"/home/u/Music/song.mp3", "MP3", "0 : 3 : 5"},
                     {"/home/u/Müsik/tänzchen.wav", "WAV", "Error"}}),
            QByteArray("/home/u/Music/song.mp3|MP3/0 : 3 : 5\r\n"
                       "/home/u/M\xC3\xBCsik/t\xC3\xA4nzchen.wav|WAV/Error\r\n"));
  EXPECT_EQ(MptText({{"/home/u/Music/", "12,345,678", ""}, {"/a.mp3", "", "x"}}),
            QByteArray("/home/u/Music/*12,345,678/\r\n/a.mp3*/x\r\n"));
  EXPECT_EQ(CdtText({}), QByteArray());
  EXPECT_EQ(MptText({}), QByteArray());
}

// The writer and reader agree even when paths hold the separators. For
// "/home/u/x|y/z|MP3/w.mp3|MP3/0 : 0 : 1", the last "/" cuts off the time and the last "|" before
// it the type, so the path keeps its own "|" and "/".
TEST(TaskFiles, AudioCdRowsReadBackWhateverTheirPathsHold) {
  const std::vector<TTrackCells> rows = {
      {"C:\\Music\\song.mp3", "MP3", "0 : 3 : 5"},
      {"/home/u/My Music/a b.mp3", "MP3", "1 : 2 : 5"},
      {"/home/u/x|y/z|MP3/w.mp3", "MP3", "0 : 0 : 1"},
      {"/home/u/st*r/*.wav", "WAV", "Error"},
      {"/home/u/日本語/Ünïcødé ♫.mp3", "MP3", "0 : 10 : 0"},
      {"/home/u/a/b/c.flac", "FLAC", "2 : 0 : 0"},
      {"/home/u/tab\tand\x01control.wav", "WAV", "0 : 0 : 2"},
      {"/home/u/noext", "", "0 : 0 : 3"},
  };
  EXPECT_EQ(ParseCdt(CdtText(rows)), rows);
}

// Disc rows read back unchanged even when paths or carried text hold "*" and "/".
TEST(TaskFiles, Mp3DiscRowsReadBackWhateverTheirPathsHold) {
  const std::vector<TDiscCells> rows = {
      {"/home/u/Music/", "12,345,678", ""},
      {"/home/u/a b/c d.mp3", "4.096", ""},
      {"/home/u/st*r/1*2/*.mp3", "1 234", ""},
      {"/home/u/bar|and/slash/", "", ""},
      {"/home/u/日本語/♫.mp3", "999", "carried text"},
      {"/home/u/x*5/y.mp3", "7", "a/b*c"},
      {"/home/u/tab\tand\x01control.mp3", "1", ""},
  };
  EXPECT_EQ(ParseMpt(MptText(rows)), rows);
}

// A track line without "|" gets an empty path; a line without "/" puts the whole line in the time
// cell. The type is at most three characters: "/home/u/song.mp3" takes "song.mp3" after the last
// "/" and "/ho" from the rest, and "x|MPEG4" gives "MPE".
TEST(TaskFiles, MalformedLinesGiveShortenedCells) {
  struct TCdtCase {
    const char* line;
    TTrackCells cells;
  };
  for (const TCdtCase& c : {TCdtCase{"abc/def", {"", "abc", "def"}},
                            {"/home/u/song.mp3", {"", "/ho", "song.mp3"}},
                            {"x|MP3", {"x", "MP3", "x|MP3"}},
                            {"x|MPEG4", {"x", "MPE", "x|MPEG4"}},
                            {"", {"", "", ""}},
                            {"|/", {"", "", ""}}})
    EXPECT_EQ(ParseCdtLine(QString::fromUtf8(c.line)), c.cells) << c.line;
  struct TMptCase {
    const char* line;
    TDiscCells cells;
  };
  // Disc lines follow the same pattern: without "/" the text cell holds the whole line, and
  // "/a*b*KB/c" splits at its last "*", giving the cells even though such a line is refused as a
  // disc row further below.
  for (const TMptCase& c : {TMptCase{"abc/def", {"", "abc", "def"}},
                            {"a*b", {"a", "", "a*b"}},
                            {"/a*b*KB/c", {"/a*b", "KB", "c"}},
                            {"plain", {"", "", "plain"}},
                            {"", {"", "", ""}}})
    EXPECT_EQ(ParseMptLine(QString::fromUtf8(c.line)), c.cells) << c.line;
}

TEST(TaskFiles, LinesEndAtCrLfOrCrLf) {
  // No input gives no lines, and a final line end adds no empty line; blank lines in the middle
  // are kept.
  EXPECT_EQ(TaskLines(""), QStringList());
  EXPECT_EQ(TaskLines("\r\n"), QStringList({""}));
  EXPECT_EQ(TaskLines("a\r\nb\nc\rd"), QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ(TaskLines("a\n\nb\r\n"), QStringList({"a", "", "b"}));
  // A leading UTF-8 byte-order mark is dropped.
  EXPECT_EQ(TaskLines("\xEF\xBB\xBF"
                      "a\r\n"),
            QStringList({"a"}));
  // An 8-bit file of the old program: Latin-1.
  EXPECT_EQ(TaskLines("C:\\M\xFCsik\\a.mp3|MP3/0 : 0 : 1\r\n"),
            QStringList({QString::fromUtf8("C:\\Müsik\\a.mp3|MP3/0 : 0 : 1")}));
}

// Each case must parse as a track file with the same two rows, whatever its line ends, leading
// mark or encoding.
TEST(TaskFiles, FilesOfEitherKindAreReadWithTheirLineEndsMarksAndEncodings) {
  struct TCase {
    const char* what;
    QByteArray text;
    std::vector<TTrackCells> tracks;
  };
  const TTrackCells a{"/a.mp3", "MP3", "0 : 0 : 1"};
  const TTrackCells b{"/b.wav", "WAV", "Error"};
  const TCase cases[] = {
      {"CR LF", "/a.mp3|MP3/0 : 0 : 1\r\n/b.wav|WAV/Error\r\n", {a, b}},
      {"LF, no end", "/a.mp3|MP3/0 : 0 : 1\n/b.wav|WAV/Error", {a, b}},
      {"CR", "/a.mp3|MP3/0 : 0 : 1\r/b.wav|WAV/Error\r", {a, b}},
      {"byte-order mark", "\xEF\xBB\xBF/a.mp3|MP3/0 : 0 : 1\r\n", {a}},
      {"blank lines", "\r\n/a.mp3|MP3/0 : 0 : 1\r\n\r\n  \r\n/b.wav|WAV/Error\r\n\r\n", {a, b}},
      {"Latin-1", "C:\\M\xFCsik\\a.mp3|MP3/0:3:5\r\n", {{"C:\\Müsik\\a.mp3", "MP3", "0:3:5"}}},
      {"no text", "", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The fault is preset to a failure so the test shows that a successful parse resets it to
    // None.
    TTaskFault fault{TTaskFault::Fields, 9};
    EXPECT_EQ(ParseCdt(c.text, &fault), c.tracks);
    EXPECT_EQ(fault.kind, TTaskFault::None);
  }
  // Disc files accept the same mixed line ends, leading mark and 8-bit text; a blank line is
  // skipped.
  EXPECT_EQ(ParseMpt("\xEF\xBB\xBF/a/*1,234/\n\n/b.mp3*/x\r/c\xE9.mp3*7/"),
            (std::vector<TDiscCells>{
                {"/a/", "1,234", ""}, {"/b.mp3", "", "x"}, {"/c\u00e9.mp3", "7", ""}}));
}

TEST(TaskFiles, TextThatIsNotATaskFileIsRefusedWithTheReason) {
  struct TCase {
    const char* what;
    QByteArray text;
    TTaskFault::TKind kind;
    int line;  // of a line without its fields; for both kinds of file
  };
  const TCase cases[] = {
      {"a NUL in UTF-8 text", QByteArray("/a.mp3|MP3/0 : 0 : 1\r\n/b\0", 25), TTaskFault::NotText,
       0},
      {"a control character in 8-bit text", "/\xE9\x01.mp3|MP3/0 : 0 : 1\r\n", TTaskFault::NotText,
       0},
      {"prose", "Dear Melvaro,\r\nthis is a letter.\r\n", TTaskFault::Fields, 1},
      {"a good line, then one without fields", "/a*5/x|MP3/0 : 0 : 1\r\nplain\r\n",
       TTaskFault::Fields, 2},
      {"a line after a blank one", "\r\n\r\n|/\r\n", TTaskFault::Fields, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTaskFault fault;
    EXPECT_EQ(ParseCdt(c.text, &fault), std::nullopt);
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.line, c.line);
    // Reset so the disc reader's fault is not confused with the track reader's.
    fault = {};
    EXPECT_EQ(ParseMpt(c.text, &fault), std::nullopt);
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.line, c.line);
  }
}

TEST(TaskFiles, LinesHoldTheirFieldsOnlyWithTheirSeparatorsAndValues) {
  struct TCase {
    const char* line;
    bool holds;
  };
  // A track line needs a non-empty path, "|", "/", a type that fits and a time of three
  // non-negative numbers with colons, or "Error"; an empty type is accepted.
  for (const TCase& c : {TCase{"/a.mp3|MP3/0 : 3 : 5", true},
                         {"/a.mp3|MP3/12:0:59", true},
                         {"/a.wav|WAV/Error", true},
                         {"/a|/0 : 0 : 0", true},
                         {"/x|y/z|MP3/w.mp3|MP3/0 : 0 : 1", true},
                         {"|MP3/0 : 0 : 1", false},            // no file name
                         {"/a.mp3 MP3/0 : 0 : 1", false},      // no "|"
                         {"/a.mp3|MP3 0 : 0 : 1", false},      // no "/"
                         {"/a.mp3|MPEG4/0 : 0 : 1", false},    // a type no file name gives
                         {"/a.mp3|MP3/", false},               // no time
                         {"/a.mp3|MP3/three minutes", false},  // not a time
                         {"/a.mp3|MP3/0 : 3", false},
                         {"/a.mp3|MP3/-1 : 0 : 0", false}})
    EXPECT_EQ(HoldsTrackFields(QString::fromUtf8(c.line)), c.holds) << c.line;
  // A disc line needs a non-empty path, "*", then a size that may be empty or hold digits with
  // commas or spaces, then "/"; a "*" inside the path is fine.
  for (const TCase& c : {TCase{"/home/u/Music/*12,345,678/", true},
                         {"/a.mp3*/", true},
                         {"/a.mp3*1 234/carried*text", true},
                         {"/st*r/*.mp3*5/", true},
                         {"*5/", false},           // no file name
                         {"/a.mp3*5", false},      // no "/"
                         {"/a.mp3*five/", false},  // not a size
                         {"/a.mp3 12/", false},    // no "*"
                         {"/a*b*KB/c", false}})
    EXPECT_EQ(HoldsDiscFields(QString::fromUtf8(c.line)), c.holds) << c.line;
}

TEST(TaskFiles, RandomBytesAndRandomTextAreNeverTaskFiles) {
  // A fixed seed makes every run draw the same bytes, so a failing round can be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 200; ++round) {
    QByteArray bytes(4000, '\0');
    // Half the rounds printable ASCII with the separators and line ends the rows use.
    const bool text = round % 2 == 1;
    const QByteArray alphabet = "abc019 :|*/.,\r\n";
    for (char& c : bytes)
      c = text ? alphabet[static_cast<qsizetype>(random() % alphabet.size())]
               : static_cast<char>(random() & 0xFF);
    SCOPED_TRACE(round);
    EXPECT_EQ(ParseCdt(bytes), std::nullopt);
    EXPECT_EQ(ParseMpt(bytes), std::nullopt);
  }
}

// Each cell of each row is checked, so a line break in a path or in carried text is found; with
// none, nullopt.
TEST(TaskFiles, ACellWithALineBreakIsFound) {
  EXPECT_EQ(CellWithLineBreak(std::vector<TTrackCells>{{"/a.mp3", "MP3", "0 : 0 : 1"}}),
            std::nullopt);
  EXPECT_EQ(CellWithLineBreak(std::vector<TTrackCells>{{"/a.mp3", "MP3", "0 : 0 : 1"},
                                                       {"/two\nlines.mp3", "MP3", "Error"}}),
            QString("/two\nlines.mp3"));
  EXPECT_EQ(CellWithLineBreak(std::vector<TTrackCells>{{"/a\r.wav", "WAV", "Error"}}),
            QString("/a\r.wav"));
  EXPECT_EQ(CellWithLineBreak(std::vector<TDiscCells>{{"/a/", "1", ""}, {"/b", "", "x"}}),
            std::nullopt);
  EXPECT_EQ(CellWithLineBreak(std::vector<TDiscCells>{{"/a/", "1", ""}, {"/b\n/", "", ""}}),
            QString("/b\n/"));
  EXPECT_EQ(CellWithLineBreak(std::vector<TDiscCells>{{"/b", "", "x\r\ny"}}), QString("x\r\ny"));
}

// WriteTaskFile replaces the whole file and leaves no other file in the folder; a failed write
// reports an error and keeps the old contents.
TEST(TaskFiles, FilesAreReplacedWholeAndFailuresReported) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("list.cdt");
  QString error;
  ASSERT_TRUE(WriteTaskFile(path, "old contents that are longer\r\n", &error))
      << error.toStdString();
  ASSERT_TRUE(WriteTaskFile(path, "a|MP3/0 : 0 : 1\r\n", &error)) << error.toStdString();
  EXPECT_EQ(ReadTaskFile(path, &error).value_or("?"), QByteArray("a|MP3/0 : 0 : 1\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"list.cdt"}));

  error.clear();
  // The parent of this path is a file, so the write must fail.
  EXPECT_FALSE(WriteTaskFile(dir.filePath("list.cdt/inside.cdt"), "x", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadTaskFile(path, &error).value_or("?"), QByteArray("a|MP3/0 : 0 : 1\r\n"));
  error.clear();
  // Reading a missing file gives no bytes and an error text.
  EXPECT_FALSE(ReadTaskFile(dir.filePath("missing.mpt"), &error));
  EXPECT_FALSE(error.isEmpty());

  // The extension is added only when the name has none; an empty name stays empty.
  EXPECT_EQ(WithDefaultExtension("/x/list", "cdt"), "/x/list.cdt");
  EXPECT_EQ(WithDefaultExtension("/x/list.mpt", "cdt"), "/x/list.mpt");
  EXPECT_EQ(WithDefaultExtension("", "cdt"), "");
}

}  // namespace
}  // namespace melvaro
