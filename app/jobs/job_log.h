// The job log's texts and files: the timed line, the times of the progress labels and
// the log saved as rich text (RTF, colours kept) or plain text.
#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

namespace melvaro {

// The log's colours.
namespace log_colour {
inline const QColor Navy{0, 0, 128};
inline const QColor Green{0, 128, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Red{255, 0, 0};
inline const QColor White{255, 255, 255};
}  // namespace log_colour

// A log line and its colour.
using TLogLine = QPair<QString, QColor>;

// ">>> " + the time in the locale's long time format (without a time zone) + text.
QString TimedLogLine(const QTime& time, const QString& text);
// The log's line after a disc job: whether the disc was closed, and what that means.
QString DiscClosedLine(bool closed);
// The log's line after a job that stopped with the disc's session left open.
QString UnfinishedSessionLine();
// Hours, minutes and seconds as plain decimals joined by ":" (3725: "1:2:5").
QString JobTimeText(int64_t seconds);

// The lines as an RTF document: one colour table entry per colour used, one paragraph
// per line; characters beyond ASCII as \u escapes.
QByteArray LogRtf(const QList<TLogLine>& lines);
// The lines as text, LF after each (UTF-8).
QByteArray LogText(const QList<TLogLine>& lines);

}  // namespace melvaro
