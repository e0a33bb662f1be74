/*
 * Reads and writes the Audio CD and MP3 disc task files. Rows are joined into CR LF-ended UTF-8
 * lines; text is decoded, split into lines and taken apart field by field from the right. ParseCdt
 * and ParseMpt share ParseRows, which rejects text holding a NUL (or, when not UTF-8, stray
 * control characters), skips blank lines and stops at the first line its field check refuses. The
 * line parsers ParseCdtLine and ParseMptLine never fail; HoldsTrackFields and HoldsDiscFields
 * decide what is accepted. File access is kept apart in ReadTaskFile and WriteTaskFile.
 */
#include "main/task_files.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace melvaro {

namespace {

// Every written line ends with CR LF; the readers accept CR, LF or CR LF alike.
const QLatin1String kLineEnd("\r\n");

// Characters a size text may hold: digits and the thousands separators of any locale.
bool IsSizeChar(QChar c) {
  // Space, comma, period, apostrophe, the right single quotation mark and the Arabic thousands
  // separator are allowed, so "12,345,678", "12.345.678" and "12 345 678" all pass.
  return c.isDigit() || c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('.') ||
         c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x066C);
}

// Whether line[at] is a "*" followed by a size text and a "/".
bool StarBeforeSize(const QString& line, qsizetype at) {
  // The run of size characters may be empty, so a star directly followed by "/" also counts.
  qsizetype i = at + 1;
  while (i < line.size() && IsSizeChar(line[i])) ++i;
  // The run must end at a "/" inside the line; a star followed by size text up to the line's end
  // does not count.
  return i < line.size() && line[i] == QLatin1Char('/');
}

// The text of a file: UTF-8 after a byte-order mark, else Latin-1. `utf8` tells which.
QString DecodedText(const QByteArray& bytes, bool* utf8) {
  // Only the three-byte UTF-8 byte-order mark is dropped, and it never reaches the decoded text.
  const QByteArray raw = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(raw);
  *utf8 = !decoder.hasError();
  return *utf8 ? text : QString::fromLatin1(raw);
}

// The lines of a text: a line ends at CR, LF or CR LF.
QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines << text.mid(start, i - start);
    // CR LF is one break, so it yields no empty line between the two characters; "a\r\nb\rc\n"
    // gives "a", "b", "c".
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  // A text without a final break keeps its last line; a final break adds no empty line, and an
  // empty text gives none.
  if (start < text.size()) lines << text.mid(start);
  return lines;
}

// Whether the text can be a task file at all: names never hold a NUL, and the 8-bit
// files of the old program come from a system whose names hold no control characters.
bool IsTaskText(const QByteArray& bytes, bool utf8) {
  // A NUL rejects the text in either encoding.
  if (bytes.contains('\0')) return false;
  if (utf8) return true;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes below 0x20 other than CR, LF and tab reject Latin-1 text; bytes from 0x80 up pass as
    // letters.
    if (u < 0x20 && c != '\r' && c != '\n' && c != '\t') return false;
  }
  return true;
}

// A time is "Error" or three digit runs separated by colons, with spaces allowed around each part,
// e.g. "0 : 3 : 5"; the runs are not bounded, so "99:99:99" passes.
bool IsTimeText(const QString& cell) {
  static const QRegularExpression time(QStringLiteral("^ *[0-9]+ *: *[0-9]+ *: *[0-9]+ *$"));
  return cell == QLatin1String("Error") || time.match(cell).hasMatch();
}

// The "*" that ends the caption: the last one followed by a size text and a "/"; -1.
qsizetype SizeStar(const QString& line) {
  // Searching from the end keeps earlier stars in the caption: in "a*b*12/" the second star is
  // taken; in "a*12/b*" the trailing star has no "/" after it, so the first is.
  for (qsizetype i = line.size() - 1; i >= 0; --i)
    if (line[i] == QLatin1Char('*') && StarBeforeSize(line, i)) return i;
  return -1;
}

bool HoldsLineBreak(const QString& cell) {
  return cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('\n'));
}

// Shared reader of both kinds: decodes, checks the whole text, then tests each non-blank line with
// `holdsFields` and parses it with `parse`.
template <typename TRow>
std::optional<std::vector<TRow>> ParseRows(const QByteArray& bytes, TTaskFault* fault,
                                           bool (*holdsFields)(const QString&),
                                           TRow (*parse)(const QString&)) {
  // Stays None unless a check fails; it is written to `fault` in every case, so a caller's fault
  // is reset on success.
  TTaskFault found;
  std::vector<TRow> rows;
  bool utf8 = true;
  const QString text = DecodedText(bytes, &utf8);
  if (!IsTaskText(bytes, utf8)) {
    found.kind = TTaskFault::NotText;
  } else {
    const QStringList lines = SplitLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
      // Lines of only white space are passed over but still count in the line number a fault
      // reports.
      if (lines[n].trimmed().isEmpty()) continue;
      if (!holdsFields(lines[n])) {
        found = {TTaskFault::Fields, static_cast<int>(n + 1)};
        break;
      }
      rows.push_back(parse(lines[n]));
    }
  }
  if (fault) *fault = found;
  // On a fault the rows parsed so far are dropped: a file is read whole or not at all.
  if (found.kind != TTaskFault::None) return std::nullopt;
  return rows;
}

}  // namespace

// Cells are not escaped; a line break in a cell would split the row when read back, which
// CellWithLineBreak detects.
QByteArray CdtText(const std::vector<TTrackCells>& rows) {
  QString text;
  for (const TTrackCells& r : rows)
    text += r.path + QLatin1Char('|') + r.type + QLatin1Char('/') + r.time + kLineEnd;
  return text.toUtf8();
}

QByteArray MptText(const std::vector<TDiscCells>& rows) {
  QString text;
  for (const TDiscCells& r : rows)
    text += r.caption + QLatin1Char('*') + r.size + QLatin1Char('/') + r.text + kLineEnd;
  return text.toUtf8();
}

// Decodes and splits with no checks; which encoding was found is not reported.
QStringList TaskLines(const QByteArray& bytes) {
  bool utf8 = true;
  return SplitLines(DecodedText(bytes, &utf8));
}

// From the right: "/home/u/a|b.mp3|MP3/0 : 3 : 5" gives path "/home/u/a|b.mp3", type "MP3", time
// "0 : 3 : 5".
TTrackCells ParseCdtLine(const QString& line) {
  TTrackCells cells;
  const qsizetype slash = line.lastIndexOf(QLatin1Char('/'));
  const QString head = slash < 0 ? line : line.left(slash);
  const qsizetype bar = head.lastIndexOf(QLatin1Char('|'));
  if (bar < 0) {
    // Without a "|" the path stays empty and the type is the line's first three characters.
    cells.type = line.left(3);
  } else {
    cells.path = head.left(bar);
    cells.type = slash < 0 ? line.mid(bar + 1, 3) : head.mid(bar + 1);
  }
  // Without a "/" the whole line becomes the time.
  cells.time = slash < 0 ? line : line.mid(slash + 1);
  return cells;
}

TDiscCells ParseMptLine(const QString& line) {
  TDiscCells cells;
  qsizetype star = SizeStar(line);
  // When no star is followed by a size and a "/", the last star splits the line, so even a refused
  // line gives a row.
  if (star < 0) star = line.lastIndexOf(QLatin1Char('*'));
  // Without a "*" the caption is empty and the size runs from the line's start.
  const qsizetype slash = line.indexOf(QLatin1Char('/'), star + 1);
  cells.caption = star < 0 ? QString() : line.left(star);
  if (slash >= 0) {
    cells.size = line.mid(star + 1, slash - star - 1);
    cells.text = line.mid(slash + 1);
  } else {
    // Without a "/" after the star the size stays empty and the whole line, caption included,
    // becomes the text.
    cells.text = line;
  }
  return cells;
}

bool HoldsTrackFields(const QString& line) {
  const qsizetype slash = line.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return false;
  const qsizetype bar = line.left(slash).lastIndexOf(QLatin1Char('|'));
  // A "|" at the very start leaves no path and is refused; the type may have zero to four
  // characters, e.g. "a|MP3/0 : 3 : 5" passes.
  return bar > 0 && slash - bar - 1 <= 4 && IsTimeText(line.mid(slash + 1));
}

bool HoldsDiscFields(const QString& line) {
  // Greater than zero: the caption must hold at least one character, so "*12/" is refused.
  return SizeStar(line) > 0;
}

std::optional<std::vector<TTrackCells>> ParseCdt(const QByteArray& text, TTaskFault* fault) {
  return ParseRows<TTrackCells>(text, fault, HoldsTrackFields, ParseCdtLine);
}

std::optional<std::vector<TDiscCells>> ParseMpt(const QByteArray& text, TTaskFault* fault) {
  return ParseRows<TDiscCells>(text, fault, HoldsDiscFields, ParseMptLine);
}

// Cells are checked in row order, path, type then time, and the first holding CR or LF is
// returned.
std::optional<QString> CellWithLineBreak(const std::vector<TTrackCells>& rows) {
  for (const TTrackCells& r : rows)
    for (const QString* cell : {&r.path, &r.type, &r.time})
      if (HoldsLineBreak(*cell)) return *cell;
  return std::nullopt;
}

std::optional<QString> CellWithLineBreak(const std::vector<TDiscCells>& rows) {
  for (const TDiscCells& r : rows)
    for (const QString* cell : {&r.caption, &r.size, &r.text})
      if (HoldsLineBreak(*cell)) return *cell;
  return std::nullopt;
}

// An empty file gives an empty array, not nullopt.
std::optional<QByteArray> ReadTaskFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  QByteArray text = file.readAll();
  // readAll can stop early on a read error, so the error is checked afterwards rather than
  // returning part of a file.
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  return text;
}

bool WriteTaskFile(const QString& path, const QByteArray& text, QString* error) {
  QSaveFile file(path);
  // A write shorter than the text also fails; the uncommitted QSaveFile then discards its
  // temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

QString WithDefaultExtension(const QString& name, const QString& ext) {
  // An empty name stays empty; "list" with ext "cdt" becomes "list.cdt", while "my.list" counts as
  // having an extension and is kept.
  if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
  return name + QLatin1Char('.') + ext;
}

}  // namespace melvaro
