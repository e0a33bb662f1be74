// The job dialog's pages before, during and after a real burn on the virtual recorder,
// and the erase dialog before and after an erase (the scene: job_scene.h).
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "burner/disc_burner.h"
#include "common/program_files.h"
#include "job_scene.h"
#include "jobs/burning_form.h"
#include "jobs/erase_form.h"
#include "platform/dispatcher.h"
#include "settings/skins.h"
#include "shots.h"

namespace melvaro::shots {
namespace {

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
  OpenJob(*scene->window, *scene->jobs->burning, TJobKind::BuildImage);
  scene->jobs->burning->Ui().edtISO->setText(QStringLiteral("/home/user/Music.iso"));
  return scene->jobs->burning.get();
});

MELVARO_SHOT("job_options_burn_iso", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Image);
  OpenJob(*scene->window, *scene->jobs->burning, TJobKind::BurnImage);
  scene->jobs->burning->Ui().edtSourceISO->setText(QStringLiteral("/home/user/Music.iso"));
  return scene->jobs->burning.get();
});

MELVARO_SHOT("job_options_audio_cd", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  OpenJob(*scene->window, *scene->jobs->burning, TJobKind::AudioCd);
  return scene->jobs->burning.get();
});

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

// A burn of two files to a DVD+R, finished.
QWidget* FinishedBurn(std::vector<std::unique_ptr<QObject>>& keep) {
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
}

MELVARO_SHOT("job_progress_after", [](auto& keep) { return FinishedBurn(keep); });

// The same under the dark skin: the log's colours as they read on its background.
class TSkinGuard final : public QObject {
 public:
  ~TSkinGuard() override { UnloadSkin(); }
};

MELVARO_SHOT("skin_nocturne_job", [](auto& keep) -> QWidget* {
  keep.push_back(std::make_unique<TSkinGuard>());
  InstallShippedSkins(ProgramFolderPath());
  LoadSkinFile(SkinFilePath(ProgramFolderPath(), QStringLiteral("nocturne")));
  return FinishedBurn(keep);
});

MELVARO_SHOT("erase_before", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  OpenErase(*scene->jobs->erase, scene->jobs->registry);
  return scene->jobs->erase.get();
});

// A full erase of a CD-RW in the second drive, finished.
MELVARO_SHOT("erase_after", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::Mp3Disc);
  TEraseForm* erase = scene->jobs->erase.get();
  scene->Load(1, vrec::TMediumKind::CdRw);
  OpenErase(*erase, scene->jobs->registry);
  erase->Ui().cmbDrive->setCurrentIndex(1);
  erase->Ui().cmbMethod->setCurrentIndex(1);
  erase->Ui().btnErase->click();
  RunUntil([&] { return erase->Ui().btnCancel->isEnabled(); });
  return erase;
});

}  // namespace
}  // namespace melvaro::shots
