// Task files: the burning list of one mode saved as text, one line per row, each line
// ended by CR LF, UTF-8, no header.
//
//   .cdt (Audio CD):  path "|" type "/" time      /home/u/song.mp3|MP3/0 : 3 : 5
//   .mpt (MP3 disc):  caption "*" size "/" text   /home/u/Music/*12,345,678/
//
// "/" separates folders here and "|" and "*" may occur in file names, so the readers take
// the fields from the right: the time after the last "/" and the type after the last "|"
// before it; the caption before the last "*" that is followed by a size text and a "/".
// A line that does not hold its separators still gives a row, with shortened cells; a
// file is read only when every line holds its fields (blank lines are passed over).
// A line break cannot be kept in a field, so a list whose cells hold one is not saved.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace melvaro {

struct TTrackCells {
  QString path;
  QString type;
  QString time;
  bool operator==(const TTrackCells&) const = default;
};

struct TDiscCells {
  QString caption;
  QString size;
  QString text;  // the third field, carried through unchanged; empty for dragged rows
  bool operator==(const TDiscCells&) const = default;
};

QByteArray CdtText(const std::vector<TTrackCells>& rows);
QByteArray MptText(const std::vector<TDiscCells>& rows);

// The lines of a file's text: a line ends at CR, LF or CR LF; a UTF-8 byte-order mark is
// skipped. Text that is not UTF-8 is read as Latin-1. No text gives no line.
QStringList TaskLines(const QByteArray& text);
TTrackCells ParseCdtLine(const QString& line);
TDiscCells ParseMptLine(const QString& line);

// Why a file's text is not a task file: not text (a NUL byte, or a control character
// other than CR, LF and tab in text that is not UTF-8: the old program's 8-bit files
// hold none), or a line (counted from 1) without its fields. A row of an Audio CD list
// has a file name, a type of at most four characters and a time ("0 : 3 : 5", or
// "Error" for a file whose length could not be read); a row of an MP3 disc list has a
// file name and a size (digits and thousands separators, or nothing).
struct TTaskFault {
  enum TKind { None, NotText, Fields };
  TKind kind = None;
  int line = 0;
};
bool HoldsTrackFields(const QString& line);
bool HoldsDiscFields(const QString& line);
// The rows of a whole file, or nullopt with `fault` set when it is not a task file.
std::optional<std::vector<TTrackCells>> ParseCdt(const QByteArray& text,
                                                 TTaskFault* fault = nullptr);
std::optional<std::vector<TDiscCells>> ParseMpt(const QByteArray& text,
                                                TTaskFault* fault = nullptr);
// The first cell of the rows that holds a CR or LF (a file name with a line break),
// which a task file cannot keep; nullopt when none does.
std::optional<QString> CellWithLineBreak(const std::vector<TTrackCells>& rows);
std::optional<QString> CellWithLineBreak(const std::vector<TDiscCells>& rows);

// The whole file, or nullopt with `error` set to the system's reason.
std::optional<QByteArray> ReadTaskFile(const QString& path, QString* error);
// Replaces the file through a temporary file renamed over it: the old file stays
// whole when writing fails. False with `error` set.
bool WriteTaskFile(const QString& path, const QByteArray& text, QString* error);

// `name` with ".ext" appended when it has no extension of its own.
QString WithDefaultExtension(const QString& name, const QString& ext);

}  // namespace melvaro
