// The engine jobs through the real dialogs on the virtual recorder: Burn MP3 to a CD-R
// and a DVD+R, Build .ISO, Burn .ISO, a list too large for the disc, a closed disc, a
// drive without a disc, Abort, the chosen speed, and the after-job actions. Discs and
// images are read back with xorriso.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <future>
#include <limits>

#include "job_fixture.h"
#include "jobs/speed_list.h"
#include "main/burning_list.h"
#include "stall_gauge.h"

namespace melvaro {
namespace {

using test::JobTest;

// Distinct bytes for each file, so that a file swapped or shifted on the disc shows.
QByteArray Content(int seed, int bytes) {
  QByteArray data(bytes, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (int i = 0; i < bytes; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    data[i] = static_cast<char>(x);
  }
  return data;
}

class JobBurnTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(sources.isValid());
    files = {{QStringLiteral("one.mp3"), Content(1, 300000)},
             {QStringLiteral("two.mp3"), Content(2, 5000)},
             {QStringLiteral("Long name with blanks.mp3"), Content(3, 70001)}};
    for (const auto& [name, bytes] : files) {
      QFile file(sources.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
  }

  // The MP3 disc task on drive `drive`, with the files in its list.
  void Mp3Task(int drive) {
    Window().PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro - Burn MP3 disc"));
    Window().SelectDriveItem(drive);
    QStringList paths;
    for (const auto& file : files) paths << sources.filePath(file.first);
    Window().AddDiscRows(paths);
  }
  bool JobEnded() {
    return Form().Ui().gpbProgress->isVisibleTo(&Form()) && Form().Ui().btnEject->isEnabled();
  }
  // Burn, Start, and the event loop until the job has ended.
  void BurnThroughTheDialog() {
    Window().BurnAction()->trigger();
    ASSERT_TRUE(Form().isVisible());
    ASSERT_EQ(Form().windowTitle(), QStringLiteral("Burn a MP3 disc"));
    EXPECT_FALSE(Window().isVisible());
    Form().Ui().btnStartBurn->click();
    ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
  }
  // The disc's user data as an image file.
  QString Dump(int drive) {
    const QString image = sources.filePath(QStringLiteral("disc.iso"));
    QProcess vrec;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MELVARO_VREC"), VrecFolder());
    vrec.setProcessEnvironment(env);
    vrec.start(QStringLiteral(MELVARO_BIN_DIR "/melvaro-vrec"),
               {QStringLiteral("dump"), QStringLiteral("--drive"), QString::number(drive),
                QStringLiteral("-o"), image});
    EXPECT_TRUE(vrec.waitForFinished(60000));
    EXPECT_EQ(vrec.exitCode(), 0) << vrec.readAllStandardError().toStdString();
    return image;
  }
  // Every listed file read back from the image by xorriso, byte for byte.
  void ExpectFilesIn(const QString& image) {
    const QString out = sources.filePath(QStringLiteral("out"));
    QProcess xorriso;
    xorriso.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-abort_on"), QStringLiteral("FAILURE"), QStringLiteral("-indev"),
                   QStringLiteral("stdio:") + image, QStringLiteral("-osirrox"),
                   QStringLiteral("on"), QStringLiteral("-extract"), QStringLiteral("/"), out});
    ASSERT_TRUE(xorriso.waitForFinished(60000));
    ASSERT_EQ(xorriso.exitCode(), 0) << xorriso.readAllStandardError().toStdString();
    for (const auto& [name, bytes] : files) {
      QFile file(QDir(out).filePath(name));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
      EXPECT_TRUE(file.readAll() == bytes) << name.toStdString();
    }
  }

  // The files of the disc's last session as an independent reader finds them there,
  // extracted into `folder`: the names, sorted.
  QStringList LastSessionFiles(int drive, const QString& folder) {
    vrec::TDriveStore store(VrecFolder().toStdString(), drive);
    std::string error;
    EXPECT_TRUE(store.Refresh(&error)) << error;
    const vrec::TMedium disc = *store.Medium();
    if (disc.sessions.empty() || disc.sessions.back().tracks.empty()) return {};
    const QString image = Dump(drive);
    QProcess xorriso;
    xorriso.start(
        QStringLiteral("xorriso"),
        {QStringLiteral("-abort_on"), QStringLiteral("FAILURE"), QStringLiteral("-load"),
         QStringLiteral("sbsector"), QString::number(disc.sessions.back().tracks.front().start),
         QStringLiteral("-indev"), QStringLiteral("stdio:") + image, QStringLiteral("-osirrox"),
         QStringLiteral("on"), QStringLiteral("-extract"), QStringLiteral("/"), folder});
    EXPECT_TRUE(xorriso.waitForFinished(60000));
    EXPECT_EQ(xorriso.exitCode(), 0) << xorriso.readAllStandardError().toStdString();
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
  }

  // The medium of a drive as the recorder keeps it (its whole state, as text).
  std::string StoredMedium(int drive) {
    vrec::TDriveStore store(VrecFolder().toStdString(), drive);
    std::string error;
    EXPECT_TRUE(store.Refresh(&error)) << error;
    return store.Medium() ? store.Medium()->Serialize() : std::string();
  }

  bool TrayOpen(int drive) {
    vrec::TDriveStore store(VrecFolder().toStdString(), drive);
    std::string error;
    EXPECT_TRUE(store.Refresh(&error)) << error;
    return store.TrayOpen();
  }
  // Calls `onWriteStart` on the main thread when the write thread reports the start of the write
  // process, with the speed the drive took as that report gives it (kB/s); the write thread waits
  // until it has run.
  void AtWriteStart(std::function<void(int speed)> onWriteStart) {
    Burner().OnDebugMessage = [this, onWriteStart](TSCSIDevice*, const std::string& m, uint8_t) {
      if (m.find("STARTING WRITE PROCESS") == std::string::npos) return;
      // "... AT 16X (2,822 KB/s)": the digits in the brackets.
      const size_t open = m.rfind('(');
      QString digits;
      for (size_t i = open == std::string::npos ? m.size() : open; i < m.size(); ++i) {
        if (m[i] >= '0' && m[i] <= '9') digits += QLatin1Char(m[i]);
      }
      const int speed = digits.toInt();
      std::promise<void> ran;
      std::future<void> done = ran.get_future();
      QMetaObject::invokeMethod(
          &Form(),
          [onWriteStart, speed, &ran] {
            onWriteStart(speed);
            ran.set_value();
          },
          Qt::QueuedConnection);
      done.wait();
    };
  }

  // Sets the faults of a drive (vrec's fault list, "" for none).
  void SetFaults(int drive, const char* list) {
    vrec::TDriveStore store(VrecFolder().toStdString(), drive);
    std::string error;
    ASSERT_TRUE(store.Refresh(&error)) << error;
    store.Faults() = vrec::TFaults();
    if (*list) {
      ASSERT_TRUE(store.Faults().ApplyAll(list, &error)) << error;
    }
    ASSERT_TRUE(store.SaveFaults(&error)) << error;
  }

  QTemporaryDir sources;
  std::vector<std::pair<QString, QByteArray>> files;
};

struct TBurnCase {
  vrec::TMediumKind medium;
  int drive;
};

class BurnMp3 : public JobBurnTest, public testing::WithParamInterface<TBurnCase> {};

TEST_P(BurnMp3, WritesEveryFileAndEndsTheJob) {
  Load(GetParam().medium, GetParam().drive);
  Mp3Task(GetParam().drive);
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  BurnThroughTheDialog();
  const auto& ui = Form().Ui();
  const QStringList log = LogTexts();
  ASSERT_GE(log.size(), 10);
  // The header, then the job's lines in order, then the empty closing line.
  EXPECT_EQ(log[0], QStringLiteral(">>> Melvaro - Burn MP3 disc"));
  EXPECT_EQ(log[4], QStringLiteral(">>> 14:02:07 Initialize ASPI successfully."));
  EXPECT_EQ(log[5], QStringLiteral(">>> 14:02:07 Drive is ready."));
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Add files / dirs to CD(DVD) done.")));
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Finalizing track...Please wait.")));
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")));
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Start burning.")));
  EXPECT_EQ(log.last(), QString());
  EXPECT_EQ(Form().LogLines().last().second, log_colour::White);
  EXPECT_EQ(ui.gpbProgress->title(), QStringLiteral("Progress and Log - Burning MP3 Disc"));
  EXPECT_FALSE(ticker->Active());
  EXPECT_TRUE(Window().isEnabled());
  EXPECT_TRUE(ui.btnAbort->isHidden());
  EXPECT_TRUE(ui.btnSaveISO->isEnabled());
  EXPECT_TRUE(ui.btnCloseTrack->isEnabled());
  EXPECT_EQ(ui.btnEject->text(), QStringLiteral("Eject && Done"));
  EXPECT_EQ(ui.pcd->value(), ui.pcd->maximum());
  EXPECT_EQ(ui.labProgress->text(), QStringLiteral("100%"));
  EXPECT_EQ(settings->sounds, std::vector<TCompletionSound>{TCompletionSound::BurningDone});
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(powerOffs, 0);
  ExpectFilesIn(Dump(GetParam().drive));
  // Done and Eject closes the dialog and brings the main window back.
  ui.btnEject->click();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_TRUE(Window().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Media, BurnMp3,
                         testing::Values(TBurnCase{vrec::TMediumKind::CdR, 1},
                                         TBurnCase{vrec::TMediumKind::DvdPlusR, 0}),
                         [](const auto& info) {
                           return info.param.medium == vrec::TMediumKind::CdR ? "CdR" : "DvdPlusR";
                         });

// A burn asked to keep the earlier session's files stops before anything is written when
// that session cannot be imported (here a session that holds no ISO 9660 volume): the log
// says why in red and the disc keeps what it holds.
TEST_F(JobBurnTest, AnImportThatFailsStopsTheBurnBeforeAnyWrite) {
  Load(vrec::TMediumKind::DvdPlusR, 0);
  {
    QFile junk(sources.filePath(QStringLiteral("junk.img")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(600 * 2048, 'x'));
  }
  // Burnt by another program.
  QProcess cli;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MELVARO_VREC"), VrecFolder());
  cli.setProcessEnvironment(env);
  cli.start(QStringLiteral(MELVARO_BIN_DIR "/melvaro-cli"),
            {QStringLiteral("--library"), QStringLiteral(MELVARO_BIN_DIR "/libwnaspi32.so"),
             QStringLiteral("--drive"), QStringLiteral("0"), QStringLiteral("burn-iso"),
             QStringLiteral("--force"), sources.filePath(QStringLiteral("junk.img"))});
  ASSERT_TRUE(cli.waitForFinished(60000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  const std::string before = StoredMedium(0);
  Mp3Task(0);
  settings->SetSessionToImport(255);
  Window().BurnAction()->trigger();
  Form().Ui().btnStartBurn->click();
  ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
  const auto lines = Form().LogLines();
  const auto refusal = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.first.contains(QStringLiteral("ERROR IMPORTING SESSION 1 (ISO IMAGE NOT FOUND)"));
  });
  ASSERT_NE(refusal, lines.end()) << LogTexts().join('\n').toStdString();
  EXPECT_EQ(refusal->second, log_colour::Red);
  EXPECT_EQ(StoredMedium(0), before) << "nothing was written";
}

TEST_F(JobBurnTest, AutorunFilesGoOnTheDiscAndLeaveTheTempFolder) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  Mp3Task(kCdDrive);
  QImage bitmap(40, 40, QImage::Format_RGB32);
  bitmap.fill(QColor(0, 128, 0));
  const QString picture = sources.filePath(QStringLiteral("picture.bmp"));
  ASSERT_TRUE(bitmap.save(picture, "BMP"));
  files.push_back({QStringLiteral("setup.exe"), Content(4, 4096)});
  {
    QFile program(sources.filePath(QStringLiteral("setup.exe")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(files.back().second);
  }
  Window().BurnAction()->trigger();
  const auto& ui = Form().Ui();
  ui.chkAutoRun->setChecked(true);
  ui.edtAutoRun->setText(sources.filePath(QStringLiteral("setup.exe")));
  ui.rdbCustom->setChecked(true);
  ui.edtIcon->setText(picture);
  ui.btnStartBurn->click();
  ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
  files.push_back({QStringLiteral("autorun.inf"),
                   QByteArray("[AutoRun]\r\nOPEN=setup.exe\r\nICON=icon.ico\r\n")});
  ExpectFilesIn(Dump(kCdDrive));
  QFile icon(sources.filePath(QStringLiteral("out/icon.ico")));
  ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
  const QImage read = QImage::fromData(icon.readAll(), "ICO");
  EXPECT_EQ(read.size(), QSize(32, 32));
  EXPECT_FALSE(QFile::exists(Form().TempFolder() + QStringLiteral("/autorun.inf")));
  EXPECT_FALSE(QFile::exists(Form().TempFolder() + QStringLiteral("/icon.ico")));
}

TEST_F(JobBurnTest, ExitAndPowerOffAreRequestedAfterTheJob) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  Mp3Task(kCdDrive);
  settings->SetValue(TJobSetting::ExitProgram, true);
  settings->SetValue(TJobSetting::CloseComputer, true);
  BurnThroughTheDialog();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(powerOffs, 1);
}

TEST_F(JobBurnTest, BuildIsoWritesAnImageXorrisoReads) {
  Window().PrepareTask(TTask::Image, QStringLiteral("Melvaro - Build / Burn .ISO"));
  QStringList paths;
  for (const auto& file : files) paths << sources.filePath(file.first);
  Window().AddDiscRows(paths);
  Window().findChild<QAction*>(QStringLiteral("actBuildIso"))->trigger();
  ASSERT_EQ(Form().windowTitle(), QStringLiteral("Build .ISO"));
  const auto& ui = Form().Ui();
  // Without a file name nothing starts.
  ui.btnStartBurn->click();
  EXPECT_EQ(prompter.Messages().value(0),
            QStringLiteral("Please enter path and name of the destination .ISO file."));
  EXPECT_TRUE(ui.gpbOption->isVisible());
  const QString image = sources.filePath(QStringLiteral("built.iso"));
  ui.edtISO->setText(image);
  ui.btnStartBurn->click();
  ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
  const QStringList log = LogTexts();
  EXPECT_EQ(log.value(4), QStringLiteral(">>> 14:02:07 Initialize ASPI Successfully."));
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Start building .ISO file")));
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")));
  // No close-disc line for an image.
  for (const QString& line : log) EXPECT_FALSE(line.contains(QStringLiteral("Disc Closed")));
  EXPECT_EQ(ui.btnEject->text(), QStringLiteral("Done"));
  EXPECT_EQ(settings->sounds, std::vector<TCompletionSound>{TCompletionSound::BuildIsoDone});
  EXPECT_TRUE(ui.lSize->text().endsWith(QStringLiteral(" MB")));
  ExpectFilesIn(image);
}

// A file that holds no volume is named before anything is written: No leaves the disc
// blank and the set-up page ready; Yes burns it, its last part block completed with
// zeros, and Finished never passes the total.
TEST_F(JobBurnTest, BurnIsoAsksBeforeBurningAFileThatIsNoImage) {
  const QString wave = sources.filePath(QStringLiteral("notiso.iso"));
  {
    QFile file(wave);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Content(7, 603 * 2048 + 1000));
  }
  Load(vrec::TMediumKind::CdR, kCdDrive);
  const std::string blank = StoredMedium(kCdDrive);
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  Window().PrepareTask(TTask::Image, QStringLiteral("Melvaro - Build / Burn .ISO"));
  Window().findChild<QAction*>(QStringLiteral("actBurnIso"))->trigger();
  const auto& ui = Form().Ui();
  ui.edtSourceISO->setText(wave);
  ui.cmbDriveISO->setCurrentIndex(kCdDrive);
  prompter.Answer(QMessageBox::No);
  ui.btnStartBurn->click();
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_EQ(prompter.prompts[0].caption, QStringLiteral("Query"));
  EXPECT_EQ(prompter.prompts[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(prompter.prompts[0].text.contains(
      QStringLiteral("holds neither an ISO 9660 nor a UDF volume")));
  EXPECT_TRUE(ui.gpbBurnISO->isVisible());
  EXPECT_TRUE(ui.btnStartBurn->isEnabled());
  EXPECT_TRUE(windows->registry.Empty());
  EXPECT_EQ(StoredMedium(kCdDrive), blank);

  prompter.Answer(QMessageBox::Yes);
  ui.btnStartBurn->click();
  ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")))
      << log.join('\n').toStdString();
  EXPECT_FALSE(log.join('\n').contains(QStringLiteral("SHORTER")));
  EXPECT_EQ(ui.labFinished->text(), ui.lSize->text());
  EXPECT_EQ(ui.pcd->maximum(), 604);
  // The disc holds the file, then zeros to the end of its last block.
  QFile dump(Dump(kCdDrive));
  ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
  const QByteArray disc = dump.read(604 * 2048);
  QByteArray expected = Content(7, 603 * 2048 + 1000);
  expected.append(QByteArray(2048 - 1000, '\0'));
  EXPECT_TRUE(disc == expected);
}

TEST_F(JobBurnTest, BurnIsoWritesTheImageFromBlockZero) {
  // An image made by another program.
  const QString tree = sources.filePath(QStringLiteral("tree"));
  QDir().mkpath(tree);
  for (const auto& [name, bytes] : files) {
    QFile file(QDir(tree).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  const QString image = sources.filePath(QStringLiteral("source.iso"));
  QProcess make;
  make.start(QStringLiteral("xorriso"),
             {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"),
              QStringLiteral("-J"), QStringLiteral("-o"), image, tree});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0);
  Load(vrec::TMediumKind::DvdPlusR, kDvdDrive);
  Window().PrepareTask(TTask::Image, QStringLiteral("Melvaro - Build / Burn .ISO"));
  Window().findChild<QAction*>(QStringLiteral("actBurnIso"))->trigger();
  ASSERT_EQ(Form().windowTitle(), QStringLiteral("Burn .ISO to CD"));
  const auto& ui = Form().Ui();
  ui.btnStartBurn->click();
  EXPECT_EQ(prompter.Messages().value(0),
            QStringLiteral("The source .ISO file you enter does not exist."));
  prompter.Answer(image);
  ui.btnSourceISO->click();
  EXPECT_EQ(ui.edtSourceISO->text(), image);
  ui.cmbDriveISO->setCurrentIndex(kDvdDrive);
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  ui.btnStartBurn->click();
  ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")))
      << LogTexts().join('\n').toStdString();
  EXPECT_TRUE(settings->sounds.empty());
  QFile source(image);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray expected = source.readAll();
  QFile disc(Dump(kDvdDrive));
  ASSERT_TRUE(disc.open(QIODevice::ReadOnly));
  EXPECT_TRUE(disc.read(expected.size()) == expected);
}

TEST_F(JobBurnTest, AListTooLargeForTheDiscStopsBeforeAnyWrite) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  Mp3Task(kCdDrive);
  // The list's size in whole MiB passes the check, but each of many one-byte files takes
  // a block of its own on the disc: a sparse file of all free blocks but 400, and a folder
  // of 600 one-byte files.
  const uint32_t free = Burner().FreeBlocks();
  ASSERT_GT(free, 1000u);
  Window().RemoveAll();
  const QString big = sources.filePath(QStringLiteral("big.mp3"));
  QFile file(big);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(int64_t{free - 400} * 2048));
  file.close();
  const QString many = sources.filePath(QStringLiteral("many"));
  QDir().mkpath(many);
  for (int i = 0; i < 600; ++i) {
    QFile tiny(many + QStringLiteral("/%1.mp3").arg(i));
    ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
    tiny.write("x", 1);
  }
  Window().AddDiscRows({big, many});
  BurnThroughTheDialog();
  EXPECT_TRUE(prompter.Messages().contains(
      QStringLiteral("The space of the disc in not enough, please insert another disc.")));
  EXPECT_EQ(Form().Ui().btnEject->text(), QStringLiteral("Discard"));
  EXPECT_FALSE(ticker->Active());
  EXPECT_TRUE(Window().isEnabled());
  // Nothing was written: the disc is still blank.
  EXPECT_EQ(Burner().DiscStatus(), 0);
  EXPECT_TRUE(settings->sounds.empty());
}

// A closed disc has no free block: the job stops with the space message before anything
// reaches the disc, even for a list too small to count in the Burn command's whole MiB.
struct TClosedDiscCase {
  const char* name;
  vrec::TMediumKind medium;
  int drive;
};

class ClosedDisc : public JobBurnTest, public testing::WithParamInterface<TClosedDiscCase> {};

TEST_P(ClosedDisc, StopsTheJobBeforeAnyWrite) {
  const TClosedDiscCase& c = GetParam();
  {
    vrec::TDriveStore store(VrecFolder().toStdString(), c.drive);
    std::string error;
    store.Refresh(&error);
    vrec::TMedium medium = vrec::TMedium::Blank(c.medium);
    vrec::TTrack track;
    track.recorded = 300;
    track.closed = true;
    vrec::TSession session;
    session.tracks.push_back(track);
    session.closed = true;
    medium.sessions.push_back(session);
    medium.complete = true;
    ASSERT_TRUE(store.InsertMedium(medium, "", &error)) << error;
  }
  const std::string before = StoredMedium(c.drive);
  Mp3Task(c.drive);
  ASSERT_EQ(Burner().FreeBlocks(), 0u);
  BurnThroughTheDialog();
  const QString text =
      QStringLiteral("The space of the disc in not enough, please insert another disc.");
  EXPECT_TRUE(prompter.Messages().contains(text)) << prompter.Messages().join('\n').toStdString();
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 ") + text)) << log.join('\n').toStdString();
  for (const QString& line : log) {
    EXPECT_FALSE(line.contains(QStringLiteral("Start burning CD(DVD) on"))) << line.toStdString();
  }
  EXPECT_EQ(Form().Ui().btnEject->text(), QStringLiteral("Discard"));
  EXPECT_FALSE(ticker->Active());
  EXPECT_TRUE(Window().isEnabled());
  EXPECT_TRUE(settings->sounds.empty());
  EXPECT_EQ(StoredMedium(c.drive), before) << "nothing was written";
}

INSTANTIATE_TEST_SUITE_P(Media, ClosedDisc,
                         testing::Values(TClosedDiscCase{"CdR", vrec::TMediumKind::CdR, 1},
                                         TClosedDiscCase{"DvdPlusR", vrec::TMediumKind::DvdPlusR,
                                                         0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Abort once the write process has started: the job ends on the error path with "Discard", no eject
// and the sound; the disc is left as it was and takes the next burn.
TEST_F(JobBurnTest, AbortDuringADataBurnLeavesTheDiscWritable) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  Mp3Task(kCdDrive);
  const std::string blank = StoredMedium(kCdDrive);
  // Eject on: the aborted job must still not eject.
  settings->SetValue(TJobSetting::AutoEjectDone, true);
  bool aborted = false;
  AtWriteStart([this, &aborted](int) {
    ASSERT_TRUE(Form().Ui().btnAbort->isVisible());
    // Asked first: No lets the burn go on, Yes stops it.
    prompter.Answer(QMessageBox::No);
    Form().Ui().btnAbort->click();
    EXPECT_TRUE(Form().Job().Running);
    prompter.Answer(QMessageBox::Yes);
    Form().Ui().btnAbort->click();
    aborted = true;
  });
  BurnThroughTheDialog();
  Burner().OnDebugMessage = nullptr;
  EXPECT_TRUE(aborted);
  ASSERT_EQ(prompter.prompts.size(), 2u);
  EXPECT_EQ(prompter.prompts[0].caption, QStringLiteral("Query"));
  EXPECT_TRUE(prompter.prompts[0].text.contains(QStringLiteral("unfinished session")));
  const auto& ui = Form().Ui();
  const QStringList log = LogTexts();
  ASSERT_GE(log.size(), 3);
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done with error")))
      << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 OPERATION ABORTED BY USER")))
      << log.join('\n').toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")));
  const auto& lines = Form().LogLines();
  for (const auto& line : lines) {
    if (line.first.contains(QStringLiteral("OPERATION ABORTED"))) {
      EXPECT_EQ(line.second, log_colour::Red);
    }
  }
  EXPECT_EQ(ui.btnEject->text(), QStringLiteral("Discard"));
  EXPECT_TRUE(ui.btnEject->isEnabled());
  EXPECT_TRUE(ui.btnAbort->isHidden());
  EXPECT_FALSE(ui.btnSaveISO->isEnabled());
  EXPECT_FALSE(ui.btnCloseTrack->isEnabled());
  EXPECT_FALSE(ticker->Active());
  EXPECT_TRUE(Window().isEnabled());
  EXPECT_EQ(settings->sounds, std::vector<TCompletionSound>{TCompletionSound::BurningDone});
  // Not ejected, and nothing went onto the disc.
  EXPECT_FALSE(TrayOpen(kCdDrive));
  EXPECT_EQ(StoredMedium(kCdDrive), blank);
  // Discard closes the dialog without ejecting either.
  ui.btnEject->click();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_FALSE(TrayOpen(kCdDrive));
  // The same disc takes the list now.
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  BurnThroughTheDialog();
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")))
      << LogTexts().join('\n').toStdString();
  ExpectFilesIn(Dump(kCdDrive));
}

// A speed entry other than "Max" is the speed the drive writes at, for Burn MP3 and Burn .ISO:
// neither the fastest nor the last speed the list probed.
TEST_F(JobBurnTest, TheChosenSpeedIsTheDrivesWriteSpeed) {
  const auto chooseMiddleEntry = [this]() -> int {
    QComboBox* list = Form().Ui().cbspeed;
    EXPECT_GE(list->count(), 4) << "Max and at least three speeds";
    const int index = list->count() / 2;
    list->setCurrentIndex(index);
    const int chosen = SpeedEntryValue(list->currentText());
    EXPECT_NE(chosen, 0);
    EXPECT_NE(chosen, SpeedEntryValue(list->itemText(1))) << "the fastest";
    EXPECT_NE(chosen, SpeedEntryValue(list->itemText(list->count() - 1))) << "the last probed";
    return chosen;
  };
  int started = -1;
  AtWriteStart([&started](int speed) { started = speed; });
  settings->SetValue(TJobSetting::AutoEjectDone, false);

  // Burn MP3 on a CD-R.
  Load(vrec::TMediumKind::CdR, kCdDrive);
  Mp3Task(kCdDrive);
  Window().BurnAction()->trigger();
  ASSERT_TRUE(Form().isVisible());
  const int cdSpeed = chooseMiddleEntry();
  Form().Ui().btnStartBurn->click();
  ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")));
  EXPECT_EQ(started, cdSpeed);
  // Burn .ISO on a DVD+R: the image the CD-R now holds.
  const QString image = Dump(kCdDrive);
  Form().Ui().btnEject->click();
  Load(vrec::TMediumKind::DvdPlusR, kDvdDrive);
  started = -1;
  Window().PrepareTask(TTask::Image, QStringLiteral("Melvaro - Build / Burn .ISO"));
  // The DVD drive current before the dialog shows, so the list holds its speeds.
  Window().SelectDriveItem(kDvdDrive);
  SelectDrive(kDvdDrive);
  Window().findChild<QAction*>(QStringLiteral("actBurnIso"))->trigger();
  ASSERT_EQ(Form().windowTitle(), QStringLiteral("Burn .ISO to CD"));
  const auto& ui = Form().Ui();
  ui.edtSourceISO->setText(image);
  ui.cmbDriveISO->setCurrentIndex(kDvdDrive);
  const int dvdSpeed = chooseMiddleEntry();
  ui.btnStartBurn->click();
  ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")))
      << LogTexts().join('\n').toStdString();
  EXPECT_EQ(started, dvdSpeed);
  Burner().OnDebugMessage = nullptr;
}

TEST_F(JobBurnTest, NoDiscRetryAndCancel) {
  Mp3Task(kCdDrive);
  Window().BurnAction()->trigger();
  prompter.Answer(QMessageBox::Retry);
  prompter.Answer(QMessageBox::Cancel);
  Form().Ui().btnStartBurn->click();
  const auto& prompts = prompter.prompts;
  ASSERT_GE(prompts.size(), 3u);
  EXPECT_EQ(prompts[0].caption, QStringLiteral("Informaiton"));
  EXPECT_TRUE(prompts[0].text.startsWith(
      QStringLiteral("Drive W: is not ready. Please insert a writable disc.\n\r")));
  EXPECT_EQ(prompts[0].buttons, QMessageBox::Retry | QMessageBox::Cancel);
  EXPECT_EQ(prompts[1].text, prompts[0].text);
  EXPECT_EQ(prompts[2].text, QStringLiteral("Abort by user"));
  EXPECT_EQ(prompts[2].caption, QStringLiteral("Information"));
  // Retry waited five seconds in the event loop.
  EXPECT_NE(std::find(waits.begin(), waits.end(), 5000), waits.end());
  EXPECT_TRUE(Form().Ui().btnStartBurn->isEnabled());
  EXPECT_TRUE(Form().Ui().gpbOption->isVisible());
}

// Esc and the close button never leave the program without a window: during a burn the
// dialog minimizes and the burn goes on; after it the dialog goes and the main window
// comes back.
TEST_F(JobBurnTest, EscAndCloseNeverLeaveTheProgramWithoutAWindow) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  Mp3Task(kCdDrive);
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "close");
    Load(vrec::TMediumKind::CdR, kCdDrive);
    const auto leave = [this, escape] {
      if (escape) {
        QTest::keyClick(&Form(), Qt::Key_Escape);
      } else {
        Form().close();
      }
    };
    AtWriteStart([&](int) {
      leave();
      EXPECT_TRUE(Form().isVisible());
      EXPECT_TRUE(Form().isMinimized());
      EXPECT_TRUE(Window().isVisible());
    });
    BurnThroughTheDialog();
    Burner().OnDebugMessage = nullptr;
    EXPECT_TRUE(LogTexts().contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")));
    Form().showNormal();
    leave();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_TRUE(Window().isVisible());
  }
}

// The start screen's Erase during a burn is refused with the running job named; the burn
// ends well and the disc holds the list.
TEST_F(JobBurnTest, AnEraseDuringABurnIsRefused) {
  Load(vrec::TMediumKind::CdRw, kCdDrive);
  Mp3Task(kCdDrive);
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  AtWriteStart([this](int) {
    start_->OpenErase();
    EXPECT_FALSE(Erase().isVisible());
  });
  BurnThroughTheDialog();
  Burner().OnDebugMessage = nullptr;
  const QString refusal = QStringLiteral("\"Burn a MP3 disc\" on ") +
                          Window().DriveCombo()->itemText(kCdDrive) +
                          QStringLiteral(" is still running. Start this job when it has ended.");
  EXPECT_EQ(prompter.Messages(), QStringList({refusal}));
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")))
      << LogTexts().join('\n').toStdString();
  ExpectFilesIn(Dump(kCdDrive));
  EXPECT_TRUE(windows->registry.Empty());
}

// A write error leaves the session open: the finished page says so and Close Track closes
// it, after which the disc takes a further session. The drive's report of the failed
// write is in Details and in the saved log.
TEST_F(JobBurnTest, AWriteErrorLeavesASessionThatCloseTrackCloses) {
  Load(vrec::TMediumKind::DvdR, kDvdDrive);
  Mp3Task(kDvdDrive);
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  const auto faults = [this](const char* list) { SetFaults(kDvdDrive, list); };
  faults("write-error-at=60");
  BurnThroughTheDialog();
  const auto& ui = Form().Ui();
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done with error")));
  EXPECT_TRUE(log.join('\n').contains(QStringLiteral("unfinished session")))
      << log.join('\n').toStdString();
  EXPECT_TRUE(ui.btnCloseTrack->isEnabled());
  EXPECT_EQ(ui.btnEject->text(), QStringLiteral("Discard"));

  // Details: the failed write with the drive's sense, in order, with times.
  ui.btnDetails->click();
  auto* details = Form().findChild<QPlainTextEdit*>(QStringLiteral("memoDetails"));
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->isVisible());
  const QStringList reports = Form().DebugLines().Texts();
  ASSERT_FALSE(reports.isEmpty());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "))
                  .match(reports.first())
                  .hasMatch())
      << reports.first().toStdString();
  EXPECT_TRUE(details->toPlainText().contains(QStringLiteral("MEDIUM ERROR")))
      << details->toPlainText().toStdString();
  const QString saved = sources.filePath(QStringLiteral("log.txt"));
  ASSERT_TRUE(Form().SaveLog(saved));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("Burn MP3 CD Process done with error")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nDetails:\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("MEDIUM ERROR")));

  faults("");
  ui.btnCloseTrack->click();
  ASSERT_TRUE(RunUntil([&] { return ui.btnEject->isEnabled(); }));
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(
      ">>> 14:02:07 The session is closed: the disc can be read and written again.")))
      << LogTexts().join('\n').toStdString();
  EXPECT_FALSE(ui.btnCloseTrack->isEnabled());
  Form().close();  // Discard would eject

  // The failed session holds the start of a volume: not worth keeping.
  prompter.Answer(QMessageBox::No);
  BurnThroughTheDialog();
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")))
      << LogTexts().join('\n').toStdString();
  vrec::TDriveStore store(VrecFolder().toStdString(), kDvdDrive);
  std::string error;
  ASSERT_TRUE(store.Refresh(&error)) << error;
  const vrec::TMedium disc = *store.Medium();
  ASSERT_EQ(disc.sessions.size(), 2u);
  EXPECT_TRUE(disc.sessions[0].closed);
  EXPECT_TRUE(disc.sessions[1].closed);
  // The new session's volume, read where it starts.
  const QString out = sources.filePath(QStringLiteral("second"));
  QStringList expected;
  for (const auto& file : files) expected << file.first;
  expected.sort();
  EXPECT_EQ(LastSessionFiles(kDvdDrive, out), expected);
  for (const auto& [name, bytes] : files) {
    QFile copy(QDir(out).filePath(name));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_TRUE(copy.readAll() == bytes) << name.toStdString();
  }
}

// A burn that does not import the disc's files asks first, when the disc holds some: Yes
// keeps them in the new session, No leaves them behind it.
TEST_F(JobBurnTest, ASecondSessionAsksToKeepTheFilesBeforeIt) {
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  settings->SetValue(TJobSetting::CloseDisc, false);
  ASSERT_EQ(settings->SessionToImport(), 0);
  QFile extra(sources.filePath(QStringLiteral("extra.mp3")));
  ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
  extra.write(Content(9, 4000));
  extra.close();
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "Yes" : "No");
    Load(vrec::TMediumKind::DvdPlusR, kDvdDrive);
    Mp3Task(kDvdDrive);
    BurnThroughTheDialog();  // a blank disc: nothing asked
    EXPECT_TRUE(prompter.prompts.empty());
    Form().close();
    Window().PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro - Burn MP3 disc"));
    Window().SelectDriveItem(kDvdDrive);
    Window().AddDiscRows({extra.fileName()});
    prompter.Answer(keep ? QMessageBox::Yes : QMessageBox::No);
    BurnThroughTheDialog();
    ASSERT_EQ(prompter.prompts.size(), 1u) << prompter.Messages().join('|').toStdString();
    EXPECT_EQ(prompter.prompts[0].caption, QStringLiteral("Query"))
        << prompter.prompts[0].text.toStdString();
    EXPECT_TRUE(
        prompter.prompts[0].text.startsWith(QStringLiteral("The disc already holds files.")));
    prompter.prompts.clear();
    EXPECT_EQ(LogTexts().contains(QStringLiteral(">>> 14:02:07 Import session #1 done.")), keep)
        << LogTexts().join('\n').toStdString();
    QStringList expected{QStringLiteral("extra.mp3")};
    if (keep)
      for (const auto& file : files) expected << file.first;
    expected.sort();
    EXPECT_EQ(LastSessionFiles(kDvdDrive, sources.filePath(keep ? "kept" : "hidden")), expected);
    Form().close();
  }
}

// Blu-ray discs from the window: a BD-RE (formatted by the burn) holds the list, and a
// BD-R takes a second session that keeps the first one's files.
TEST_F(JobBurnTest, BluRayDiscsAreBurntAndGrownFromTheWindow) {
  constexpr int kBdDrive = 2;
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  Load(vrec::TMediumKind::BdRe, kBdDrive);
  Mp3Task(kBdDrive);
  BurnThroughTheDialog();
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done")))
      << LogTexts().join('\n').toStdString();
  ExpectFilesIn(Dump(kBdDrive));
  Form().close();

  Load(vrec::TMediumKind::BdR, kBdDrive);
  settings->SetValue(TJobSetting::CloseDisc, false);  // the BD-R stays appendable
  Mp3Task(kBdDrive);
  BurnThroughTheDialog();
  Form().close();
  QFile extra(sources.filePath(QStringLiteral("extra.mp3")));
  ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
  extra.write(QByteArray(5000, 'x'));
  extra.close();
  Window().PrepareTask(TTask::Mp3Disc, QStringLiteral("Melvaro - Burn MP3 disc"));
  Window().SelectDriveItem(kBdDrive);
  Window().AddDiscRows({extra.fileName()});
  prompter.Answer(QMessageBox::Yes);  // keep the files of the first session
  BurnThroughTheDialog();
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(">>> 14:02:07 Import session #1 done.")))
      << LogTexts().join('\n').toStdString();
  vrec::TDriveStore store(VrecFolder().toStdString(), kBdDrive);
  std::string error;
  ASSERT_TRUE(store.Refresh(&error)) << error;
  EXPECT_EQ(store.Medium()->sessions.size(), 2u);
  QStringList expected{QStringLiteral("extra.mp3")};
  for (const auto& file : files) expected << file.first;
  expected.sort();
  EXPECT_EQ(LastSessionFiles(kBdDrive, sources.filePath(QStringLiteral("bd"))), expected);
}

// No kind of job holds the window's event loop up for more than 100 ms, from Start to its
// end, the drive's readiness waits of a DVD-RW included.
TEST_F(JobBurnTest, NoJobStallsTheWindow) {
  // Sanitizers slow every step alike; what they cannot hide is a wait of seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr qint64 kMaxStallMs = 1000;
#else
  constexpr qint64 kMaxStallMs = 100;
#endif
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  const auto worstGap = [this](const std::function<void()>& start) {
    test::TStallGauge gauge;
    start();
    EXPECT_TRUE(RunUntil([this] { return JobEnded() || !Form().Job().Running; }));
    return gauge.Worst();
  };
  const auto burnList = [this](vrec::TMediumKind kind, int drive) {
    return [this, kind, drive] {
      Load(kind, drive);
      Mp3Task(drive);
      Window().BurnAction()->trigger();
      Form().Ui().btnStartBurn->click();
    };
  };
  const QString image = sources.filePath(QStringLiteral("stall.iso"));
  const std::pair<const char*, std::function<void()>> jobs[] = {
      {"data disc on a CD-R", burnList(vrec::TMediumKind::CdR, kCdDrive)},
      {"data disc on a DVD-RW", burnList(vrec::TMediumKind::DvdRwSeq, kDvdDrive)},
      {"erase of a DVD-RW",
       [&] {
         Form().close();
         Window().findChild<QAction*>(QStringLiteral("actErase"))->trigger();
         Erase().Ui().cmbDrive->setCurrentIndex(kDvdDrive);
         Erase().Ui().cmbMethod->setCurrentIndex(0);
         prompter.Answer(QMessageBox::Yes);
         Erase().Ui().btnErase->click();
         EXPECT_TRUE(RunUntil([this] { return Erase().Ui().btnCancel->isEnabled(); }));
         Erase().close();
       }},
      {"image build",
       [&] {
         Window().PrepareTask(TTask::Image, QStringLiteral("Melvaro - Build / Burn .ISO"));
         QStringList paths;
         for (const auto& file : files) paths << sources.filePath(file.first);
         Window().AddDiscRows(paths);
         Window().findChild<QAction*>(QStringLiteral("actBuildIso"))->trigger();
         Form().Ui().edtISO->setText(image);
         Form().Ui().btnStartBurn->click();
       }},
      {"image burn",
       [&] {
         Load(vrec::TMediumKind::DvdR, kDvdDrive);
         Window().findChild<QAction*>(QStringLiteral("actBurnIso"))->trigger();
         Form().Ui().edtSourceISO->setText(image);
         Form().Ui().cmbDriveISO->setCurrentIndex(kDvdDrive);
         Form().Ui().btnStartBurn->click();
       }},
  };
  for (const auto& [name, start] : jobs) {
    SCOPED_TRACE(name);
    // A job that blocks the loop does so every time; a busy machine only now and then:
    // the best of three runs is the job's own.
    qint64 gap = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3 && gap > kMaxStallMs; ++run) {
      gap = std::min(gap, worstGap(start));
      EXPECT_TRUE(windows->registry.Empty()) << LogTexts().join('\n').toStdString();
      Form().close();
    }
    EXPECT_LE(gap, kMaxStallMs) << "the event loop stood still for " << gap << " ms";
  }
}

// Ending the program while a job runs asks first: No lets the job go on, Yes stops it
// and waits for its end before the program goes.
TEST_F(JobBurnTest, QuittingDuringABurnAsks) {
  Load(vrec::TMediumKind::CdR, kCdDrive);
  Mp3Task(kCdDrive);
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  start_->show();
  bool closedWhileRunning = true;
  // At the write's start the writer waits until the quitting has begun; from there the
  // job runs on while the user is asked.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Burner().OnDebugMessage = [&, released](TSCSIDevice*, const std::string& m, uint8_t) {
    if (m.find("STARTING WRITE PROCESS") == std::string::npos) return;
    QMetaObject::invokeMethod(
        &Form(),
        [&] {
          release.set_value();
          prompter.Answer(QMessageBox::No);
          start_->close();
          EXPECT_TRUE(start_->isVisible());
          EXPECT_TRUE(Form().Job().Running);
          prompter.Answer(QMessageBox::Yes);
          start_->close();
          closedWhileRunning = Form().Job().Running;
        },
        Qt::QueuedConnection);
    released.wait();
  };
  BurnThroughTheDialog();
  Burner().OnDebugMessage = nullptr;
  EXPECT_FALSE(closedWhileRunning) << "the job had ended when the start screen closed";
  EXPECT_FALSE(start_->isVisible());
  ASSERT_EQ(prompter.prompts.size(), 2u);
  EXPECT_TRUE(prompter.prompts[0].text.startsWith(QStringLiteral("\"Burn a MP3 disc\" on ")));
  EXPECT_TRUE(windows->registry.Empty());
}

// ---------------------------------------------------------------------------------------
// Verify written data.

QString Sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The log's last text line (before the empty closing line) and its colour.
TLogLine LastTextLine(const TBurningForm& form) {
  const auto& lines = form.LogLines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!it->first.isEmpty()) return *it;
  return {};
}

class VerifiedBurn : public JobBurnTest, public testing::WithParamInterface<TBurnCase> {};

// A verified burn reads back the session's blocks and ends the log with their count and
// the SHA-256, which is that of the blocks the disc holds.
TEST_P(VerifiedBurn, EndsWithTheDigestOfTheSession) {
  Load(GetParam().medium, GetParam().drive);
  Mp3Task(GetParam().drive);
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  BurnThroughTheDialog();
  EXPECT_TRUE(Form().Ui().cVerify->isChecked());  // on while the settings do not say otherwise
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Verifying written data...Please wait.")))
      << log.join('\n').toStdString();
  const TLogLine last = LastTextLine(Form());
  static const QRegularExpression okLine(
      QStringLiteral("^>>> 14:02:07 Verify OK: (\\d+) blocks, SHA-256 ([0-9a-f]{64})$"));
  const QRegularExpressionMatch ok = okLine.match(last.first);
  ASSERT_TRUE(ok.hasMatch()) << log.join('\n').toStdString();
  EXPECT_EQ(last.second, log_colour::Green);
  EXPECT_EQ(Form().Ui().btnEject->text(), QStringLiteral("Eject && Done"));
  QFile dump(Dump(GetParam().drive));
  ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
  const QByteArray session = dump.read(ok.captured(1).toLongLong() * 2048);
  EXPECT_EQ(Sha256Hex(session), ok.captured(2));
  ExpectFilesIn(dump.fileName());
}

INSTANTIATE_TEST_SUITE_P(Media, VerifiedBurn,
                         testing::Values(TBurnCase{vrec::TMediumKind::CdR, 1},
                                         TBurnCase{vrec::TMediumKind::DvdPlusR, 0},
                                         TBurnCase{vrec::TMediumKind::DvdPlusRw, 0}),
                         [](const auto& info) {
                           return info.param.medium == vrec::TMediumKind::CdR        ? "CdR"
                                  : info.param.medium == vrec::TMediumKind::DvdPlusR ? "DvdPlusR"
                                                                                     : "DvdPlusRw";
                         });

// The disc's first block of "two.mp3" as isoinfo (an independent reader) lists it.
int ExtentOf(const QString& image, const QString& name) {
  QProcess isoinfo;
  isoinfo.start(QStringLiteral("isoinfo"),
                {QStringLiteral("-i"), image, QStringLiteral("-J"), QStringLiteral("-l")});
  if (!isoinfo.waitForFinished(60000)) return -1;
  const QRegularExpression row(QStringLiteral("\\[ *(\\d+) +\\d+\\] +") +
                               QRegularExpression::escape(name) + QStringLiteral("(;1)? *$"));
  for (const QString& line : QString::fromLocal8Bit(isoinfo.readAllStandardOutput()).split('\n')) {
    const QRegularExpressionMatch m = row.match(line);
    if (m.hasMatch()) return m.captured(1).toInt();
  }
  return -1;
}

// A block that reads back damaged is named with the file that holds it, in red at the
// log's end; the job ends with an error and the disc is not ejected. A block the drive
// cannot read is told as such, with the drive's text, never as a difference.
TEST_F(JobBurnTest, AVerifyNamesTheFileOfTheBlockThatDiffersAndTellsAReadErrorApart) {
  Load(vrec::TMediumKind::DvdPlusR, kDvdDrive);
  Mp3Task(kDvdDrive);
  settings->SetValue(TJobSetting::AutoEjectDone, true);
  BurnThroughTheDialog();
  const int two = ExtentOf(Dump(kDvdDrive), QStringLiteral("two.mp3"));
  ASSERT_GT(two, 0);
  Form().Ui().btnEject->click();

  // The same list on a new disc lies on the same blocks.
  Load(vrec::TMediumKind::DvdPlusR, kDvdDrive);
  SetFaults(kDvdDrive, ("corrupt-read=" + std::to_string(two + 1)).c_str());
  Mp3Task(kDvdDrive);
  BurnThroughTheDialog();
  QStringList log = LogTexts();
  TLogLine last = LastTextLine(Form());
  EXPECT_EQ(last.first,
            QStringLiteral(">>> 14:02:07 Verify FAILED at block %1 (\\two.mp3)").arg(two + 1))
      << log.join('\n').toStdString();
  EXPECT_EQ(last.second, log_colour::Red);
  EXPECT_TRUE(log.contains(QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done with error")));
  EXPECT_EQ(Form().Ui().btnEject->text(), QStringLiteral("Discard"));
  EXPECT_FALSE(TrayOpen(kDvdDrive));
  Form().Ui().btnEject->click();

  Load(vrec::TMediumKind::DvdPlusR, kDvdDrive);
  SetFaults(kDvdDrive, ("medium-error-at=" + std::to_string(two + 2)).c_str());
  Mp3Task(kDvdDrive);
  BurnThroughTheDialog();
  log = LogTexts();
  last = LastTextLine(Form());
  EXPECT_TRUE(last.first.startsWith(
      QStringLiteral(">>> 14:02:07 Verify could not read block %1 (\\two.mp3): ").arg(two + 2)))
      << log.join('\n').toStdString();
  EXPECT_GT(last.first.size(),
            QStringLiteral(">>> 14:02:07 Verify could not read block ").size() + 20);
  EXPECT_EQ(last.second, log_colour::Red);
  EXPECT_FALSE(log.join('\n').contains(QStringLiteral("FAILED")));
  EXPECT_FALSE(TrayOpen(kDvdDrive));
  SetFaults(kDvdDrive, "");
}

// Burn .ISO verifies against the image file itself: an image whose size is no multiple
// of 32 KiB (a DVD write carries whole 16-block units) verifies, and the digest is the
// image file's. Without Verify the log has no verify line.
TEST_F(JobBurnTest, BurnIsoVerifiesAnImageThatEndsWithinAWriteUnit) {
  const QString image = sources.filePath(QStringLiteral("odd.iso"));
  QProcess make;
  make.start(QStringLiteral("xorriso"),
             {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"),
              QStringLiteral("-o"), image, sources.path()});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0);
  {
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(Content(9, 3000));
  }
  QFile file(image);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_NE(bytes.size() % 32768, 0);
  for (const bool verify : {true, false}) {
    Load(vrec::TMediumKind::DvdPlusR, kDvdDrive);
    settings->SetValue(TJobSetting::AutoEjectDone, false);
    Window().PrepareTask(TTask::Image, QStringLiteral("Melvaro - Build / Burn .ISO"));
    Window().findChild<QAction*>(QStringLiteral("actBurnIso"))->trigger();
    const auto& ui = Form().Ui();
    EXPECT_TRUE(ui.cVerify->isVisible());
    EXPECT_FALSE(ui.cChecksum->isVisible());
    ui.cVerify->setChecked(verify);
    ui.edtSourceISO->setText(image);
    ui.cmbDriveISO->setCurrentIndex(kDvdDrive);
    ui.btnStartBurn->click();
    ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
    const TLogLine last = LastTextLine(Form());
    if (verify) {
      EXPECT_EQ(last.first, QStringLiteral(">>> 14:02:07 Verify OK: %1 blocks, SHA-256 %2")
                                .arg((bytes.size() + 2047) / 2048)
                                .arg(Sha256Hex(bytes)))
          << LogTexts().join('\n').toStdString();
    } else {
      EXPECT_EQ(last.first, QStringLiteral(">>> 14:02:07 Burn MP3 CD Process done"));
    }
    EXPECT_EQ(settings->Value(TJobSetting::Verify), verify);
    ui.btnEject->click();
  }
  settings->SetValue(TJobSetting::Verify, true);
}

// Build .ISO writes NAME.sha256 beside the image, which sha256sum -c passes; the
// option's box switches it off.
TEST_F(JobBurnTest, BuildIsoWritesAChecksumFileSha256sumChecks) {
  Window().PrepareTask(TTask::Image, QStringLiteral("Melvaro - Build / Burn .ISO"));
  QStringList paths;
  for (const auto& file : files) paths << sources.filePath(file.first);
  Window().AddDiscRows(paths);
  for (const bool checksum : {true, false}) {
    const QString name = checksum ? QStringLiteral("summed.iso") : QStringLiteral("plain.iso");
    Window().findChild<QAction*>(QStringLiteral("actBuildIso"))->trigger();
    const auto& ui = Form().Ui();
    EXPECT_TRUE(ui.cChecksum->isVisible());
    EXPECT_FALSE(ui.cVerify->isVisible());
    ui.cChecksum->setChecked(checksum);
    ui.edtISO->setText(sources.filePath(name));
    ui.btnStartBurn->click();
    ASSERT_TRUE(RunUntil([this] { return JobEnded(); })) << LogTexts().join('\n').toStdString();
    EXPECT_EQ(QFile::exists(sources.filePath(name + QStringLiteral(".sha256"))), checksum);
    ui.btnEject->click();
  }
  QProcess check;
  check.setWorkingDirectory(sources.path());
  check.start(QStringLiteral("sha256sum"),
              {QStringLiteral("-c"), QStringLiteral("summed.iso.sha256")});
  ASSERT_TRUE(check.waitForFinished(60000));
  EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromLocal8Bit(check.readAllStandardOutput()),
            QStringLiteral("summed.iso: OK\n"));
  settings->SetValue(TJobSetting::IsoChecksum, true);
}

// Abort while the disc is read back stops the verify at once, without the question a
// write asks (the session is already closed): the log says the verify was aborted, the
// job ends with an error and the disc is not ejected.
TEST_F(JobBurnTest, AbortDuringTheVerifyStopsItWithoutAQuestion) {
  Load(vrec::TMediumKind::DvdPlusR, kDvdDrive);
  Mp3Task(kDvdDrive);
  settings->SetValue(TJobSetting::AutoEjectDone, true);
  bool aborted = false;
  Burner().OnDebugMessage = [this, &aborted](TSCSIDevice*, const std::string& m, uint8_t) {
    if (m.find("VERIFYING") == std::string::npos) return;
    std::promise<void> ran;
    std::future<void> done = ran.get_future();
    QMetaObject::invokeMethod(
        &Form(),
        [this, &aborted, &ran] {
          EXPECT_TRUE(Form().Ui().btnAbort->isVisible());
          Form().Ui().btnAbort->click();
          aborted = true;
          ran.set_value();
        },
        Qt::QueuedConnection);
    done.wait();
  };
  BurnThroughTheDialog();
  Burner().OnDebugMessage = nullptr;
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(prompter.prompts.empty());
  const TLogLine last = LastTextLine(Form());
  EXPECT_EQ(last.first, QStringLiteral(">>> 14:02:07 Verify aborted by the user: the data written "
                                       "were not all compared."))
      << LogTexts().join('\n').toStdString();
  EXPECT_EQ(last.second, log_colour::Red);
  EXPECT_EQ(Form().Ui().btnEject->text(), QStringLiteral("Discard"));
  EXPECT_FALSE(TrayOpen(kDvdDrive));
}

}  // namespace
}  // namespace melvaro
