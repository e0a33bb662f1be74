/*
 * Builds the texts the job log shows and the files it is saved as. Each log line pairs its text
 * with a colour. LogRtf keeps the colours in an RTF colour table, and LogText keeps only the text.
 */
#include "jobs/job_log.h"

#include <QLocale>

namespace melvaro {

QString DiscClosedLine(bool closed) {
  return closed ? QStringLiteral(
                      ">>> Disc Closed -> This disc can not be add files or folders "
                      "in next burning. (rewritable disc should be erased before "
                      "next burning)You can change this setting in Options")
                : QStringLiteral(
                      ">>> Disc not Closed -> This disc can be read and burned in "
                      "all CD(DVD) RW drives but maybe not in some CD-Rom drives.You "
                      "can change this setting in Options");
}

QString UnfinishedSessionLine() {
  return QStringLiteral(
      " The disc holds an unfinished session from an interrupted burn. Close Track closes it, "
      "so that the disc can be read and take a further session.");
}

QString TimedLogLine(const QTime& time, const QString& text) {
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  // A time of day has no zone: drop the zone and the blank before it.
  format.remove(QLatin1Char('t'));
  format = format.trimmed();
  return QStringLiteral(">>> ") + QLocale().toString(time, format) + text;
}

QString JobTimeText(int64_t seconds) {
  // Negative seconds print as "0:0:0". Fields are not zero-padded, so 59 gives "0:0:59" and 3600
  // gives "1:0:0".
  if (seconds < 0) seconds = 0;
  return QString::number(seconds / 3600) + QLatin1Char(':') + QString::number(seconds / 60 % 60) +
         QLatin1Char(':') + QString::number(seconds % 60);
}

namespace {

// Backslash and braces get a backslash before them, a tab becomes \tab, and printable ASCII passes
// unchanged. Control characters other than tab produce nothing.
QByteArray RtfEscaped(const QString& text) {
  QByteArray out;
  for (const QChar c : text) {
    const ushort u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u >= 0x20 && u < 0x80) {
      out += static_cast<char>(u);
    } else if (u >= 0x80) {
      // A signed 16-bit code and "?" for readers without Unicode.
      out += "\\u" + QByteArray::number(static_cast<short>(u)) + '?';
    }
  }
  return out;
}

}  // namespace

QByteArray LogRtf(const QList<TLogLine>& lines) {
  // Distinct colours in order of first use, so each colour gets one table entry however many lines
  // use it.
  QList<QRgb> colours;
  for (const TLogLine& line : lines) {
    if (!colours.contains(line.second.rgb())) colours << line.second.rgb();
  }
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\r\n";
  // The ";" right after colortbl is an empty entry 0 (the default colour), so the colour at list
  // index i is \cf(i+1). Lines in Navy, Red, Navy give \cf1, \cf2, \cf1.
  rtf += "{\\colortbl ;";
  for (const QRgb rgb : colours) {
    rtf += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) +
           "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
  }
  rtf += "}\r\n\\f0\\fs20\r\n";
  for (const TLogLine& line : lines) {
    rtf += "\\cf" + QByteArray::number(colours.indexOf(line.second.rgb()) + 1) + ' ' +
           RtfEscaped(line.first) + "\\par\r\n";
  }
  rtf += "}\r\n";
  return rtf;
}

QByteArray LogText(const QList<TLogLine>& lines) {
  QByteArray text;
  // Colours are dropped here; each line ends with LF only.
  for (const TLogLine& line : lines) text += line.first.toUtf8() + '\n';
  return text;
}

}  // namespace melvaro
