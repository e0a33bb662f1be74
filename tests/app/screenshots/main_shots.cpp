// The main window in its two modes, with rows, on the virtual recorder.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "main/explorer_panel.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "shots.h"

namespace melvaro::shots {
namespace {

// A folder of sample files in the program folder: audio files whose headers give their
// lengths, and MP3 files and folders of plausible sizes (sparse files).
QString SampleFolder() {
  // The folder sits under MELVARO_HOME, or the system temp folder when that is unset, and every
  // file below is opened WriteOnly, so each call truncates and rewrites the whole set.
  const QString folder = QDir(qEnvironmentVariable("MELVARO_HOME", QDir::tempPath()))
                             .filePath(QStringLiteral("Music"));
  // mkpath also creates the missing parents, so these two calls make Music itself too.
  QDir().mkpath(folder + QStringLiteral("/Live at the Harbour"));
  QDir().mkpath(folder + QStringLiteral("/Demos"));
  // Writes a 44-byte PCM header and then only resizes the file, so the sample data is never
  // written and the track reads as silence of the given length.
  auto wav = [&](const QString& name, int seconds) {
    // Bytes per second: 44100 Hz times 2 channels times 2 bytes. For example, 252 seconds gives
    // 176400 × 252 = 44,452,800 bytes of data.
    const uint32_t rate = 176400, data = rate * static_cast<uint32_t>(seconds);
    QByteArray h("RIFF");
    // RIFF numbers are little-endian, so the low byte is appended first.
    auto le32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) h.append(static_cast<char>(v >> (8 * i)));
    };
    auto le16 = [&](uint16_t v) {
      h.append(static_cast<char>(v)).append(static_cast<char>(v >> 8));
    };
    // The RIFF size counts everything after its own 8 bytes: "WAVE" (4), the fmt chunk (8 + 16)
    // and the data chunk header (8), giving 36, plus the data.
    le32(36 + data);
    h.append("WAVEfmt ");
    // The fmt fields are chunk size 16, format 1 (PCM), 2 channels, 44100 Hz, the byte rate, block
    // align 4 and 16 bits. The built-in comma operator keeps them in this order.
    le32(16), le16(1), le16(2), le32(44100), le32(rate), le16(4), le16(16);
    h.append("data");
    le32(data);
    QFile file(folder + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(h);
      // Growing the file pads it with zero bytes after the header.
      file.resize(h.size() + data);
    }
  };
  // The file gets only a length and no content. If the open fails, that file is silently left out.
  auto sized = [&](const QString& name, qint64 size) {
    QFile file(folder + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly)) file.resize(size);
  };
  // Lengths are in seconds: 252 s shows as 4:12.
  wav(QStringLiteral("01 Morning Light.wav"), 252);
  wav(QStringLiteral("02 Paper Boats.wav"), 198);
  wav(QStringLiteral("03 The Long Way Home.wav"), 331);
  wav(QStringLiteral("04 Salt and Silver.wav"), 227);
  sized(QStringLiteral("05 Night Train.mp3"), 6215301);
  sized(QStringLiteral("06 Lanterns.mp3"), 4811072);
  sized(QStringLiteral("Live at the Harbour/01 Intro.mp3"), 2210004);
  sized(QStringLiteral("Live at the Harbour/02 Open Water.mp3"), 9922113);
  sized(QStringLiteral("Demos/sketch 1.mp3"), 3100000);
  sized(QStringLiteral("notes.txt"), 800);
  // The qint64 keeps the product out of int range: 19800 × 1048576 = 20,761,804,800 bytes, more
  // than a DVD holds.
  sized(QStringLiteral("Photos 2026.tar"), qint64{19800} * 1048576);  // sparse
  return folder;
}

MELVARO_SHOT("main_audio_cd", [](auto& keep) -> QWidget* {
  const QString music = SampleFolder();
  TForm1* form = NewMainWindow(keep);
  form->PrepareTask(TTask::AudioCd, QStringLiteral("Melvaro V2.7 - Burn Audio CD"));
  form->AddTracks({music + QStringLiteral("/01 Morning Light.wav"),
                   music + QStringLiteral("/02 Paper Boats.wav"),
                   music + QStringLiteral("/03 The Long Way Home.wav"),
                   music + QStringLiteral("/04 Salt and Silver.wav")});
  // Refreshed once all rows are in, so the bar shows their total.
  form->UpdateCapacityBar();
  // Called last, so the grab waits until the explorer has drawn the sample folder.
  WaitForFolder(form->Explorer(), music);
  return form;
});

MELVARO_SHOT("main_mp3_disc", [](auto& keep) -> QWidget* {
  const QString music = SampleFolder();
  TForm1* form = NewMainWindow(keep);
  form->PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro V2.7 - Burn MP3 disc"));
  form->AddDiscRows({music + QStringLiteral("/05 Night Train.mp3"),
                     music + QStringLiteral("/06 Lanterns.mp3"),
                     music + QStringLiteral("/Live at the Harbour")});
  form->UpdateCapacityBar();
  WaitForFolder(form->Explorer(), music);
  return form;
});

// A list larger than a DVD: the size ruler shows the Blu-ray scale.
MELVARO_SHOT("main_bluray_list", [](auto& keep) -> QWidget* {
  const QString music = SampleFolder();
  TForm1* form = NewMainWindow(keep);
  form->PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro V2.7 - Burn MP3 disc"));
  form->AddDiscRows(
      {music + QStringLiteral("/Photos 2026.tar"), music + QStringLiteral("/Live at the Harbour")});
  form->UpdateCapacityBar();
  WaitForFolder(form->Explorer(), music);
  return form;
});

MELVARO_SHOT("main_image", [](auto& keep) -> QWidget* {
  const QString music = SampleFolder();
  TForm1* form = NewMainWindow(keep);
  form->PrepareTask(TTask::Image, QStringLiteral("Melvaro V2.7 - Build / Burn .ISO"));
  form->AddDiscRows({music + QStringLiteral("/Demos"), music + QStringLiteral("/notes.txt")});
  form->UpdateCapacityBar();
  WaitForFolder(form->Explorer(), music);
  return form;
});

}  // namespace

// The start screen is made first because the window's constructor takes a pointer to it.
TForm1* NewMainWindow(std::vector<std::unique_ptr<QObject>>& keep) {
  auto start = std::make_unique<TStartForm>();
  TMainWindowSetup setup;
  // MELVARO_BIN_DIR is joined to the literal at compile time.
  setup.libraryPath = MELVARO_BIN_DIR "/libwnaspi32.so";
  auto window = std::make_unique<TForm1>(start.get(), setup);
  TForm1* form = window.get();
  // The window goes first: it points at the start screen to its end.
  keep.push_back(std::move(window));
  keep.push_back(std::move(start));
  return form;
}

// Waits for FolderReady, with a 5-second cap, then lets pending events run for 200 ms more.
void WaitForFolder(TExplorerPanel* explorer, const QString& folder) {
  QEventLoop loop;
  QObject::connect(explorer, &TExplorerPanel::FolderReady, &loop, &QEventLoop::quit);
  // The timeout ends the wait even if FolderReady never comes, so a shot cannot hang here.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  explorer->SetFolder(folder);
  // If SetFolder finished the load at once, its signal has already fired, and exec would sit until
  // the timeout; so the loop runs only while loading is still pending.
  if (!explorer->FolderLoaded()) loop.exec();
  QEventLoop settle;
  // A short fixed pause so that queued repaints are handled before the picture is taken.
  QTimer::singleShot(200, &settle, &QEventLoop::quit);
  settle.exec();
}
}  // namespace melvaro::shots
