// TDebugLines: the engine's report lines of a job (every failed command with its sense
// text, the steps of a write), kept in order with the time each came. The engine reports
// from its job threads; the window reads on its own.
#pragma once

#include <QList>
#include <QString>
#include <QTime>
#include <mutex>
#include <string>

#include "jobs/job_log.h"

namespace melvaro {

class TDebugLines {
 public:
  void Add(const QTime& time, const std::string& message);
  void Clear();
  // "hh:mm:ss.zzz message", one entry per line.
  QStringList Texts() const;
  qsizetype Count() const;
  // The log's lines followed, when there are any, by a blank line, "Details:" and these.
  QList<TLogLine> AppendedTo(const QList<TLogLine>& log) const;

 private:
  mutable std::mutex lock_;
  QStringList lines_;
};

}  // namespace melvaro
