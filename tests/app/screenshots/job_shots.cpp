// The job dialog's pages before, during and after a real burn on the virtual recorder,
// and the erase dialog before and after an erase.
//
// Each shot that writes puts a blank disc of its own in the drive and, when its windows
// go, a blank disc of the kind the drive held before, so the shots do not depend on
// their order or on an earlier run. The engine runs on a quick clock, the progress timer
// is ticked by hand and the log's clock stands still, so every run draws the same
// picture.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <future>
#include <memory>
#include <optional>

#include "burner/disc_burner.h"
#include "drive_store.h"
#include "jobs/burning_form.h"
#include "jobs/erase_form.h"
#include "jobs/job_windows.h"
#include "jobs/profile_job_settings.h"
#include "jobs/progress_ticker.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "platform/dispatcher.h"
#include "platform/prompter.h"
#include "quick_clock.h"
#include "shots.h"

namespace melvaro::shots {
namespace {

// Answers every question with its first button (Yes, Retry, OK) and cancels dialogs.
class TYesPrompter final : public TPrompter {
 public:
  TButton MessageBox(QWidget*, const QString&, const QString&, TButtons buttons, TIcon) override {
    for (TButton b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Retry}) {
      if (buttons.testFlag(b)) return b;
    }
    return QMessageBox::Ok;
  }
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> InputText(QWidget*, const QString&, const QString&,
                                   const QString&) override {
    return std::nullopt;
  }
  std::optional<QColor> Color(QWidget*, const QString&, const QColor&) override {
    return std::nullopt;
  }
};

// A progress timer that ticks only when the shot says so.
class TManualTicker final : public TProgressTicker {
 public:
  void Start() override { active_ = true; }
  void Stop() override { active_ = false; }
  bool Active() const override { return active_; }
  void Tick() {
    if (active_ && OnTick) OnTick();
  }

 private:
  bool active_ = false;
};

// The recorder's drive `drive` as the shots find it.
std::unique_ptr<vrec::TDriveStore> Drive(int drive) {
  auto store = std::make_unique<vrec::TDriveStore>(
      qEnvironmentVariable("MELVARO_VREC").toStdString(), drive);
  std::string error;
  store->Refresh(&error);
  return store;
}

struct TJobScene : QObject {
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
  TJobScene() : previous(SetPrompter(&prompter)) {}
  ~TJobScene() override {
    if (held) release.set_value();
    // A job still running ends before its windows go.
    if (window) {
      window->Burner().WaitForJob();
      window->Burner().WaitForErase();
    }
    jobs.reset();
    window.reset();
    start.reset();
    SetPrompter(previous);
    for (const auto& [drive, kind] : loaded) {
      const auto store = Drive(drive);
      std::string error;
      if (kind) {
        store->InsertMedium(vrec::TMedium::Blank(*kind), "", &error);
      } else {
        store->RemoveMedium(&error);
      }
    }
  }
  // A new blank disc in a drive.
  void Load(int drive, vrec::TMediumKind kind) {
    const auto store = Drive(drive);
    std::optional<vrec::TMediumKind> before;
    if (store->Medium()) before = store->Medium()->kind;
    loaded.emplace_back(drive, before);
    std::string error;
    store->InsertMedium(vrec::TMedium::Blank(kind), "", &error);
  }
};

TJobScene* Scene(std::vector<std::unique_ptr<QObject>>& keep, TTask task) {
  auto scene = std::make_unique<TJobScene>();
  scene->start = std::make_unique<TStartForm>();
  TMainWindowSetup setup;
  setup.libraryPath = MELVARO_BIN_DIR "/libwnaspi32.so";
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
  form->Now = [] { return QTime(14, 2, 7); };
  auto ticker = std::make_unique<TManualTicker>();
  scene->ticker = ticker.get();
  form->SetTicker(std::move(ticker));
  scene->window->PrepareTask(task, QStringLiteral("Melvaro V2.7 - Burn MP3 disc"));
  TJobScene* raw = scene.get();
  keep.push_back(std::move(scene));
  return raw;
}

QString Sample(const QString& name, qint64 size) {
  const QString folder =
      QDir(qEnvironmentVariable("MELVARO_HOME", QDir::tempPath())).filePath(QStringLiteral("Jobs"));
  QDir().mkpath(folder);
  QFile file(folder + QLatin1Char('/') + name);
  if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(static_cast<int>(size), 'm'));
  return file.fileName();
}

MELVARO_SHOT("job_options_burn_mp3", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  scene->window->AddDiscRows({Sample(QStringLiteral("01 Morning Light.mp3"), 300000)});
  scene->window->BurnAction()->trigger();
  return scene->jobs->burning.get();
});

MELVARO_SHOT("job_options_build_iso", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Image);
  OpenJob(*scene->window, *scene->jobs->burning, "BuildISO");
  scene->jobs->burning->Ui().edtISO->setText(QStringLiteral("/home/user/Music.iso"));
  return scene->jobs->burning.get();
});

MELVARO_SHOT("job_options_burn_iso", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Image);
  OpenJob(*scene->window, *scene->jobs->burning, "BurnISO");
  scene->jobs->burning->Ui().edtSourceISO->setText(QStringLiteral("/home/user/Music.iso"));
  return scene->jobs->burning.get();
});

MELVARO_SHOT("job_options_audio_cd", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  OpenJob(*scene->window, *scene->jobs->burning, "Burn CD");
  return scene->jobs->burning.get();
});

// Runs the event loop until `done` or 60 s have passed.
void RunUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
}

// A burn of a blank DVD+R held while it closes its track: the progress page of a running
// job, three seconds in, with its data sent.
MELVARO_SHOT("job_progress_during", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  TBurningForm* form = scene->jobs->burning.get();
  scene->Load(0, vrec::TMediumKind::DvdPlusR);
  scene->window->SelectDriveItem(0);
  scene->window->AddDiscRows({Sample(QStringLiteral("02 Paper Boats.mp3"), 4000000)});
  scene->window->BurnAction()->trigger();
  TDiscBurner& burner = scene->window->Burner();
  bool shown = false;
  scene->held = true;
  burner.OnFinalizingTrack = [scene, form, &burner, &shown](TDiscBurner*) {
    // On the write thread: the dialog shows the step, then the thread waits for the
    // picture to be taken.
    burner.Dispatcher->Invoke([scene, form, &shown] {
      for (int second = 0; second < 3; ++second) scene->ticker->Tick();
      form->FinalizingTrack();
      shown = true;
    });
    scene->release.get_future().wait();
  };
  form->Ui().btnStartBurn->click();
  RunUntil([&] { return shown; });
  return form;
});

MELVARO_SHOT("job_progress_after", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  TBurningForm* form = scene->jobs->burning.get();
  scene->Load(0, vrec::TMediumKind::DvdPlusR);
  scene->window->SelectDriveItem(0);
  scene->window->AddDiscRows({Sample(QStringLiteral("03 The Long Way Home.mp3"), 2000000),
                              Sample(QStringLiteral("04 Salt and Silver.mp3"), 1500000)});
  scene->window->BurnAction()->trigger();
  form->Ui().btnStartBurn->click();
  for (int second = 0; second < 2; ++second) scene->ticker->Tick();
  RunUntil([&] { return form->Ui().btnEject->isEnabled(); });
  return form;
});

MELVARO_SHOT("erase_before", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  OpenErase(*scene->jobs->erase);
  return scene->jobs->erase.get();
});

// A full erase of a CD-RW in the second drive, finished.
MELVARO_SHOT("erase_after", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  TEraseForm* erase = scene->jobs->erase.get();
  scene->Load(1, vrec::TMediumKind::CdRw);
  OpenErase(*erase);
  erase->Ui().cmbDrive->setCurrentIndex(1);
  erase->Ui().cmbMethod->setCurrentIndex(1);
  erase->Ui().btnErase->click();
  RunUntil([&] { return erase->Ui().btnCancel->isEnabled(); });
  return erase;
});

}  // namespace
}  // namespace melvaro::shots
