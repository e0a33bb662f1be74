// The job dialog after an Audio CD burnt on the virtual recorder: three short tones.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "audiocd/wav_files.h"
#include "jobs/burning_form.h"
#include "jobs/cd_writer_xp.h"
#include "jobs/job_windows.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "shots.h"

namespace melvaro::shots {
namespace {

struct TKeptWindows : QObject {
  std::unique_ptr<TJobWindows> windows;
};

MELVARO_SHOT("job_audio_cd_done", [](auto& keep) -> QWidget* {
  const QString folder = QDir(qEnvironmentVariable("MELVARO_HOME", QDir::tempPath()))
                             .filePath(QStringLiteral("Tones"));
  QDir().mkpath(folder);
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    const QString path =
        folder + QStringLiteral("/0%1 Tone %2 Hz.wav").arg(i + 1).arg(440 + 110 * i);
    test::WriteFile(path.toStdString(),
                    test::WaveBytes({}, test::CdTones(44100 * 2, 440 + 110 * i)));
    files << path;
  }
  QProcess::execute(QStringLiteral(MELVARO_BIN_DIR "/melvaro-vrec"),
                    {QStringLiteral("load"), QStringLiteral("--drive"), QStringLiteral("1"),
                     QStringLiteral("--medium"), QStringLiteral("cd-r")});
  auto start = std::make_unique<TStartForm>();
  TMainWindowSetup setup;
  setup.libraryPath = MELVARO_BIN_DIR "/libwnaspi32.so";
  auto window = std::make_unique<TForm1>(start.get(), setup);
  TForm1* main = window.get();
  auto kept = std::make_unique<TKeptWindows>();
  kept->windows = CreateJobWindows(*main, start.get());
  TBurningForm* form = kept->windows->burning.get();
  keep.push_back(std::move(start));
  keep.push_back(std::move(window));
  keep.push_back(std::move(kept));
  main->PrepareTask(TTask::AudioCd, QStringLiteral("Melvaro V2.7 - Burn Audio CD"));
  main->AddTracks(files);
  main->DriveCombo()->setCurrentIndex(1);
  BurnCommand(*main, *form);
  form->Start();
  QElapsedTimer timer;
  timer.start();
  while (main->AudioWriter().Writing() && timer.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  main->AudioWriter().WaitForWriting();
  QCoreApplication::processEvents();
  return form;
});

}  // namespace
}  // namespace melvaro::shots
