// The drive, disc and session views and the file information dialog, with real content:
// a CD-R of three sessions in the virtual recorder's drive 1 (burnt by the first run),
// MP3 files made by lame.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTreeWidget>
#include <chrono>
#include <cmath>
#include <thread>

#include "audiocd/wav_files.h"
#include "burner/disc_burner.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "quick_clock.h"
#include "shots.h"
#include "views/device_caps_form.h"
#include "views/disc_layout_form.h"
#include "views/file_info_form.h"
#include "views/sessions_form.h"
#include "views/tree_form.h"

namespace melvaro::shots {
namespace {

// Used both as the --drive number given to melvaro-vrec and as the index into DeviceList, so the
// two must name the same drive.
constexpr int kCdDrive = 1;

QString Home() {
  return qEnvironmentVariable("MELVARO_HOME", QDir::tempPath());
}

// A WAV file of a few seconds of a chord, and lame's MP3 of it with an ID3v1 tag.
QString AudioFolder() {
  // Everything is made only while the WAV is missing, and the MP3 only in that same pass, so later
  // runs reuse both files as they are.
  const QString folder = QDir(Home()).filePath(QStringLiteral("Views/Audio"));
  QDir().mkpath(folder);
  const QString wav = folder + QStringLiteral("/02 Paper Boats.wav");
  if (!QFileInfo::exists(wav)) {
    // Three seconds of a chord, as CD audio.
    const uint32_t rate = 44100, frames = rate * 3;
    std::vector<uint8_t> samples;
    samples.reserve(size_t{frames} * 4);
    for (uint32_t i = 0; i < frames; ++i) {
      const double t = double(i) / rate;
      // Three sines at 220, 277 and 330 Hz, each with amplitude 6000, peak at no more than 18000,
      // well inside int16.
      const auto s =
          static_cast<int16_t>(6000 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277 * t) +
                                       std::sin(2 * M_PI * 330 * t)));
      // The same sample goes to both channels, low byte first, as 16-bit PCM requires.
      for (int channel = 0; channel < 2; ++channel) {
        samples.push_back(static_cast<uint8_t>(s));
        samples.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
      }
    }
    test::WriteFile(wav.toStdString(), test::WaveBytes({}, samples));
    // QProcess::execute blocks until lame exits. The MP3 is encoded at 192 kbps with only an ID3v1
    // tag holding the title, artist, album, year, comment, track and genre. Its exit code is not
    // checked.
    QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"),
                                               QStringLiteral("-b"),
                                               QStringLiteral("192"),
                                               QStringLiteral("--id3v1-only"),
                                               QStringLiteral("--tt"),
                                               QStringLiteral("Night Train"),
                                               QStringLiteral("--ta"),
                                               QStringLiteral("Nora Vale"),
                                               QStringLiteral("--tl"),
                                               QStringLiteral("Harbour Lights"),
                                               QStringLiteral("--ty"),
                                               QStringLiteral("2024"),
                                               QStringLiteral("--tc"),
                                               QStringLiteral("recorded live"),
                                               QStringLiteral("--tn"),
                                               QStringLiteral("5"),
                                               QStringLiteral("--tg"),
                                               QStringLiteral("Jazz"),
                                               wav,
                                               folder + QStringLiteral("/05 Night Train.mp3")});
  }
  return folder;
}

// Folders of plausible MP3 files (sparse) for the three sessions and the layout.
QString SessionFolder(int session) {
  // The files are sparse: only lengths are set. sized makes each file's parent folders, including
  // nested ones such as Demos/Rough mixes.
  const QString folder = QDir(Home()).filePath(QStringLiteral("Views/Session%1").arg(session));
  auto sized = [&](const QString& name, qint64 size) {
    const QString path = folder + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.resize(size);
  };
  // An existing folder is taken as complete and reused without being checked.
  if (!QDir(folder).exists()) {
    // Session 1 and session 2 have their own sets; any other number gets the third set.
    if (session == 1) {
      sized(QStringLiteral("Live at the Harbour/01 Intro.mp3"), 2210004);
      sized(QStringLiteral("Live at the Harbour/02 Open Water.mp3"), 9922113);
      sized(QStringLiteral("Live at the Harbour/03 Lanterns.mp3"), 7811072);
      sized(QStringLiteral("Live at the Harbour/04 Salt and Silver.mp3"), 8102234);
      sized(QStringLiteral("cover.jpg"), 183422);
    } else if (session == 2) {
      sized(QStringLiteral("Demos/sketch 1.mp3"), 3100000);
      sized(QStringLiteral("Demos/sketch 2.mp3"), 4200000);
      sized(QStringLiteral("Demos/Rough mixes/paper boats (rough).mp3"), 5210000);
    } else {
      sized(QStringLiteral("Night Train.mp3"), 6215301);
      sized(QStringLiteral("The Long Way Home.mp3"), 7940112);
      sized(QStringLiteral("notes.txt"), 812);
    }
  }
  return folder;
}

// Clears the burner's compilation, then mirrors `folder` into it, with disc paths that use
// backslashes and the root as "\\".
void Compile(TDiscBurner& b, const QString& folder) {
  b.Compilation().ClearCompilation(600000, 20000);
  const QDir top(folder);
  // std::function is needed because the lambda calls itself through `add`.
  std::function<void(const QString&, const std::string&)> add = [&](const QString& dir,
                                                                    const std::string& disc) {
    b.Compilation().ForceDirectory(disc);
    for (const QFileInfo& e :
         QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
      const std::string name = e.fileName().toStdString();
      // The root "\\" becomes empty before joining, so a top folder is "\\Demos" and a nested one
      // "\\Demos\\Rough mixes".
      if (e.isDir())
        add(e.filePath(), (disc == "\\" ? "" : disc) + "\\" + name);
      else
        b.Compilation().InsertFile(disc, e.filePath().toStdString(), false);
    }
  };
  add(top.path(), "\\");
}

// The window and its engine on the virtual recorder, the CD drive current; the disc
// there gets its three sessions once.
TForm1* MainWindow(std::vector<std::unique_ptr<QObject>>& keep) {
  // Other shots burn on the CD drive too (an Audio CD): the views get a blank CD-R of
  // their own the first time.
  static const bool blank = [] {
    // Runs once per process through the static initialiser, loading a blank CD-R into kCdDrive
    // through the vrec tool. Its exit code is ignored.
    QProcess::execute(QStringLiteral(MELVARO_BIN_DIR "/melvaro-vrec"),
                      {QStringLiteral("load"), QStringLiteral("--drive"), QString::number(kCdDrive),
                       QStringLiteral("--medium"), QStringLiteral("cd-r")});
    return true;
  }();
  (void)blank;
  TForm1* form = NewMainWindow(keep);
  TDiscBurner& b = form->Burner();
  // Falls back to the burner's default drive when fewer than two drives are listed.
  if (b.DeviceList().size() > kCdDrive) b.SelectDevice(b.DeviceList()[kCdDrive]);
  // Burns only when the disc has no sessions, so later shots in the same process reuse the three
  // sessions written here.
  if (b.SessionCount() == 0) {
    // A second burner on the same transport does the writing. The static clock outlives it and
    // every call.
    static test::TQuickClock clock;
    TDiscBurner writer(b.Transport(), clock);
    writer.SelectDevice(b.DeviceName());
    for (int s = 1; s <= 3; ++s) {
      Compile(writer, SessionFolder(s));
      writer.Compilation().ImportSessionNumber = s > 1 ? 255 : 0;
      writer.Compilation().IdVolume = "HARBOUR";
      writer.LayoutImage(false);
      // A burn that fails to start skips the wait, and the loop goes on to the next session.
      if (writer.BurnCompilation()) writer.WaitForJob();
    }
  }
  return form;
}

// The raw pointer is taken before ownership moves into `keep`, which then keeps it alive until the
// picture.
template <typename T>
T* Keep(std::vector<std::unique_ptr<QObject>>& keep, std::unique_ptr<T> object) {
  T* raw = object.get();
  keep.push_back(std::move(object));
  return raw;
}

MELVARO_SHOT("views_device_caps", [](auto& keep) -> QWidget* {
  TForm1* form = MainWindow(keep);
  auto* dialog = Keep(keep, std::make_unique<TForm2>());
  dialog->Fill(form->Burner());
  dialog->show();
  return dialog;
});

MELVARO_SHOT("views_sessions", [](auto& keep) -> QWidget* {
  TForm1* form = MainWindow(keep);
  auto* window = Keep(keep, std::make_unique<TfrmSessions>(form->Burner()));
  window->Fill();
  window->show();
  return window;
});

MELVARO_SHOT("views_tree", [](auto& keep) -> QWidget* {
  TForm1* form = MainWindow(keep);
  TDiscBurner& b = form->Burner();
  // Reloads the compilation from the third session's contents, so the tree shows everything on the
  // disc.
  b.Compilation().ClearCompilation(65535, 8191);
  b.ImportSession(3, b.RootDir());
  auto* window = Keep(keep, std::make_unique<TfrmTree>(b));
  // The null check covers an empty tree. There is no break, so if several children match, the last
  // one is selected.
  QTreeWidgetItem* root = window->Tree()->topLevelItem(0);
  for (int i = 0; root && i < root->childCount(); ++i)
    if (root->child(i)->text(0) == QStringLiteral("Live at the Harbour"))
      window->Tree()->setCurrentItem(root->child(i));
  // Selects the second row of the file grid.
  window->Grid()->selectRow(1);
  window->show();
  return window;
});

MELVARO_SHOT("views_disc_layout", [](auto& keep) -> QWidget* {
  TForm1* form = MainWindow(keep);
  TDiscBurner& b = form->Burner();
  // The layout shows session 1's files plus the lame MP3 at the disc root. AudioFolder makes that
  // MP3 if it is missing.
  Compile(b, SessionFolder(1));
  b.Compilation().InsertFile(
      "\\", (AudioFolder() + QStringLiteral("/05 Night Train.mp3")).toStdString(), false);
  auto* window = Keep(keep, std::make_unique<TfrmDiscLayout>(b));
  window->Grid()->selectRow(0);
  window->show();
  return window;
});

MELVARO_SHOT("views_file_info_mp3", [](auto& keep) -> QWidget* {
  auto* dialog = Keep(keep, std::make_unique<TFileInfoForm>());
  // The MP3 gets an empty second argument; the WAV below is given "0:00:03", matching its three
  // seconds of audio.
  dialog->Load(AudioFolder() + QStringLiteral("/05 Night Train.mp3"), QString());
  dialog->show();
  return dialog;
});

MELVARO_SHOT("views_file_info_wav", [](auto& keep) -> QWidget* {
  auto* dialog = Keep(keep, std::make_unique<TFileInfoForm>());
  dialog->Load(AudioFolder() + QStringLiteral("/02 Paper Boats.wav"), QStringLiteral("0:00:03"));
  dialog->show();
  return dialog;
});

}  // namespace
}  // namespace melvaro::shots
