/*
 * Tracks the running jobs as one entry per kind, each with its drive and its cancel and wait
 * callbacks. Claim asks Refusal whether a new job conflicts with a running one, and tells the user
 * when it does; otherwise it records the job. Release removes a kind's entry when its job ends.
 * ConfirmQuit stops every job before the program quits.
 */
#include "jobs/job_registry.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/prompter.h"

namespace melvaro {

namespace {

QString Describe(TJobKind kind, const QString& drive) {
  const QString title = QLatin1Char('"') + JobTitle(kind) + QLatin1Char('"');
  return drive.isEmpty() ? title : title + QStringLiteral(" on ") + drive;
}

}  // namespace

QString TJobRegistry::DriveKey(const QString& entry) {
  // Both forms reduce to the drive letter: "1:0:0,E: ..." and "E:\" both give "E". An entry
  // matching neither form is compared whole.
  static const QRegularExpression engine(QStringLiteral("^\\d+:\\d+:\\d+,([A-Z]):"));
  static const QRegularExpression writer(QStringLiteral("^([A-Z]):"));
  for (const QRegularExpression* form : {&engine, &writer})
    if (const auto match = form->match(entry); match.hasMatch()) return match.captured(1);
  return entry;
}

QString TJobRegistry::StillRunning(TJobKind kind, const QString& drive) {
  return Describe(kind, drive) +
         QStringLiteral(" is still running. Start this job when it has ended.");
}

QString TJobRegistry::Refusal(TJobKind kind, const QString& drive) const {
  for (const TRunning& job : running_) {
    // A job of the same kind never refuses, since Claim replaces that kind's own entry.
    if (job.kind == kind) continue;
    const bool sameDrive = !drive.isEmpty() && DriveKey(job.drive) == DriveKey(drive);
    // Any two kinds on the disc burner conflict whatever their drives. While Build .ISO runs, an
    // MP3 disc on E is refused, but an Audio CD on E beside an MP3 disc on F is allowed.
    const bool sameBurner = UsesDiscBurner(kind) && UsesDiscBurner(job.kind);
    if (sameDrive || sameBurner) return StillRunning(job.kind, job.drive);
  }
  return {};
}

bool TJobRegistry::Claim(QWidget* parent, TJobKind kind, const QString& drive,
                         std::function<void()> cancel, std::function<void()> wait) {
  if (const QString refusal = Refusal(kind, drive); !refusal.isEmpty()) {
    Prompter().MessageBox(parent, refusal, QStringLiteral("Information"), QMessageBox::Ok,
                          QMessageBox::Warning);
    return false;
  }
  // Dropping the kind's old entry first keeps at most one entry per kind.
  Release(kind);
  running_.push_back({kind, drive, std::move(cancel), std::move(wait)});
  return true;
}

void TJobRegistry::Release(TJobKind kind) {
  std::erase_if(running_, [kind](const TRunning& job) { return job.kind == kind; });
}

bool TJobRegistry::Holds(TJobKind kind) const {
  return std::any_of(running_.begin(), running_.end(),
                     [kind](const TRunning& job) { return job.kind == kind; });
}

bool TJobRegistry::ConfirmQuit(QWidget* parent) {
  if (running_.empty()) return true;
  const QString question =
      Describe(running_.front().kind, running_.front().drive) +
      QStringLiteral(
          " is still running. Stop it and quit? A disc being written may be left "
          "unfinished.");
  if (Prompter().MessageBox(parent, question, QStringLiteral("Query"),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Warning) != QMessageBox::Yes)
    return false;
  // The jobs end through their own end events, which release their claims.
  const std::vector<TRunning> jobs = running_;
  // Every job is asked to stop before any is waited for, so they wind down together rather than
  // one after another.
  for (const TRunning& job : jobs)
    if (job.cancel) job.cancel();
  for (const TRunning& job : jobs)
    if (job.wait) job.wait();
  return true;
}

}  // namespace melvaro
