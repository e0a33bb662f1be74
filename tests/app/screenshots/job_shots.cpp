// The job dialog's pages before a job on the virtual recorder, and the erase dialog.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <memory>

#include "burner/disc_burner.h"
#include "drive_store.h"
#include "jobs/burning_form.h"
#include "jobs/erase_form.h"
#include "jobs/job_windows.h"
#include "jobs/profile_job_settings.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "platform/prompter.h"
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

struct TJobScene : QObject {
  std::unique_ptr<TStartForm> start;
  std::unique_ptr<TForm1> window;
  std::unique_ptr<TJobWindows> jobs;
  TYesPrompter prompter;
  TPrompter* previous = nullptr;
  TJobScene() : previous(SetPrompter(&prompter)) {}
  ~TJobScene() override {
    // A job still running ends before its windows go.
    if (window) {
      window->Burner().WaitForJob();
      window->Burner().WaitForErase();
    }
    jobs.reset();
    window.reset();
    start.reset();
    SetPrompter(previous);
  }
};

TJobScene* Scene(std::vector<std::unique_ptr<QObject>>& keep, TTask task) {
  auto scene = std::make_unique<TJobScene>();
  scene->start = std::make_unique<TStartForm>();
  TMainWindowSetup setup;
  setup.libraryPath = MELVARO_BIN_DIR "/libwnaspi32.so";
  scene->window = std::make_unique<TForm1>(scene->start.get(), setup);
  scene->jobs =
      CreateJobWindows(*scene->window, scene->start.get(), std::make_unique<TProfileJobSettings>());
  scene->jobs->burning->ExitProgram = nullptr;
  scene->jobs->burning->PowerOff = nullptr;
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

MELVARO_SHOT("erase_before", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  OpenErase(*scene->jobs->erase);
  return scene->jobs->erase.get();
});

}  // namespace
}  // namespace melvaro::shots
