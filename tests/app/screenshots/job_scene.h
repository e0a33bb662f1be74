// The job windows of the screenshots on the virtual recorder: the main window with its
// job dialog and erase dialog, a prompter that says yes, a progress timer ticked by
// hand and a log clock that stands still, so every run draws the same picture.
//
// A scene that writes puts a blank disc of its own in the drive and, when its windows
// go, a blank disc of the kind the drive held before, so the shots do not depend on
// their order or on an earlier run.
#pragma once

#include <QObject>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "drive/transport.h"
#include "drive_store.h"
#include "job_timing.h"
#include "jobs/progress_ticker.h"
#include "main/job_windows.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "platform/prompter.h"

namespace melvaro::shots {

class THoldingBackend;

// Answers every question with its first button (Yes, Retry, OK) and cancels dialogs.
class TYesPrompter final : public TPrompter {
 public:
  TButton MessageBox(QWidget*, const QString&, const QString&, TButtons buttons, TIcon) override;
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override;
  QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override;
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override;
  QString FolderName(QWidget*, const QString&, const QString&) override;
  std::optional<QString> InputText(QWidget*, const QString&, const QString&,
                                   const QString&) override;
  std::optional<QColor> Color(QWidget*, const QString&, const QColor&) override;
};

using test::TManualTicker;

struct TJobScene : QObject {
  // A transport of the shot's own (see HoldingScene); none: the process's.
  std::unique_ptr<TTransport> transport;
  THoldingBackend* holding = nullptr;
  std::unique_ptr<TStartForm> start;
  std::unique_ptr<TForm1> window;
  std::unique_ptr<TJobWindows> jobs;
  TManualTicker* ticker = nullptr;
  TYesPrompter prompter;
  TPrompter* previous = nullptr;
  // A write thread held while the picture is taken; released before the windows go.
  std::promise<void> release;
  bool held = false;
  // Drives given a blank disc by the shot, with the kind each held before (none: empty).
  std::vector<std::pair<int, std::optional<vrec::TMediumKind>>> loaded;

  TJobScene();
  ~TJobScene() override;
  // A new blank disc in a drive.
  void Load(int drive, vrec::TMediumKind kind);
};

// The main window set up for `task` with its job windows, kept in `keep`.
TJobScene* Scene(std::vector<std::unique_ptr<QObject>>& keep, TTask task);
// The same on a transport of its own whose drive plug-in is reached through a holding
// back end (scene->holding), so that the shot can hold a burn at a WRITE (10).
TJobScene* HoldingScene(std::vector<std::unique_ptr<QObject>>& keep, TTask task);

// Runs the event loop until `done` or 60 s have passed.
void RunUntil(const std::function<bool()>& done);

}  // namespace melvaro::shots
