/*
 * Builds the screenshots' job windows on the virtual recorder and tears them down in a fixed
 * order. MakeScene wires a main window to the drive plug-in, a shared quick clock, job settings
 * without auto-eject, a hand-ticked progress timer and a frozen log time. HoldingScene does the
 * same over a transport of its own whose back end can hold a write. The scene's destructor
 * releases any held write, waits for running jobs, destroys the windows and restores each drive's
 * medium as Load recorded it.
 */
#include "job_scene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <string>

#include "burner/disc_burner.h"
#include "drive/aspi_library.h"
#include "holding_backend.h"
#include "jobs/burning_form.h"
#include "jobs/cd_writer_xp.h"
#include "jobs/profile_job_settings.h"
#include "quick_clock.h"

namespace melvaro::shots {

namespace {

// The drive plug-in is found in the build's binary folder.
constexpr const char* kPlugin = MELVARO_BIN_DIR "/libwnaspi32.so";

// The recorder's drive `drive` as the shots find it.
std::unique_ptr<vrec::TDriveStore> Drive(int drive) {
  // The recorder folder comes from MELVARO_VREC, and the store is refreshed before the caller
  // reads or changes its medium.
  auto store = std::make_unique<vrec::TDriveStore>(
      qEnvironmentVariable("MELVARO_VREC").toStdString(), drive);
  std::string error;
  store->Refresh(&error);
  return store;
}

TJobScene* MakeScene(std::vector<std::unique_ptr<QObject>>& keep, TTask task,
                     std::unique_ptr<TJobScene> scene) {
  scene->start = std::make_unique<TStartForm>();
  TMainWindowSetup setup;
  setup.libraryPath = kPlugin;
  setup.transport = scene->transport.get();
  // The static clock is shared by every scene for the life of the process, so its virtual time
  // keeps adding up across shots. It outlives every window that points to it.
  static test::TQuickClock clock;
  setup.clock = &clock;
  scene->window = std::make_unique<TForm1>(scene->start.get(), setup);
  // No eject after a job: the next shots find the drive closed.
  auto settings = std::make_unique<TProfileJobSettings>();
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  scene->jobs = CreateJobWindows(*scene->window, scene->start.get(), std::move(settings));
  TBurningForm* form = scene->jobs->burning.get();
  form->ExitProgram = nullptr;
  form->PowerOff = nullptr;
  // The log time is fixed at 14:02:07, so each run draws the same log lines.
  form->Now = [] { return QTime(14, 2, 7); };
  auto ticker = std::make_unique<TManualTicker>();
  // A raw pointer is kept before the form takes ownership of the ticker; it stays valid while the
  // form lives.
  scene->ticker = ticker.get();
  form->SetTicker(std::move(ticker));
  scene->window->PrepareTask(task, task == TTask::AudioCd
                                       ? QStringLiteral("Melvaro V2.7 - Burn Audio CD")
                                       : QStringLiteral("Melvaro V2.7 - Burn MP3 disc"));
  // The pointer is taken before ownership moves into `keep`, which keeps the scene alive for the
  // caller.
  TJobScene* raw = scene.get();
  keep.push_back(std::move(scene));
  return raw;
}

}  // namespace

TYesPrompter::TButton TYesPrompter::MessageBox(QWidget*, const QString&, const QString&,
                                               TButtons buttons, TIcon) {
  // Picks the first of Yes, Ok and Retry that the question offers, and falls back to Ok when none
  // is offered.
  for (TButton b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Retry}) {
    if (buttons.testFlag(b)) return b;
  }
  return QMessageBox::Ok;
}

// An empty name answers as a cancelled file dialog; the other dialogs below answer the same way.
QString TYesPrompter::OpenFileName(QWidget*, const QString&, const QString&, const QString&) {
  return {};
}

QStringList TYesPrompter::OpenFileNames(QWidget*, const QString&, const QString&, const QString&) {
  return {};
}

QString TYesPrompter::SaveFileName(QWidget*, const QString&, const QString&, const QString&) {
  return {};
}

QString TYesPrompter::FolderName(QWidget*, const QString&, const QString&) {
  return {};
}

std::optional<QString> TYesPrompter::InputText(QWidget*, const QString&, const QString&,
                                               const QString&) {
  return std::nullopt;
}

std::optional<QColor> TYesPrompter::Color(QWidget*, const QString&, const QColor&) {
  return std::nullopt;
}

// The process's prompter is swapped for this one here and put back at the end of the destructor.
TJobScene::TJobScene() : previous(SetPrompter(&prompter)) {}

TJobScene::~TJobScene() {
  // The held write thread is let go first, so the waits below can finish.
  if (held) release.set_value();
  if (holding) holding->Release();
  // A job still running ends before its windows go.
  if (window) {
    window->Burner().WaitForJob();
    window->Burner().WaitForErase();
    window->AudioWriter().WaitForWriting();
  }
  // Jobs go before the main window, the window before the start form, and the transport last,
  // after everything that uses it.
  jobs.reset();
  window.reset();
  start.reset();
  transport.reset();
  SetPrompter(previous);
  for (const auto& [drive, kind] : loaded) {
    const auto store = Drive(drive);
    std::string error;
    // A drive that held a disc gets a blank of the same kind; a drive that was empty has its
    // medium removed.
    if (kind) {
      store->InsertMedium(vrec::TMedium::Blank(*kind), "", &error);
    } else {
      store->RemoveMedium(&error);
    }
  }
}

void TJobScene::Load(int drive, vrec::TMediumKind kind) {
  const auto store = Drive(drive);
  std::optional<vrec::TMediumKind> before;
  // The earlier kind is recorded before the new blank replaces it; it stays empty when the drive
  // had no medium.
  if (store->Medium()) before = store->Medium()->kind;
  loaded.emplace_back(drive, before);
  std::string error;
  store->InsertMedium(vrec::TMedium::Blank(kind), "", &error);
}

TJobScene* Scene(std::vector<std::unique_ptr<QObject>>& keep, TTask task) {
  return MakeScene(keep, task, std::make_unique<TJobScene>());
}

TJobScene* HoldingScene(std::vector<std::unique_ptr<QObject>>& keep, TTask task) {
  auto scene = std::make_unique<TJobScene>();
  auto holding = std::make_unique<THoldingBackend>(std::make_unique<TAspiLibrary>(kPlugin));
  // A raw pointer is kept before the transport takes ownership of the holding back end.
  scene->holding = holding.get();
  scene->transport = std::make_unique<TTransport>();
  scene->transport->UseBackend(std::move(holding), kLibraryTransportName);
  return MakeScene(keep, task, std::move(scene));
}

void RunUntil(const std::function<bool()>& done) {
  test::RunEventsUntil(done);
}

}  // namespace melvaro::shots
