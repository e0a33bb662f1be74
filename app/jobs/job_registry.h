// TJobRegistry: the program's running jobs and the drives they hold.
//
// A job claims its drive before it sends the drive anything and releases it when it has
// ended. A second job on a held drive, or a second job on the engine's disc burner (which
// drives one drive at a time), is refused with a message that names the running job;
// between programs the drive's own lock does the same. Before the program quits while a
// job runs, the user is asked; stopping then cancels every job and waits for its end.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "jobs/job_kind.h"

class QWidget;

namespace melvaro {

class TJobRegistry {
 public:
  struct TRunning {
    TJobKind kind;
    QString drive;                 // empty for a job without a drive
    std::function<void()> cancel;  // asks the job to stop
    std::function<void()> wait;    // returns when the job has ended
  };

  // The drive an entry of a drive list names: its letter where it has one (the engine's
  // "adapter:target:lun,E: ..." and the Audio CD writer's "E:..." name the same drive
  // alike), else the whole entry.
  static QString DriveKey(const QString& entry);
  // "<job title> on <drive> is still running. Start this job when it has ended."
  static QString StillRunning(TJobKind kind, const QString& drive);
  // Why a job of `kind` on `drive` cannot start now; empty when it can.
  QString Refusal(TJobKind kind, const QString& drive) const;
  // Claims `drive` for a job of `kind`, or tells the user why not (false). A kind claims
  // once: claiming a kind that runs updates its drive.
  bool Claim(QWidget* parent, TJobKind kind, const QString& drive,
             std::function<void()> cancel = nullptr, std::function<void()> wait = nullptr);
  // Ends the claim of `kind` (nothing when it holds none).
  void Release(TJobKind kind);
  bool Holds(TJobKind kind) const;
  bool Empty() const { return running_.empty(); }
  const std::vector<TRunning>& Running() const { return running_; }
  // Before the program quits: true when no job runs, or when the user chose to stop them
  // (they are cancelled and waited for); false when the program must stay.
  bool ConfirmQuit(QWidget* parent);

 private:
  std::vector<TRunning> running_;
};

}  // namespace melvaro
