/*
 * Collects the engine's report lines behind a mutex, so that job threads can add lines while the
 * window reads them. Each line is flattened to one line and stamped with its time. AppendedTo
 * takes a snapshot of the lines and places them under a heading after a given log.
 */
#include "jobs/debug_lines.h"

namespace melvaro {

void TDebugLines::Add(const QTime& time, const std::string& message) {
  QString text = QString::fromStdString(message);
  // A report spread over lines stays one entry.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "))
      .replace(QLatin1Char('\n'), QLatin1Char(' '));
  const std::lock_guard hold(lock_);
  lines_ << time.toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + text.trimmed();
}

void TDebugLines::Clear() {
  const std::lock_guard hold(lock_);
  lines_.clear();
}

QStringList TDebugLines::Texts() const {
  const std::lock_guard hold(lock_);
  // Returns a copy made under the lock, so that callers can iterate it while new lines are still
  // being added.
  return lines_;
}

qsizetype TDebugLines::Count() const {
  const std::lock_guard hold(lock_);
  return lines_.size();
}

QList<TLogLine> TDebugLines::AppendedTo(const QList<TLogLine>& log) const {
  // Takes one snapshot, so a line added during the build is either fully included or left out.
  const QStringList details = Texts();
  QList<TLogLine> all = log;
  // With no report lines, the log is returned unchanged, without the blank line or the heading.
  if (details.isEmpty()) return all;
  const QColor grey(96, 96, 96);
  all << TLogLine(QString(), QColor(Qt::white)) << TLogLine(QStringLiteral("Details:"), grey);
  for (const QString& line : details) all << TLogLine(line, grey);
  return all;
}

}  // namespace melvaro
