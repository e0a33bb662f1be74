// The main window's commands that act on drives and files: eject in either mode, the
// preview player, and the compilation's session import.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include "burner/disc_burner.h"
#include "drive_store.h"
#include "jobs/cd_writer_xp.h"
#include "main/burning_list.h"
#include "main_window_fixture.h"
#include "platform/device_claim.h"
#include "recording_url_opener.h"

namespace melvaro {
namespace {

using test::MainWindowTest;

// Runs a program of the build with the test's virtual recorder; its standard output.
QString RunProgram(const QString& vrecFolder, const QString& program,
                   const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("MELVARO_VREC", vrecFolder);
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(MELVARO_BIN_DIR "/") + program, arguments);
  if (!process.waitForFinished(60000)) return "did not finish";
  return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

class Commands : public MainWindowTest {
 protected:
  QString Vrec(const QStringList& arguments) {
    return RunProgram(VrecFolder(), "melvaro-vrec", arguments);
  }
  bool TrayOpen(int drive) {
    return Vrec({"status", "--drive", QString::number(drive)}).contains("tray open");
  }
  void LoadBoth() {
    ASSERT_TRUE(Vrec({"load", "--drive", "0", "--medium", "cd-r"}).contains("loaded"));
    ASSERT_TRUE(Vrec({"load", "--drive", "1", "--medium", "cd-r"}).contains("loaded"));
    ASSERT_FALSE(TrayOpen(0));
    ASSERT_FALSE(TrayOpen(1));
  }
};

// Help (F2, the Help menu and tool button) opens the help pages, or tells why it cannot.
TEST_F(Commands, HelpOpensThePagesOrSaysWhyNot) {
  test::TRecordingUrlOpener opener;
  QAction* help = Window().findChild<QAction*>("actHelp");
  ASSERT_NE(help, nullptr);
  ASSERT_FALSE(QFile::exists(Window().ProgramFolder() + "/Melvaro.html"));
  help->trigger();
  EXPECT_TRUE(opener.opened.empty());
  ASSERT_EQ(prompter.Messages().size(), 1);
  EXPECT_EQ(prompter.Messages()[0],
            "The help file " + Window().ProgramFolder() + "/Melvaro.html is missing.");

  QFile page(Window().ProgramFolder() + "/Melvaro.html");
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html><h1 id=\"Welcome\">Melvaro</h1></html>");
  page.close();
  help->trigger();
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0].toLocalFile(), page.fileName());
  EXPECT_EQ(opener.opened[0].fragment(), "Welcome");
  EXPECT_EQ(prompter.Messages().size(), 1);

  opener.accept = false;
  help->trigger();
  ASSERT_EQ(prompter.Messages().size(), 2);
  EXPECT_EQ(prompter.Messages()[1], "No web browser could be started to show the help file " +
                                        page.fileName() + ". Open it in a browser of your choice.");
}

TEST_F(Commands, EjectInAudioCdModeOpensTheSelectedWritersTrayOnly) {
  LoadBoth();
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  ASSERT_EQ(Window().DriveCombo()->count(), 3);
  const uint8_t engineDrive = Window().Burner().HaId();
  const uint8_t engineTarget = Window().Burner().TargetId();
  Window().SelectDriveItem(1);
  Window().Eject();
  EXPECT_TRUE(TrayOpen(1)) << "the combo's second drive";
  EXPECT_FALSE(TrayOpen(0));
  // Eject again closes the open tray.
  Window().Eject();
  EXPECT_FALSE(TrayOpen(1));
  EXPECT_EQ(Window().Burner().HaId(), engineDrive) << "the engine's drive is left alone";
  EXPECT_EQ(Window().Burner().TargetId(), engineTarget);
  EXPECT_TRUE(prompter.prompts.empty());
}

TEST_F(Commands, EjectInMp3DiscModeOpensTheEnginesCurrentDrive) {
  LoadBoth();
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  ASSERT_EQ(Window().DriveCombo()->currentIndex(), 0);
  Window().SelectDriveItem(1);
  Window().AudioWriter().SelectDrive(0);  // the writer points elsewhere: it is not asked
  Window().Eject();
  EXPECT_TRUE(TrayOpen(1));
  EXPECT_FALSE(TrayOpen(0));
  Window().Eject();
  EXPECT_FALSE(TrayOpen(1)) << "Eject on an open tray closes it";
  EXPECT_TRUE(prompter.prompts.empty());
}

// A drive another program holds greys Burn, and the status bar says why.
TEST_F(Commands, ADriveAnotherProgramHoldsIsNamedInTheStatusBar) {
  LoadBoth();
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  {
    vrec::TDriveStore store(VrecFolder().toStdString(), 1);
    std::string error;
    ASSERT_TRUE(store.Refresh(&error)) << error;
    TDeviceClaim::TResult result;
    const auto held = TDeviceClaim::ClaimFile(store.LockPath(), result);
    ASSERT_EQ(result, TDeviceClaim::TResult::Held);
    Window().SelectDriveItem(1);
    EXPECT_FALSE(Window().BurnAction()->isEnabled());
    EXPECT_TRUE(
        Window().statusBar()->currentMessage().startsWith("The drive is in use by another program"))
        << Window().statusBar()->currentMessage().toStdString();
  }
  Window().SelectDriveItem(1);
  EXPECT_TRUE(Window().BurnAction()->isEnabled());
  EXPECT_TRUE(Window().statusBar()->currentMessage().isEmpty());
}

void WriteWav(const QString& path, int seconds) {
  const uint32_t data = 8000u * static_cast<uint32_t>(seconds);
  QByteArray bytes("RIFF");
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>(v >> (8 * i)));
  };
  auto le16 = [&](uint16_t v) {
    bytes.append(static_cast<char>(v)).append(static_cast<char>(v >> 8));
  };
  le32(36 + data);
  bytes.append("WAVEfmt ");
  le32(16), le16(1), le16(1), le32(8000), le32(8000), le16(1), le16(8);
  bytes.append("data");
  le32(data);
  bytes.append(QByteArray(static_cast<qsizetype>(data), '\x80'));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The sound device may be missing here: what is checked is the file handed to the player
// and that Stop lets it go, not that anything is heard.
TEST_F(Commands, PreviewPlaysTheSelectedRowsFileAndStopReleasesIt) {
  const QString wav = Folder() + "/tone one.wav";
  WriteWav(wav, 2);
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  Window().AddTracks({wav, Folder() + "/gone.wav"});
  ASSERT_EQ(Window().TrackBox()->rowCount(), 2);
  prompter.prompts.clear();

  Window().Play();
  EXPECT_EQ(Window().Player(), nullptr) << "nothing selected: nothing opened";
  EXPECT_TRUE(prompter.prompts.empty());

  Window().TrackBox()->selectRow(1);
  Window().Play();
  ASSERT_EQ(prompter.Messages(), QStringList{"An Error occur when trying to open the file."});
  EXPECT_EQ(prompter.prompts[0].caption, "Information");
  EXPECT_EQ(Window().TrackBox()->rowCount(), 2) << "the list is unchanged";

  Window().TrackBox()->selectRow(0);
  EXPECT_EQ(Window().SelectedFile(), wav) << "the path cell";
  Window().Play();
  ASSERT_NE(Window().Player(), nullptr);
  EXPECT_EQ(Window().Player()->source(), QUrl::fromLocalFile(wav));
  Window().StopPlaying();
  EXPECT_FALSE(Window().Playing());
  EXPECT_EQ(Window().Player()->playbackState(), QMediaPlayer::StoppedState);
  EXPECT_TRUE(Window().Player()->source().isEmpty()) << "closed";

  // A double-click on a row plays it too (a click first: the view takes a double-click
  // only on the row it saw pressed).
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  Window().TrackBox()->selectRow(0);
  const QRect cell = Window().TrackBox()->visualRect(Window().TrackBox()->model()->index(0, 1));
  QTest::mouseClick(Window().TrackBox()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(Window().TrackBox()->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(Window().Player()->source(), QUrl::fromLocalFile(wav));
  Window().StopPlaying();

  // In MP3 disc mode the file is the row's caption.
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  Window().AddDiscRows({wav});
  Window().Clbox()->selectRow(0);
  EXPECT_EQ(Window().SelectedFile(), wav);
  Window().Play();
  EXPECT_EQ(Window().Player()->source(), QUrl::fromLocalFile(wav));
  // Closing the window stops the preview.
  Window().close();
  EXPECT_TRUE(Window().Player()->source().isEmpty());
}

// A second session over an imported one keeps the first session's files: the import runs
// before the list's rows go in, even when the list then turns out to be empty.
TEST_F(Commands, CompilationImportsTheChosenSessionBeforeTheListedFiles) {
  QFile first(Folder() + "/notes.txt");
  ASSERT_TRUE(first.open(QIODevice::WriteOnly));
  first.write("from the first session\n");
  first.close();
  const QString image = Folder() + "/first.iso";
  ASSERT_TRUE(
      RunProgram(VrecFolder(), "melvaro-cli", {"build-iso", "-o", image, Folder() + "/notes.txt"})
          .contains("blocks"));
  ASSERT_TRUE(Vrec({"load", "--drive", "0", "--medium", "cd-rom:" + image}).contains("loaded"));
  QFile second(Folder() + "/second.mp3");
  ASSERT_TRUE(second.open(QIODevice::WriteOnly));
  second.write(QByteArray(5000, 'x'));
  second.close();

  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  Window().SelectDriveItem(0);
  Window().AddDiscRows({Folder() + "/second.mp3"});
  TDiscBurner& burner = Window().Burner();
  for (const uint8_t session : {uint8_t{1}, uint8_t{255}}) {
    SCOPED_TRACE(session);
    ASSERT_TRUE(burner.Compilation().ClearCompilation(600000, 20000));
    burner.Compilation().ImportSessionNumber = 7;
    ASSERT_TRUE(Window().FillCompilation(session));
    EXPECT_EQ(burner.Compilation().ImportSessionNumber, 0)
        << "the layout does not import a second time";
    const TFEntry* kept = burner.Compilation().FindEntry(burner.RootDir(), "notes.txt");
    ASSERT_NE(kept, nullptr) << "the first session's file";
    EXPECT_TRUE(kept->Imported);
    const TFEntry* added = burner.Compilation().FindEntry(burner.RootDir(), "second.mp3");
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->Imported);
    EXPECT_EQ(added->SourcePath, (Folder() + "/second.mp3").toStdString());
  }

  // Session 0 imports nothing.
  ASSERT_TRUE(burner.Compilation().ClearCompilation(600000, 20000));
  ASSERT_TRUE(Window().FillCompilation(0));
  EXPECT_EQ(burner.Compilation().FindEntry(burner.RootDir(), "notes.txt"), nullptr);
  EXPECT_NE(burner.Compilation().FindEntry(burner.RootDir(), "second.mp3"), nullptr);

  // An empty list: imported first, then the user is told and nothing else is added.
  Window().RemoveAll();
  ASSERT_TRUE(burner.Compilation().ClearCompilation(600000, 20000));
  EXPECT_FALSE(Window().FillCompilation(1));
  EXPECT_EQ(prompter.Messages().last(), "Atleast one MP3 file should be selected");
  EXPECT_NE(burner.Compilation().FindEntry(burner.RootDir(), "notes.txt"), nullptr);
  EXPECT_EQ(burner.Compilation().FindEntry(burner.RootDir(), "second.mp3"), nullptr);
}

}  // namespace
}  // namespace melvaro
