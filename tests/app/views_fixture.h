// The views on the virtual recorder: media loaded with the recorder's admin tool,
// sessions burnt through the engine of the main window, source files made in a
// temporary folder.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "burner/disc_burner.h"
#include "main_window_fixture.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "quick_clock.h"

namespace melvaro::test {

class ViewsTest : public MainWindowTest {
 protected:
  static constexpr int kDvdDrive = 0;  // the recorder's default drives
  static constexpr int kCdDrive = 1;

  void SetUp() override {
    MainWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(sources_.isValid());
  }

  // The window's engine, which the views read.
  TDiscBurner& Burner() { return Window().Burner(); }
  // The engine that burns the test discs: on the window's transport, with a fast clock.
  TDiscBurner& Writer() {
    if (!writer_) writer_ = std::make_unique<TDiscBurner>(*transport_, clock_);
    return *writer_;
  }

  // Runs the recorder's admin tool; its standard output.
  QString Vrec(const QStringList& arguments, int* exitCode = nullptr) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MELVARO_VREC"), VrecFolder());
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(MELVARO_BIN_DIR "/melvaro-vrec"), arguments);
    tool.waitForFinished(60000);
    if (exitCode) *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput());
  }
  // A new medium in a drive, which becomes the engine's current drive.
  void Load(int drive, const QString& medium) {
    int code = -1;
    Vrec({QStringLiteral("load"), QStringLiteral("--drive"), QString::number(drive),
          QStringLiteral("--medium"), medium},
         &code);
    ASSERT_EQ(code, 0) << "loading " << medium.toStdString();
    ASSERT_GT(Burner().DeviceList().size(), static_cast<size_t>(drive));
    Burner().SelectDevice(Burner().DeviceList().at(drive));
    Writer().SelectDevice(Writer().DeviceList().at(drive));
  }
  // The disc of a drive as an image file (the recorder's dump).
  QString Dump(int drive) {
    const QString image = sources_.filePath(QStringLiteral("disc%1.iso").arg(dumps_++));
    int code = -1;
    Vrec({QStringLiteral("dump"), QStringLiteral("--drive"), QString::number(drive),
          QStringLiteral("-o"), image},
         &code);
    EXPECT_EQ(code, 0);
    return image;
  }

  QString Source(const QString& relative) const { return sources_.filePath(relative); }
  // A file of `size` bytes under the sources; `pattern` fills it (else it stays sparse).
  void MakeFile(const QString& relative, qint64 size, bool pattern = true) {
    const QString path = sources_.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    if (pattern) {
      QByteArray data(size, Qt::Uninitialized);
      for (qint64 i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + relative.size());
      file.write(data);
    } else {
      file.resize(size);
    }
  }
  // The compilation: everything below the source folder `folder`, under the root.
  void Compile(const QString& folder, TDiscBurner* engine = nullptr) {
    TDiscBurner& b = engine ? *engine : Writer();
    b.Compilation().ClearCompilation(600000, 20000);
    const QDir top(sources_.filePath(folder));
    QDirIterator it(top.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QStringList files, dirs;
    while (it.hasNext()) {
      const QString path = it.next();
      (QFileInfo(path).isDir() ? dirs : files) << path;
    }
    dirs.sort();
    files.sort();
    auto discPath = [&](const QString& path) {
      return "\\" + top.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    };
    for (const QString& d : dirs) b.Compilation().ForceDirectory(discPath(d).toStdString());
    for (const QString& f : files) {
      const QString dir = discPath(QFileInfo(f).absolutePath());
      ASSERT_EQ(b.Compilation().InsertFile(dir == "\\." ? "\\" : dir.toStdString(), f.toStdString(),
                                           false),
                1)
          << f.toStdString();
    }
  }
  // Burns the compilation as it stands (the session left open for more), after the
  // last session's import when `appendToLast`; the job's error text, empty on success.
  std::string BurnCompilation(bool appendToLast, TDiscBurner* engine = nullptr) {
    TDiscBurner& b = engine ? *engine : Writer();
    std::string result = "no OnWriteDone";
    b.OnWriteDone = [&result](TDiscBurner*, const std::string& error) { result = error; };
    b.Compilation().ImportSessionNumber = appendToLast ? 255 : 0;
    b.LayoutImage(false);
    b.Compilation().ImportSessionNumber = 0;
    if (b.BurnCompilation()) b.WaitForJob();
    b.OnWriteDone = nullptr;
    return result;
  }
  std::string Burn(const QString& folder, bool appendToLast) {
    Compile(folder);
    if (HasFatalFailure()) return "not compiled";
    return BurnCompilation(appendToLast);
  }

  void TearDown() override {
    writer_.reset();
    MainWindowTest::TearDown();
  }

  TQuickClock clock_;
  std::unique_ptr<TDiscBurner> writer_;
  QTemporaryDir sources_;
  int dumps_ = 0;
};

}  // namespace melvaro::test
