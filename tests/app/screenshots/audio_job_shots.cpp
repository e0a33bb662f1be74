// The job dialog of an Audio CD burnt on the virtual recorder's CD-R drive, during the
// burn and after it: three tones of a few seconds each (the scene: job_scene.h).
//
// The progress timer ticks once when the burn starts and once as each track closes;
// the picture during the burn is taken while the write thread is held in the middle of
// the second track.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPushButton>

#include "audiocd/wav_files.h"
#include "holding_backend.h"
#include "job_scene.h"
#include "jobs/burning_form.h"
#include "jobs/cd_writer_xp.h"
#include "shots.h"

namespace melvaro::shots {
namespace {

// The second track's sectors written when the burn is held: eight of its twelve seconds,
// more than the drive's 1 MB buffer holds, so that buffer shows full while the program's
// read-ahead of the track runs down.
constexpr int32_t kHoldAtSector = 600;

// Three tones of 5, 12 and 6 seconds as WAV files.
QStringList Tones() {
  const QString folder = QDir(qEnvironmentVariable("MELVARO_HOME", QDir::tempPath()))
                             .filePath(QStringLiteral("Tones"));
  QDir().mkpath(folder);
  QStringList files;
  const int seconds[] = {5, 12, 6};
  for (int i = 0; i < 3; ++i) {
    const QString path =
        folder + QStringLiteral("/0%1 Tone %2 Hz.wav").arg(i + 1).arg(440 + 110 * i);
    test::WriteFile(path.toStdString(),
                    test::WaveBytes({}, test::CdTones(44100 * seconds[i], 440 + 110 * i)));
    files << path;
  }
  return files;
}

// The Audio CD job on a blank CD-R in the second drive, set up and started at the
// slowest speed (the drive's buffer drains slowest there).
TBurningForm* StartBurn(TJobScene* scene) {
  TForm1& main = *scene->window;
  TBurningForm* form = scene->jobs->burning.get();
  scene->Load(1, vrec::TMediumKind::CdR);
  main.AddTracks(Tones());
  main.SelectDriveItem(1);
  main.BurnAction()->trigger();
  QComboBox* speeds = form->Ui().cbspeed;
  speeds->setCurrentIndex(speeds->count() - 1);
  TCDWriterXP& writer = main.AudioWriter();
  auto closing = writer.OnClosingTrack;
  writer.OnClosingTrack = [closing, scene](TCDWriterXP* sender, int16_t track) {
    closing(sender, track);
    scene->ticker->Tick();
  };
  form->Ui().btnStartBurn->click();
  scene->ticker->Tick();
  return form;
}

// Held at the WRITE (10) after the second track's status report past kHoldAtSector: the
// log so far, the progress of the whole disc and both buffers part-way.
MELVARO_SHOT("job_audio_cd_during", [](auto& keep) -> QWidget* {
  TJobScene* scene = HoldingScene(keep, TTask::AudioCd);
  THoldingBackend* holding = scene->holding;
  TCDWriterXP& writer = scene->window->AudioWriter();
  auto status = writer.OnTrackWriteStatus;
  writer.OnTrackWriteStatus = [status, holding](TCDWriterXP* sender, int16_t track, int32_t written,
                                                int16_t used) {
    status(sender, track, written, used);
    if (track == 2 && written >= kHoldAtSector) holding->HoldNextWrite();
  };
  TBurningForm* form = StartBurn(scene);
  RunUntil([holding] { return holding->Holding(); });
  if (!holding->Holding()) return nullptr;  // the burn never got there
  scene->ticker->Tick();
  return form;
});

MELVARO_SHOT("job_audio_cd_done", [](auto& keep) -> QWidget* {
  TJobScene* scene = Scene(keep, TTask::AudioCd);
  TBurningForm* form = StartBurn(scene);
  TCDWriterXP& writer = scene->window->AudioWriter();
  RunUntil([&writer] { return !writer.Writing(); });
  writer.WaitForWriting();
  return form;
});

}  // namespace
}  // namespace melvaro::shots
