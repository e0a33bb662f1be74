/*
 * Runs lame to decode one MP3 into a WAVE file and turns its console output into progress and log
 * signals. Start resets the state, builds a quoted command line and launches it through the
 * redirector. Output chunks pass through ParseOutput, which joins lines split across chunks, to
 * ParseLine, which updates DecodePercent. Terminated decides success from the exit status and the
 * written file. Every path ends with exactly one Finished, including a failed start and a cancel.
 */
#include "jobs/mp3_decode_job.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include "jobs/job_log.h"
#include "platform/program_folder.h"

namespace melvaro {

TMp3Decode::TMp3Decode(TDispatcher* dispatcher, QObject* parent)
    : QObject(parent), redirector_(std::make_unique<TRedirector>(dispatcher)) {}

TMp3Decode::~TMp3Decode() = default;

QString TMp3Decode::EncoderProgram() {
  // A lame in the program's own folder takes precedence over one found on PATH.
  const QString own = QString::fromStdString(ProgramFolder()) + QStringLiteral("/lame");
  if (QFileInfo(own).isExecutable()) return own;
  return QStandardPaths::findExecutable(QStringLiteral("lame"));
}

void TMp3Decode::FailLater(const QString& line) {
  // Deferring by a zero-delay timer means Finished never fires inside Start, just as when it comes
  // from the encoder's end.
  QTimer::singleShot(0, this, [this, line] {
    Q_EMIT Line(line, log_colour::Red);
    Q_EMIT Finished(false);
  });
}

void TMp3Decode::Start(const QString& mp3, const QString& wav) {
  input_ = mp3;
  output_ = wav;
  cancelled_ = false;
  DecodePercent = 0;
  CarriedText.clear();
  const QString encoder = EncoderProgram();
  if (encoder.isEmpty() || !QFileInfo(encoder).isExecutable())
    return FailLater(QStringLiteral(" Decode ") + mp3 +
                     QStringLiteral(" failed: the encoder (lame) was not found."));
  TRedirector& r = *redirector_;
  r.SetInititalPriority(1);
  r.SetDefaultErrorMode(true);
  r.OnData = [this](TRedirector*, const char* b, int n) { ParseOutput(b, n); };
  // Standard error goes through the same parser as standard output, so progress lines are read
  // from either stream.
  r.OnErrorData = r.OnData;
  r.OnTerminated = [this](TRedirector*) { Terminated(); };
  r.KillOnDestroy = true;
  // The encoder's full path is one word, whatever blanks its folder has.
  const std::string line = QuoteArgument(QFileInfo(encoder).absoluteFilePath().toStdString()) +
                           " --decode " + QuoteArgument(mp3.toStdString()) + " " +
                           QuoteArgument(wav.toStdString());
  LastCommandLine = QString::fromStdString(line);
  QFile::remove(wav);
  try {
    r.SetCommandLine(line);
    r.Execute();
  } catch (const ERedirectorError& e) {
    // A command line the redirector rejects, or a launch that fails, reports the redirector's
    // message and still ends with Finished(false).
    FailLater(QLatin1Char(' ') + QString::fromStdString(e.what()));
  }
}

void TMp3Decode::Cancel() {
  if (!Active()) return;
  // Set before Terminate so that Terminated reports the end as Finished(false) without judging the
  // exit code or the file.
  cancelled_ = true;
  redirector_->Terminate(0);
}

void TMp3Decode::ParseOutput(const char* buffer, int size) {
  const QString text = QString::fromLocal8Bit(buffer, size);
  // Every line break (CR, LF, CR LF, LF CR) becomes CR LF.
  QString normal;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      const QChar other = c == QLatin1Char('\r') ? QLatin1Char('\n') : QLatin1Char('\r');
      if (i + 1 < text.size() && text[i + 1] == other) ++i;
      normal += QStringLiteral("\r\n");
    } else {
      normal += c;
    }
  }
  // A line split across chunks is rejoined. With "Frame# 1/10\r\nFra" then "me# 2/10\n", the first
  // call parses "Frame# 1/10" and keeps "Fra"; the second parses "Frame# 2/10".
  normal = CarriedText + normal;
  CarriedText.clear();
  const qsizetype last = normal.lastIndexOf(QStringLiteral("\r\n"));
  QString parsed;
  if (last < 0) {
    parsed = normal;
    CarriedText = normal;
  } else {
    parsed = normal.left(last);
    CarriedText = normal.mid(last + 2);
  }
  for (const QString& line : parsed.split(QStringLiteral("\r\n")))
    if (!line.trimmed().isEmpty()) ParseLine(line);
}

// lame's updates: "Frame#  N/M ..." or "Frame# [ N/ M] ...".
void TMp3Decode::ParseLine(const QString& line) {
  // The current frame is read from position 6 (just after "Frame#") up to '[' or '/'. In the
  // bracket form the total lies between the brackets; otherwise it is up to seven characters after
  // the slash. Any part that is not a number counts as 0.
  QString current, total;
  const qsizetype bracket = line.indexOf(QLatin1Char('['));
  if (bracket >= 0) {
    current = line.mid(6, bracket - 6).trimmed();
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    total = close > bracket ? line.mid(bracket + 1, close - bracket - 1).trimmed() : QString();
  } else {
    const qsizetype slash = line.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
      current = line.mid(6, slash - 6).trimmed();
      total = line.mid(slash + 1, 7).trimmed();
    }
  }
  bool ok = false;
  const qint64 c = current.toLongLong(&ok);
  const qint64 cur = ok ? c : 0;
  const qint64 t = total.toLongLong(&ok);
  const qint64 all = ok ? t : 0;
  // "Frame#  40/200" gives 20. A result outside 1 to 100 keeps the previous percentage, but
  // Progress is still emitted for every parsed line.
  if (all > 0) {
    const qint64 p = cur * 100 / all;
    if (p >= 1 && p <= 100) DecodePercent = static_cast<int>(p);
  }
  Q_EMIT Progress(DecodePercent);
}

void TMp3Decode::Terminated() {
  if (cancelled_) {
    Q_EMIT Finished(false);
    return;
  }
  const int status = redirector_->ExitCode();
  const QFileInfo wav(output_);
  // A failed encoder, or one that left no WAVE file, is a failed decode.
  const bool succeeded = status == 0 && wav.exists() && wav.size() > 44;
  if (succeeded) {
    Q_EMIT Line(QStringLiteral(" Decode ") + input_ + QStringLiteral(" successfully."),
                log_colour::Green);
  } else {
    Q_EMIT Line(
        QStringLiteral(" Decode ") + input_ +
            (status != 0 ? QStringLiteral(" failed: the encoder ended with status %1.").arg(status)
                         : QStringLiteral(" failed: the encoder wrote no WAV file.")),
        log_colour::Red);
  }
  Q_EMIT Finished(succeeded);
}

}  // namespace melvaro
