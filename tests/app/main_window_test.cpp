// The main window: start-up without drives, the three tasks' set-up, rows, totals and
// the capacity bar, drops, removing, task files, New and the close query.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <limits>
#include <map>
#include <random>

#include "burner/disc_burner.h"
#include "common/burning_rows.h"
#include "jobs/cd_writer_xp.h"
#include "main/burning_list.h"
#include "main/capacity_strip.h"
#include "main/explorer_panel.h"
#include "main_window_fixture.h"

namespace melvaro {
namespace {

using test::MainWindowTest;

// A WAV file of `ms` milliseconds: 8 000 Hz, mono, 8 bits (8 000 bytes a second).
void WriteWav(const QString& path, int64_t ms) {
  // 8 000 one-byte samples a second make 8 bytes a millisecond, so 185 400 ms gives 1 483 200 data
  // bytes; the cast to 32 bits keeps sizes up to the RIFF limit.
  const uint32_t data = static_cast<uint32_t>(ms * 8);
  QByteArray bytes("RIFF");
  // Appends the four bytes of v lowest first (shifts by 0, 8, 16, 24), the little-endian order the
  // RIFF header needs; the char cast keeps the low 8 bits of each shift.
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>(v >> (8 * i)));
  };
  // Same as le32 for a two-byte field: low byte, then high byte.
  auto le16 = [&](uint16_t v) {
    bytes.append(static_cast<char>(v));
    bytes.append(static_cast<char>(v >> 8));
  };
  // RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the fmt chunk with its
  // header and 8 of the data header make the 36, plus the samples.
  le32(36 + data);
  bytes.append("WAVEfmt ");
  // Fmt chunk body of 16 bytes; the next two fields are format 1 (PCM) and channel count 1 (mono).
  le32(16);
  le16(1);
  le16(1);
  // Sample rate 8 000, then byte rate 8 000 = rate × 1 channel × 1 byte per sample.
  le32(8000);
  le32(8000);
  // Block align of 1 byte per sample frame and 8 bits per sample.
  le16(1);
  le16(8);
  bytes.append("data");
  le32(data);
  // 8-bit PCM samples are unsigned, so 0x80 is the midpoint: the track is silence of the exact
  // length the time columns are checked against.
  bytes.append(QByteArray(static_cast<qsizetype>(data), '\x80'));
  QFile file(path);
  // An ASSERT in a void helper only returns from the helper; the calling test goes on, with the
  // failure recorded.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Makes a file of exactly `size` bytes by resizing it, without writing content; size 0 leaves an
// empty file.
void WriteSized(const QString& path, qint64 size) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(size));
}

// Gathers one column of every row top to bottom, so a whole column can be compared with one
// expected list.
QStringList Column(const TBurningList* list, int column) {
  QStringList cells;
  for (int row = 0; row < list->rowCount(); ++row) cells << list->Cells(row).value(column);
  return cells;
}

// Every entry of the combo box in order, current item or not.
QStringList ComboItems(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// Waits for the explorer list to show `folder`.
void ShowFolder(TExplorerPanel* explorer, const QString& folder) {
  // The spy exists before SetFolder so a FolderReady sent during the call itself is still caught.
  QSignalSpy ready(explorer, &TExplorerPanel::FolderReady);
  // A folder that is already loaded sends nothing new, so the wait below is skipped then.
  explorer->SetFolder(folder);
  if (!explorer->FolderLoaded()) {
    // Up to 20 seconds for the folder to be read; a failure names the folder.
    ASSERT_TRUE(ready.wait(20000)) << folder.toStdString();
  }
  // The model hands rows over in batches after the folder was read.
  for (int i = 0; i < 50 && explorer->Items().empty(); ++i) QTest::qWait(20);
}

// Starts the window without the drive plug-in, the case where no drives can be reached.
class NoDriveStart : public MainWindowTest {
  bool WithPlugin() const override { return false; }
};

TEST_F(NoDriveStart, DisablesTheWindowAndSaysWhy) {
  // Exactly one message comes up at start when there are no drives.
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_EQ(prompter.prompts[0].text,
            "Error initializing ASPI Layer, Please visit support page, "
            "http://melvaro.example.org for more information");
  // The window stays disabled and hidden, yet the temp work folder is still made.
  EXPECT_FALSE(Window().isEnabled());
  EXPECT_FALSE(Window().isVisible());
  EXPECT_TRUE(QDir(Folder() + "/temp").exists());
}

// With drives, creation asks nothing, leaves the window enabled and hidden, and starts with an
// unchanged task.
TEST_F(MainWindowTest, CreationMakesTheWorkFolderAndAsksNothing) {
  EXPECT_TRUE(prompter.prompts.empty());
  EXPECT_TRUE(Window().isEnabled());
  EXPECT_FALSE(Window().isVisible());
  EXPECT_TRUE(QDir(Folder() + "/temp").exists());
  EXPECT_EQ(Window().WorkFolder(), Folder() + "/temp");
  EXPECT_FALSE(Window().TaskChanged());
}

TEST_F(MainWindowTest, ListsHaveTheirColumnsAndNames) {
  struct TColumn {
    const char* header;
    int width;
  };
  // Checks a list's columns by header text and pixel width, then that it selects whole rows,
  // several at a time, with the given edit triggers and a grid; the ASSERT inside only leaves the
  // lambda.
  auto check = [](const TBurningList* list, std::vector<TColumn> columns,
                  QAbstractItemView::EditTriggers edits) {
    ASSERT_EQ(list->columnCount(), static_cast<int>(columns.size()));
    for (int c = 0; c < list->columnCount(); ++c) {
      EXPECT_EQ(list->horizontalHeaderItem(c)->text(), columns[c].header);
      EXPECT_EQ(list->columnWidth(c), columns[c].width) << columns[c].header;
    }
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->editTriggers(), edits);
    EXPECT_TRUE(list->showGrid());
  };
  // The Audio CD list's title and performer (its CD-Text) are edited in place.
  check(Window().TrackBox(),
        {{"Track", 100},
         {"File Name", 300},
         {"Type", 120},
         {"Time (Hour : Minute : Second)", 185},
         {"Title", 140},
         {"Performer", 120}},
        QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // The MP3 disc list has two columns and no editing.
  check(Window().Clbox(), {{"File Name", 320}, {"File Size (Byte)", 150}},
        QAbstractItemView::NoEditTriggers);
  // These object names are found by findChild, so renaming a widget breaks both the lookup here
  // and any code that finds it by name; each needs a non-empty accessible name.
  EXPECT_EQ(Window().objectName(), "TForm1");
  for (const char* name : {"TrackBox", "clbox", "cbDrives", "lDrive", "lbFiles", "ProgressBar1",
                           "ImgLength", "ImgSize"}) {
    auto* widget = Window().findChild<QWidget*>(name);
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
  }
  // The drive box is read-only and shows up to 8 drives before it scrolls.
  EXPECT_EQ(Window().DriveCombo()->accessibleName(), "Drive:");
  EXPECT_EQ(Window().DriveCombo()->maxVisibleItems(), 8);
  EXPECT_FALSE(Window().DriveCombo()->isEditable());
}

TEST_F(MainWindowTest, ToolButtonsCarryTheirHints) {
  // Each tool button is looked up by object name and must carry exactly this tooltip.
  const std::map<QString, QString> hints = {
      {"tbNew", "Creates a new task"},
      {"tbOpen", "Opens an existing task"},
      {"tbSave", "Saves current task"},
      {"tbPlay", "Plays the selected audio file"},
      {"tbStop", "Stops playing"},
      {"tbInfo", "Displays the information of the selected audio file"},
      {"tbEject", "Ejects the disc"},
      {"tbDriveInfo", "Displays the information of the drive"},
      {"tbDiscInfo", "Displays the information of the disc"},
      {"tbBurn", "Burns the current task"},
      {"tbErase", "Erases a CD \\ DVD"},
      {"tbBuildIso", "Builds ISO"},
      {"tbBurnIso", "Burns ISO"},
      {"tbOptions", "Options"},
      {"tbAbout", "About"},
      {"tbHelp", "Help"}};
  for (const auto& [name, hint] : hints) {
    auto* button = Window().findChild<QToolButton*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    EXPECT_EQ(button->toolTip(), hint) << name.toStdString();
    EXPECT_FALSE(button->accessibleName().isEmpty()) << name.toStdString();
  }
  // The FileBar order with each separator written as "|": three task actions, a separator, then
  // the three player actions.
  QStringList fileBar;
  for (QAction* a : Window().ToolBar("FileBar")->actions())
    fileBar << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
  EXPECT_EQ(fileBar,
            QStringList({"actNew", "actOpen", "actSave", "|", "actPlay", "actStop", "actInfo"}));
}

TEST_F(MainWindowTest, MenusHoldEveryEntry) {
  // Flattens the menu bar into indented text, two spaces for each level down; second-level
  // separators are skipped, and a top entry without a menu (Options) stands alone.
  QStringList entries;
  for (QAction* top : Window().menuBar()->actions()) {
    entries << top->text();
    if (!top->menu()) continue;
    for (QAction* a : top->menu()->actions()) {
      if (a->isSeparator()) continue;
      entries << "  " + a->text();
      if (a->menu())
        for (QAction* b : a->menu()->actions()) entries << "    " + b->text();
    }
  }
  EXPECT_EQ(entries, QStringList({"&Task",
                                  "  &New",
                                  "  &Open",
                                  "  &Save",
                                  "&Edit",
                                  "  Add &files...",
                                  "  Add f&older...",
                                  "  &Remove the selected file",
                                  "  Remove all files",
                                  "D&isc",
                                  "  E&ject",
                                  "  D&river Information",
                                  "  D&isk Information",
                                  "&Operation",
                                  "  &Burn Disc",
                                  "  &Copy Disc",
                                  "  Er&ase Disc",
                                  "I&SO Image",
                                  "  B&uild .ISO Image",
                                  "  Bu&rn .ISO Image",
                                  "O&ptions",
                                  "Too&ls",
                                  "  &Check the latest version",
                                  "&Help",
                                  "  Co&ntent",
                                  "  Con&tact Us",
                                  "    Te&chnical Support",
                                  "    Sa&le Support",
                                  "  O&ur Homepage",
                                  "  &About"}));
  // The list's context menu, found by object name; its separators are left out of the comparison.
  auto* popup = Window().findChild<QMenu*>("PopupMenu");
  ASSERT_NE(popup, nullptr);
  QStringList items;
  for (QAction* a : popup->actions())
    if (!a->isSeparator()) items << a->text();
  EXPECT_EQ(items, QStringList({"Pl&ay", "Sto&p", "&Remove", "Remove &All", "Add &files...",
                                "Add f&older..."}));
}

// The Audio CD task shows the track list, the time label and the audio file mask, with the burn
// bar in the second-last place.
TEST_F(MainWindowTest, AudioCdTask) {
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  EXPECT_EQ(Window().Mode(), TForm1::AudioCd);
  EXPECT_EQ(Window().windowTitle(), "Melvaro V2.7 - Burn Audio CD");
  EXPECT_TRUE(Window().isVisible());
  EXPECT_EQ(Window().ToolBarOrder(), QStringList({"FileBar", "DriveBar", "BurnBar", "HelpBar"}));
  EXPECT_TRUE(Window().TrackBox()->isVisible());
  EXPECT_FALSE(Window().Clbox()->isVisible());
  EXPECT_EQ(Window().Explorer()->Mask(), "*.wav;*.mp3;*.flac;*.ogg;*.oga;*.opus;*.aif;*.aiff");
  EXPECT_TRUE(Window().findChild<QWidget*>("ImgLength")->isVisible());
  EXPECT_FALSE(Window().findChild<QWidget*>("ImgSize")->isVisible());
  // The three default recorders write CD-R.
  const QStringList items = ComboItems(Window().DriveCombo());
  ASSERT_EQ(items.size(), 3);
  EXPECT_TRUE(items[0].endsWith(":MELVARO VIRTUAL DVD-RW 1.00")) << items[0].toStdString();
  EXPECT_TRUE(items[1].endsWith(":MELVARO VIRTUAL CD-RW 1.00")) << items[1].toStdString();
  EXPECT_TRUE(items[2].endsWith(":MELVARO VIRTUAL BD-RE 1.00")) << items[2].toStdString();
  EXPECT_EQ(items[0].at(1), ':');
  EXPECT_EQ(Window().DriveCombo()->currentIndex(), 0);
  // The drive box tooltip repeats the current entry, so a name cut off by the box width can still
  // be read.
  EXPECT_EQ(Window().DriveCombo()->toolTip(), items[0]);
  EXPECT_TRUE(Window().BurnAction()->isEnabled());
  EXPECT_TRUE(prompter.prompts.empty());
}

// The MP3 disc task lists the burner's devices in their own order and selects the first one that
// writes.
TEST_F(MainWindowTest, Mp3DiscTaskSelectsTheFirstWriter) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  EXPECT_EQ(Window().Mode(), TForm1::Mp3Disc);
  EXPECT_EQ(Window().windowTitle(), "Melvaro V2.7 - Burn MP3 disc");
  EXPECT_EQ(Window().ToolBarOrder(), QStringList({"FileBar", "DriveBar", "BurnBar", "HelpBar"}));
  EXPECT_FALSE(Window().TrackBox()->isVisible());
  EXPECT_TRUE(Window().Clbox()->isVisible());
  EXPECT_EQ(Window().Explorer()->Mask(), "*.mp3");
  EXPECT_FALSE(Window().findChild<QWidget*>("ImgLength")->isVisible());
  EXPECT_TRUE(Window().findChild<QWidget*>("ImgSize")->isVisible());
  const auto& list = Window().Burner().DeviceList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(ComboItems(Window().DriveCombo()),
            QStringList({QString::fromStdString(list[0]), QString::fromStdString(list[1]),
                         QString::fromStdString(list[2])}));
  EXPECT_EQ(Window().DriveCombo()->currentIndex(), 0);
  EXPECT_EQ(Window().DriveCombo()->toolTip(), QString::fromStdString(list[0]));
  // Choosing the entry also sets the burner's device, and the label shows its letter as "Drive
  // X:".
  EXPECT_EQ(Window().Burner().DeviceName(), list[0]);
  EXPECT_TRUE(Window().BurnAction()->isEnabled());
  EXPECT_EQ(Window().DriveLabel()->text(),
            QStringLiteral("Drive %1:").arg(QLatin1Char(Window().Burner().DriveLetter())));
}

// The image task uses the MP3 disc mode for its list, but swaps the burn bar for the image bar and
// shows every file type.
TEST_F(MainWindowTest, ImageTaskLeavesTheLastDriveSelected) {
  Window().PrepareTask(TTask::Image, "Melvaro V2.7 - Build / Burn .ISO");
  EXPECT_EQ(Window().Mode(), TForm1::Mp3Disc);
  EXPECT_EQ(Window().windowTitle(), "Melvaro V2.7 - Build / Burn .ISO");
  EXPECT_EQ(Window().ToolBarOrder(), QStringList({"FileBar", "DriveBar", "ImageBar", "HelpBar"}));
  EXPECT_TRUE(Window().Clbox()->isVisible());
  EXPECT_EQ(Window().Explorer()->Mask(), "*.*");
  // Here the selection is left at the last of the three drives, index 2, and the burner follows
  // it.
  EXPECT_EQ(Window().DriveCombo()->currentIndex(), 2);
  EXPECT_EQ(Window().Burner().DeviceName(), Window().Burner().DeviceList().at(2));
  // Back to a burn task: the burn bar returns, the image bar goes.
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  EXPECT_EQ(Window().ToolBarOrder(), QStringList({"FileBar", "DriveBar", "BurnBar", "HelpBar"}));
}

// A read-only drive first, then a CD-R writer.
class ReaderThenCdrWriter : public MainWindowTest {
  QByteArray Drives() const override { return QByteArray(test::kReadOnlyDrive) + test::kCdrDrive; }
};

// The first drive cannot write, so the MP3 disc task selects index 1 and Burn stays enabled.
TEST_F(ReaderThenCdrWriter, Mp3DiscTaskSelectsTheSecondDrive) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  EXPECT_EQ(Window().DriveCombo()->currentIndex(), 1);
  EXPECT_TRUE(Window().BurnAction()->isEnabled());
  // The audio writer lists the CD-R writer alone.
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  const QStringList items = ComboItems(Window().DriveCombo());
  ASSERT_EQ(items.size(), 1);
  EXPECT_TRUE(items[0].endsWith(":MELVARO VIRTUAL CD-R 1.10")) << items[0].toStdString();
}

// A single drive that writes only CD-RW.
class CdrwOnlyWriter : public MainWindowTest {
  QByteArray Drives() const override { return test::kCdrwOnlyDrive; }
};

// The MP3 disc list shows the drive but leaves Burn disabled; only the audio list, which comes up
// empty, brings the information message.
TEST_F(CdrwOnlyWriter, LeavesBurnDisabledAndTheAudioListEmpty) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  EXPECT_EQ(Window().DriveCombo()->count(), 1);
  EXPECT_FALSE(Window().BurnAction()->isEnabled());
  EXPECT_TRUE(prompter.prompts.empty());
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  EXPECT_EQ(Window().DriveCombo()->count(), 0);
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_EQ(prompter.prompts[0].text, "There are no compatible CDR drives reported.");
  EXPECT_EQ(prompter.prompts[0].caption, "Information");
}

// The audio writer sees the same three drives as the MP3 burner.
TEST_F(MainWindowTest, AudioWriterDriveMembers) {
  TCDWriterXP& writer = Window().AudioWriter();
  ASSERT_EQ(writer.DriveCount(), 3);
  EXPECT_EQ(writer.DriveNameAt(0), "MELVARO VIRTUAL DVD-RW");
  EXPECT_EQ(writer.DriveNameAt(1), "MELVARO VIRTUAL CD-RW");
  EXPECT_EQ(writer.DriveNameAt(2), "MELVARO VIRTUAL BD-RE");
  EXPECT_EQ(writer.DriveDetailAt(1), "1.00");
  EXPECT_EQ(writer.DriveLetterAt(0).size(), 1);
  EXPECT_NE(writer.DriveLetterAt(0), writer.DriveLetterAt(1));
  // Index 3 is past the last drive: an empty name, and selecting it fails.
  EXPECT_EQ(writer.DriveNameAt(3), "");
  EXPECT_FALSE(writer.SelectDrive(3));
  // With no drive selected, eject fails and the maximum speed reads 0.
  EXPECT_FALSE(writer.EjectDisc());
  EXPECT_EQ(writer.GetWriterMaxSpeed(), 0);
  ASSERT_TRUE(writer.SelectDrive(1));
  // 40 is the speed factor: 40 × 176.4 kB/s = 7 056 kB/s.
  EXPECT_EQ(writer.GetWriterMaxSpeed(), 40);  // 7 056 kB/s
  // Speed factor 8 is stored on the device in kB/s: 8 × 176.4 = 1 411.2, kept as 1411.
  EXPECT_TRUE(writer.SetWriterSpeed(8));
  EXPECT_EQ(writer.Device().WriteSpeed(), 1411);
  // The selected drive has no disc, so nothing is recorded, and eject now succeeds.
  EXPECT_FALSE(writer.DiscLoaded());  // no medium
  EXPECT_EQ(writer.RecordedSize(), 0);
  EXPECT_TRUE(writer.EjectDisc());
}

TEST_F(MainWindowTest, TrackRowsTotalsAndRemoval) {
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  const QString a = Folder() + "/a.wav", b = Folder() + "/b b.wav", bad = Folder() + "/bad.mp3";
  WriteWav(a, 185400);
  WriteWav(b, 184500);
  WriteSized(bad, 100);
  // The duplicate `a` is kept as a row of its own, and the 100-byte bad.mp3 still gets a row.
  Window().AddTracks({a, b, bad, a});
  const TBurningList* list = Window().TrackBox();
  // Captions count from Track 0 in the order added.
  EXPECT_EQ(Column(list, 0), QStringList({"Track 0", "Track 1", "Track 2", "Track 3"}));
  EXPECT_EQ(Column(list, 1), QStringList({a, b, bad, a}));
  EXPECT_EQ(Column(list, 2), QStringList({"WAV", "WAV", "MP3", "WAV"}));
  // Times drop the fraction: 185 400 ms is 185 s, shown 0 : 3 : 5, and 184 500 ms is 184 s, 0 : 3
  // : 4; the unreadable file shows Error.
  EXPECT_EQ(Column(list, 3), QStringList({"0 : 3 : 5", "0 : 3 : 4", "Error", "0 : 3 : 5"}));
  Window().UpdateCapacityBar();
  // 554 seconds: the Error row adds nothing to the total.
  EXPECT_EQ(Window().TotalTime(), 185 + 184 + 185);
  EXPECT_EQ(Window().CapacityBar()->BarWidth(), 105);  // 554 × 0.19 = 105.26
  // 554 s = 9 minutes 14 seconds.
  EXPECT_EQ(Window().CapacityBar()->Hint(), "Time(Hour : Minute : Second) - 0 : 9 : 14");

  // Remove with nothing selected marks the task changed and changes no row.
  Window().SetTaskChanged(false);
  // Nothing selected: RemoveSelected still sets the changed mark, but keeps all 4 rows.
  Window().TrackBox()->clearSelection();
  Window().RemoveSelected();
  EXPECT_EQ(list->rowCount(), 4);
  EXPECT_TRUE(Window().TaskChanged());
  // The Delete key removes the selection; the other rows keep their captions.
  Window().TrackBox()->selectRow(1);
  // Removing row 1 does not renumber the rest: Track 0, Track 2 and Track 3 remain, and the total
  // drops to 185 + 185 = 370.
  QTest::keyClick(Window().TrackBox(), Qt::Key_Delete);
  EXPECT_EQ(Column(list, 0), QStringList({"Track 0", "Track 2", "Track 3"}));
  EXPECT_EQ(Window().TotalTime(), 370);
  Window().AddTracks({b});
  // The new row is captioned by the row it lands on, index 3, so two rows read Track 3.
  EXPECT_EQ(Column(list, 0).last(), "Track 3");

  // Replaces every row with one of 1 : 2 : 5, that is 3 725 s; at the same 0.19 scale that is
  // 707.75, shown as a width of 708.
  Window().LoadTrackRows({{"/x.mp3", "MP3", "1 : 2 : 5"}});
  Window().UpdateCapacityBar();
  EXPECT_EQ(Window().CapacityBar()->BarWidth(), 708);
  EXPECT_EQ(Window().CapacityBar()->Hint(), "Time(Hour : Minute : Second) - 1 : 2 : 5");
  // An empty list leaves a zero-width bar and a zero time hint.
  Window().RemoveAll();
  EXPECT_EQ(list->rowCount(), 0);
  EXPECT_EQ(Window().CapacityBar()->BarWidth(), 0);
  EXPECT_EQ(Window().CapacityBar()->Hint(), "Time(Hour : Minute : Second) - 0 :0 : 0");
}

TEST_F(MainWindowTest, DiscRowsTotalsAndTheCapacityBar) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  // Sizes below are in binary megabytes (1 048 576 bytes), which the hint shows as MB.
  const int64_t mib = 1048576;
  QDir(Folder()).mkpath("album/cd 2");
  // A 700 MB image shows the hint "700 MB" and a bar 129 pixels wide.
  WriteSized(Folder() + "/big.iso", 700 * mib);
  WriteSized(Folder() + "/album/one.mp3", 3000);
  WriteSized(Folder() + "/album/cd 2/two.mp3", 4000);
  WriteSized(Folder() + "/empty.mp3", 0);
  Window().AddDiscRows({Folder() + "/big.iso"});
  Window().UpdateCapacityBar();
  EXPECT_EQ(Window().CapacityBar()->Hint(), "700 MB");
  EXPECT_EQ(Window().CapacityBar()->BarWidth(), 129);
  // A folder row ends in a slash and sums every file below it, 3 000 + 4 000 = 7 000; a zero-byte
  // file shows an empty size cell.
  Window().AddDiscRows({Folder() + "/album", Folder() + "/empty.mp3"});
  const TBurningList* list = Window().Clbox();
  EXPECT_EQ(Column(list, 0),
            QStringList({Folder() + "/big.iso", Folder() + "/album/", Folder() + "/empty.mp3"}));
  // Sizes are written with the current locale's digit grouping.
  EXPECT_EQ(Column(list, 1),
            QStringList({QLocale().toString(700 * mib), QLocale().toString(7000), ""}));
  EXPECT_EQ(Window().TotalSize(), 700 * mib + 7000);

  // LoadDiscRows with nothing empties the list first; a 4 482 MB image then gives a width of 827.
  WriteSized(Folder() + "/dvd.iso", 4482 * mib);
  Window().LoadDiscRows({});
  Window().AddDiscRows({Folder() + "/dvd.iso"});
  Window().UpdateCapacityBar();
  EXPECT_EQ(Window().CapacityBar()->BarWidth(), 827);
  Window().RemoveAll();
  // After RemoveAll the hint reads 0 MB and the bar has no width.
  EXPECT_EQ(Window().CapacityBar()->Hint(), "0 MB");
  EXPECT_EQ(Window().CapacityBar()->BarWidth(), 0);
}

// The folder tree shows the chosen folder open down to it, also once the folders above
// it have been read (they arrive after the choice).
TEST_F(MainWindowTest, TheFolderTreeOpensDownToTheChosenFolder) {
  // Four folder levels below the test folder, so the tree has several parents to expand.
  const QString deep = Folder() + "/a/b/c/d";
  ASSERT_TRUE(QDir().mkpath(deep));
  TExplorerPanel* explorer = Window().Explorer();
  ShowFolder(explorer, deep);
  QTreeView* tree = explorer->FolderTree();
  // True only when the tree has a current item and every item above it is expanded.
  auto opened = [&] {
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid()) return false;
    for (QModelIndex above = current.parent(); above.isValid(); above = above.parent())
      if (!tree->isExpanded(above)) return false;
    return true;
  };
  EXPECT_TRUE(opened()) << "when chosen";
  EXPECT_EQ(explorer->TreeFolder(), deep);
  // Let the tree read the folders above and lay out what arrives.
  QTest::qWait(300);
  EXPECT_TRUE(opened()) << "after the folders above were read";
}

TEST_F(MainWindowTest, DropsTakeTheSelectedFilesOfTheExplorerList) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  const QString music = Folder() + "/music";
  // A folder named like an MP3 file: it matches the mask, but it is a folder.
  QDir(Folder()).mkpath("music/folder.mp3");
  WriteSized(music + "/a.mp3", 2048);
  WriteSized(music + "/b.MP3", 1000);
  // c.txt falls outside the "*.mp3" mask and is not listed.
  WriteSized(music + "/c.txt", 10);
  TExplorerPanel* explorer = Window().Explorer();
  ShowFolder(explorer, music);
  QStringList captions;
  for (const auto& item : explorer->Items()) captions << item.caption + "=" + item.sizeText;
  // ".." and folders come first with a blank size; the mask matches b.MP3 in upper case; 2 048
  // bytes show as 2 KB and 1 000 as 1 KB.
  EXPECT_EQ(captions, QStringList({"..= ", "folder.mp3= ", "a.mp3=2 KB", "b.MP3=1 KB"}));

  // ".." and the folder are selected too, but only the two files are taken.
  explorer->SelectCaptions({"folder.mp3", "a.mp3", "b.MP3", ".."});
  Window().SetTaskChanged(false);
  Window().DropFromExplorer();
  // Each drop adds the selected files again, so the same files appear twice.
  Window().DropFromExplorer();  // duplicates are kept
  EXPECT_EQ(Column(Window().Clbox(), 0),
            QStringList({music + "/a.mp3", music + "/b.MP3", music + "/a.mp3", music + "/b.MP3"}));
  // Two drops of 2 048 + 1 000 bytes; 6 096 bytes is below one MB, so the hint reads 0 MB.
  EXPECT_EQ(Window().TotalSize(), 2 * 3048);
  EXPECT_EQ(Window().CapacityBar()->Hint(), "0 MB");
  EXPECT_TRUE(Window().TaskChanged());

  // The drives view adds nothing, yet marks the task changed.
  ShowFolder(explorer, QString());
  EXPECT_EQ(explorer->CurrentFolder(), "Drives");
  explorer->FileList()->selectAll();
  Window().SetTaskChanged(false);
  // Dropping from the drives view adds no row, yet still sets the changed mark.
  Window().DropFromExplorer();
  EXPECT_EQ(Window().Clbox()->rowCount(), 4);
  EXPECT_TRUE(Window().TaskChanged());
}

TEST_F(MainWindowTest, DropsTakeTheFolderTheFileListShowsAfterTheTreeMoved) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  const QString music = Folder() + "/music";
  QDir(Folder()).mkpath("music");
  WriteSized(music + "/a.mp3", 2048);
  // Same name, other size: the size column below shows which folder the drop read from.
  WriteSized(Folder() + "/a.mp3", 5000);  // the same name one folder up
  TExplorerPanel* explorer = Window().Explorer();
  ShowFolder(explorer, music);
  explorer->SelectCaptions({"a.mp3"});
  // The arrow keys move the tree on without reading the folder into the list.
  QTest::keyClick(explorer->FolderTree(), Qt::Key_Up);
  ASSERT_NE(explorer->TreeFolder(), music);
  ASSERT_EQ(explorer->CurrentFolder(), music);
  // The drop uses the folder the file list shows: size 2 048, not the 5 000 of the file one folder
  // up.
  Window().DropFromExplorer();
  EXPECT_EQ(Column(Window().Clbox(), 0), QStringList({music + "/a.mp3"}));
  EXPECT_EQ(Column(Window().Clbox(), 1), QStringList({QLocale().toString(2048)}));

  // A press in the file list brings the tree back to the list's folder.
  QTest::mouseClick(explorer->FileList()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(explorer->TreeFolder(), music);
  EXPECT_EQ(explorer->CurrentFolder(), music);
}

TEST_F(MainWindowTest, DragsAreAcceptedFromTheFileListAndTheFileManagerOnly) {
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  TBurningList* list = Window().TrackBox();
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(Folder() + "/x.mp3")});
  QMimeData text;
  text.setText("x.mp3");
  // Drags holding file URLs are accepted from the explorer file list and from outside the program
  // (a null source), but not from the folder tree; plain text is refused even from outside.
  EXPECT_TRUE(list->AcceptsDrag(Window().Explorer()->FileList(), &files));
  EXPECT_FALSE(list->AcceptsDrag(Window().Explorer()->FolderTree(), &files));
  EXPECT_TRUE(list->AcceptsDrag(nullptr, &files));
  EXPECT_FALSE(list->AcceptsDrag(nullptr, &text));

  // A drop from the file manager: audio files, and the audio files of a folder.
  QDir(Folder()).mkpath("cd/disc 1");
  // A folder with a nested subfolder, a non-audio file beside the tracks, and a single file.
  WriteWav(Folder() + "/cd/disc 1/02.wav", 1000);
  WriteWav(Folder() + "/cd/01.wav", 2000);
  WriteSized(Folder() + "/cd/cover.jpg", 10);
  WriteWav(Folder() + "/single.wav", 3000);
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(Folder() + "/single.wav"),
                   QUrl::fromLocalFile(Folder() + "/cd"),
                   QUrl::fromLocalFile(Folder() + "/cd/cover.jpg")});
  // A drop whose source is the folder tree is refused and adds nothing.
  EXPECT_FALSE(list->Drop(Window().Explorer()->FolderTree(), &dropped));
  EXPECT_EQ(list->rowCount(), 0);
  // From outside, the single file is taken and the folder is expanded into its audio files, its
  // own before its subfolder's; cover.jpg is skipped.
  EXPECT_TRUE(list->Drop(nullptr, &dropped));
  EXPECT_EQ(Column(list, 1), QStringList({Folder() + "/single.wav", Folder() + "/cd/01.wav",
                                          Folder() + "/cd/disc 1/02.wav"}));
  // 3 000, 2 000 and 1 000 ms of silence show as 3, 2 and 1 seconds.
  EXPECT_EQ(Column(list, 3), QStringList({"0 : 0 : 3", "0 : 0 : 2", "0 : 0 : 1"}));
  EXPECT_TRUE(Window().TaskChanged());
}

TEST_F(MainWindowTest, AddCommandsUseTheFileDialogs) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  QDir(Folder()).mkpath("album");
  WriteSized(Folder() + "/album/x.mp3", 5000);
  WriteSized(Folder() + "/y.mp3", 1);
  // Dialog answers are set before the command that asks; a list answers the open-files dialog, a
  // path the folder dialog.
  prompter.Answer(QStringList({Folder() + "/y.mp3"}));
  Window().AddFilesCommand();
  prompter.Answer(Folder() + "/album");
  Window().AddFolderCommand();
  // An empty answer cancels the folder dialog and adds nothing.
  prompter.Answer(QString());
  Window().AddFolderCommand();  // cancelled
  EXPECT_EQ(Column(Window().Clbox(), 0), QStringList({Folder() + "/y.mp3", Folder() + "/album/"}));
  // 1 byte from y.mp3 plus 5 000 from the folder.
  EXPECT_EQ(Window().TotalSize(), 5001);
}

TEST_F(MainWindowTest, TaskFilesRoundTripThroughTheWindow) {
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  // The folder name holds "|" and "*", which the task file also uses between fields, and a
  // non-ASCII letter.
  const QString odd = Folder() + "/odd|na*me ü";
  QDir().mkpath(odd);
  WriteWav(odd + "/t r|ack.wav", 61000);
  // The missing file still gets a row, with Error as its time.
  Window().AddTracks({odd + "/t r|ack.wav", Folder() + "/missing.mp3"});
  const auto rows = Window().TrackRows();
  // Given without an extension, the name is saved as list.cdt.
  prompter.Answer(Folder() + "/list");
  EXPECT_EQ(Window().SaveTask(), TForm1::TSaveResult::Saved);
  EXPECT_FALSE(Window().TaskChanged());
  QFile saved(Folder() + "/list.cdt");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // One line a row, "name|type/time" ending in CR LF, written as UTF-8; the "|" inside the path is
  // kept as it is.
  EXPECT_EQ(
      saved.readAll(),
      (odd + "/t r|ack.wav|WAV/0 : 1 : 1\r\n" + Folder() + "/missing.mp3|MP3/Error\r\n").toUtf8());
  EXPECT_EQ(prompter.prompts.back().filter, "Audio CD Task File (*.cdt)");

  Window().RemoveAll();
  prompter.Answer(Folder() + "/list.cdt");
  Window().OpenTask();
  EXPECT_EQ(Window().TrackRows(), rows);
  // After a load the track column holds bare numbers, not "Track n" as when files are added.
  EXPECT_EQ(Column(Window().TrackBox(), 0), QStringList({"0", "1"}));
  EXPECT_FALSE(Window().TaskChanged());
  // 61 000 ms is 61 s; the missing file adds nothing.
  EXPECT_EQ(Window().CapacityBar()->Hint(), "Time(Hour : Minute : Second) - 0 : 1 : 1");

  // A file that cannot be read is reported and the list stays.
  Window().SetTaskChanged(true);
  prompter.Answer(Folder() + "/nothing here.cdt");
  Window().OpenTask();
  EXPECT_EQ(Window().TrackRows(), rows);
  EXPECT_TRUE(Window().TaskChanged());
  // The message names the file that could not be read, and the rows stay.
  EXPECT_TRUE(prompter.Messages().last().contains("nothing here.cdt"));
}

TEST_F(MainWindowTest, HugeNumbersInATaskFileHoldTheTotalsAtTheLargest) {
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  // 2562047788015215 : 30 : 7 is the largest count of seconds; 3000000000000000 hours
  // have more seconds than 64 bits hold.
  const QByteArray largest = "2562047788015215 : 30 : 7";
  struct TCase {
    const char* name;
    QByteArray text;
    int64_t total;
  };
  // A row too large for 64 bits adds nothing (first and last cases), while sums past the maximum
  // stay at it; the MP3 sizes carry thousands separators.
  const TCase cases[] = {
      {"tracks.cdt", "/a.wav|WAV/3000000000000000 : 0 : 0\r\n/b.wav|WAV/0 : 1 : 0\r\n", 60},
      {"tracks.cdt", "/a.wav|WAV/" + largest + "\r\n", kLargest},
      {"tracks.cdt", "/a.wav|WAV/" + largest + "\r\n/b.wav|WAV/" + largest + "\r\n", kLargest},
      {"tracks.cdt", "/a.wav|WAV/" + largest + "\r\n/b.wav|WAV/0 : 0 : 1\r\n", kLargest},
      {"files.mpt", "/a.iso*9,000,000,000,000,000,000/\r\n/b.iso*9,000,000,000,000,000,000/\r\n",
       kLargest},
      {"files.mpt", "/a.iso*99,999,999,999,999,999,999/\r\n/b.iso*1,000/\r\n", 1000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // The extension picks the task that opens the file.
    const bool audio = QString(c.name).endsWith(".cdt");
    if (audio)
      Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
    else
      Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
    QFile file(Folder() + "/" + c.name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.text);
    file.close();
    prompter.Answer(file.fileName());
    Window().OpenTask();
    const TCapacityBar* bar = Window().CapacityBar();
    if (audio) {
      EXPECT_EQ(Window().TotalTime(), c.total);
      EXPECT_EQ(bar->Hint(), TimeHint(c.total));
    } else {
      EXPECT_EQ(Window().TotalSize(), c.total);
      EXPECT_EQ(bar->Hint(), SizeHint(c.total));
    }
    // A total beyond the scale fills the bar as far as a widget reaches.
    if (c.total == kLargest)
      EXPECT_EQ(bar->BarWidth(), bar->maximumWidth());
    else
      EXPECT_LT(bar->BarWidth(), 1000);
  }
}

TEST_F(MainWindowTest, EmptyAndMalformedMp3TaskFiles) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  WriteSized(Folder() + "/empty.mpt", 0);
  QFile bad(Folder() + "/bad.mpt");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("/a*b/c*1,234/\nno separators\r\n");
  bad.close();
  // A row and the changed mark are set first, to see what opening an empty file does to them.
  Window().AddDiscRows({Folder() + "/empty.mpt"});
  Window().SetTaskChanged(true);
  prompter.Answer(Folder() + "/empty.mpt");
  // The empty file empties the list, yet the changed mark stays set.
  Window().OpenTask();
  EXPECT_EQ(Window().Clbox()->rowCount(), 0);
  EXPECT_TRUE(Window().TaskChanged());

  // A line without its fields: the file is refused and the list stays as it was.
  Window().AddDiscRows({Folder() + "/empty.mpt"});
  // Rows before the open, to show that a refused file leaves them unchanged.
  const auto rows = Window().DiscRows();
  prompter.prompts.clear();
  prompter.Answer(Folder() + "/bad.mpt");
  Window().OpenTask();
  EXPECT_EQ(Window().DiscRows(), rows);
  EXPECT_TRUE(Window().TaskChanged());
  ASSERT_EQ(prompter.Messages().size(), 1);
  EXPECT_EQ(prompter.Messages()[0],
            "Cannot open file \"" + Folder() +
                "/bad.mpt\". Line 2 is not a row of an MP3 disc task file.");
  EXPECT_EQ(prompter.prompts.back().icon, QMessageBox::Warning);

  bad.open(QIODevice::WriteOnly | QIODevice::Truncate);
  // The same first line, then a blank line ending in CR LF, which is skipped.
  bad.write("/a*b/c*1,234/\n\r\n");
  bad.close();
  prompter.Answer(Folder() + "/bad.mpt");
  Window().OpenTask();
  // The name keeps its own "*": the size is split off after the last one, then comes an empty
  // third cell, and "1,234" counts as 1 234 bytes.
  EXPECT_EQ(Window().DiscRows(), (std::vector<TDiscCells>{{"/a*b/c", "1,234", ""}}));
  EXPECT_EQ(Window().TotalSize(), 1234);
  // A file that opens cleanly clears the changed mark.
  EXPECT_FALSE(Window().TaskChanged());
}

TEST_F(MainWindowTest, RandomBytesOpenedAsATaskFileAreRefused) {
  // A fixed seed, so the same 4 000 bytes are tried every run; each is the low 8 bits of a draw.
  std::mt19937 random(4000);
  QByteArray noise(4000, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  for (const char* name : {"noise.cdt", "noise.mpt"}) {
    SCOPED_TRACE(name);
    const bool audio = QString(name).endsWith(".cdt");
    if (audio)
      Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
    else
      Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
    QFile file(Folder() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(noise);
    file.close();
    // One row is added first so that a refusal can be checked to keep it.
    if (audio)
      Window().AddTracks({Folder() + "/kept.wav"});
    else
      Window().AddDiscRows({Folder() + "/kept.mp3"});
    const auto tracks = Window().TrackRows();
    const auto files = Window().DiscRows();
    const QString hint = Window().CapacityBar()->Hint();
    prompter.prompts.clear();
    prompter.Answer(file.fileName());
    Window().OpenTask();
    EXPECT_EQ(Window().TrackRows(), tracks);
    EXPECT_EQ(Window().DiscRows(), files);
    EXPECT_EQ(Window().CapacityBar()->Hint(), hint);
    // Exactly one message, saying the file is not text and naming the task file type.
    EXPECT_EQ(prompter.Messages(),
              QStringList{"Cannot open file \"" + file.fileName() +
                          "\". It is not a text file, so it is not " +
                          (audio ? "an Audio CD task file." : "an MP3 disc task file.")});
    // The mark is cleared so that close asks nothing before the next round.
    Window().SetTaskChanged(false);
    Window().close();
  }
}

TEST_F(MainWindowTest, ANameWithALineBreakIsNotSavedButEveryOtherNameReadsBack) {
  for (const TTask task : {TTask::AudioCd, TTask::Mp3Disc}) {
    const bool audio = task == TTask::AudioCd;
    SCOPED_TRACE(audio ? "Audio CD" : "MP3 disc");
    Window().PrepareTask(task, "Melvaro");
    // Tab, a control character, "|", "*" and "/" in a name: all must survive a save and a reload.
    const QString odd = Folder() + "/tab\there \x01|*5/ x.mp3";
    // The only name a task file cannot keep is one holding a line break.
    const QString broken = Folder() + "/two\nlines.mp3";
    if (audio)
      Window().AddTracks({odd, broken});
    else
      Window().AddDiscRows({odd, broken});
    Window().SetTaskChanged(true);
    prompter.prompts.clear();
    // The line break is found before any dialog: the save fails, the mark stays, and the only
    // prompt is the message naming the file.
    EXPECT_EQ(Window().SaveTask(), TForm1::TSaveResult::Failed);
    EXPECT_TRUE(Window().TaskChanged());
    ASSERT_EQ(prompter.prompts.size(), 1u) << "no file name is asked for";
    EXPECT_EQ(prompter.prompts[0].text,
              "The task cannot be saved: the name \"" + broken +
                  "\" holds a line break, which a task file cannot keep. Remove it from the list "
                  "to save the task.");

    // Without it the list is saved and reads back row for row.
    Window().CurrentList()->selectRow(1);
    Window().RemoveSelected();
    const auto tracks = Window().TrackRows();
    const auto files = Window().DiscRows();
    prompter.Answer(Folder() + "/list");
    EXPECT_EQ(Window().SaveTask(), TForm1::TSaveResult::Saved);
    Window().RemoveAll();
    prompter.Answer(Folder() + (audio ? "/list.cdt" : "/list.mpt"));
    Window().OpenTask();
    EXPECT_EQ(Window().TrackRows(), tracks);
    EXPECT_EQ(Window().DiscRows(), files);
    EXPECT_EQ(audio ? Window().TrackRows().size() : Window().DiscRows().size(), 1u);
    Window().SetTaskChanged(false);
    Window().close();
  }
}

TEST_F(MainWindowTest, SaveClearsTheMarkEvenWhenCancelledButNotWhenItFails) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  Window().SetTaskChanged(true);
  // An empty answer cancels the save dialog, which still clears the changed mark.
  prompter.Answer(QString());
  EXPECT_EQ(Window().SaveTask(), TForm1::TSaveResult::Cancelled);
  EXPECT_FALSE(Window().TaskChanged());
  Window().SetTaskChanged(true);
  WriteSized(Folder() + "/file", 1);
  // The path runs through a regular file, so the file cannot be made: Failed, the mark stays, and
  // a message follows.
  prompter.Answer(Folder() + "/file/list.mpt");
  EXPECT_EQ(Window().SaveTask(), TForm1::TSaveResult::Failed);
  EXPECT_TRUE(Window().TaskChanged());
  EXPECT_EQ(prompter.prompts.back().kind, test::TPrompt::TKind::Message);
}

TEST_F(MainWindowTest, SaveAsksBeforeReplacingAFileUnderTheNameWithItsExtension) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  WriteSized(Folder() + "/a.mp3", 10);
  Window().AddDiscRows({Folder() + "/a.mp3"});
  const QString list = Folder() + "/list.mpt";
  QFile old(list);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("kept\r\n");
  old.close();
  auto text = [&list] {
    QFile file(list);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  // What is saved for a.mp3: "path*10/" and CR LF; 10 bytes are written without grouping.
  const QByteArray written = (Folder() + "/a.mp3*10/\r\n").toUtf8();

  // "list" typed: No shows the dialog again at the full name; cancelling it keeps the file.
  prompter.prompts.clear();
  // "list" is typed, and the window adds .mpt and asks about list.mpt itself; No opens the dialog
  // again at the full name, where the empty answer cancels.
  prompter.Answer(Folder() + "/list");
  prompter.Answer(QMessageBox::No);
  prompter.Answer(QString());
  EXPECT_EQ(Window().SaveTask(), TForm1::TSaveResult::Cancelled);
  EXPECT_EQ(text(), "kept\r\n");
  ASSERT_EQ(prompter.prompts.size(), 3u);
  EXPECT_EQ(prompter.prompts[1].kind, test::TPrompt::TKind::Message);
  EXPECT_EQ(prompter.prompts[1].text,
            QDir::toNativeSeparators(list) + " already exists.\nDo you want to replace it?");
  EXPECT_EQ(prompter.prompts[1].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(prompter.prompts[2].kind, test::TPrompt::TKind::SaveFile);
  EXPECT_EQ(prompter.prompts[2].folder, list);

  // No, then another name: that one is written.
  prompter.Answer(Folder() + "/list");
  prompter.Answer(QMessageBox::No);
  prompter.Answer(Folder() + "/other");
  EXPECT_EQ(Window().SaveTask(), TForm1::TSaveResult::Saved);
  EXPECT_EQ(text(), "kept\r\n");
  QFile other(Folder() + "/other.mpt");
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  EXPECT_EQ(other.readAll(), written);

  // Yes replaces it.
  prompter.Answer(Folder() + "/list");
  prompter.Answer(QMessageBox::Yes);
  EXPECT_EQ(Window().SaveTask(), TForm1::TSaveResult::Saved);
  EXPECT_EQ(text(), written);

  // The full name was the dialog's to ask about: nothing more is asked here.
  prompter.prompts.clear();
  // With the extension typed, the dialog asks about replacing, so the window asks nothing: one
  // prompt, the dialog itself.
  prompter.Answer(list);
  EXPECT_EQ(Window().SaveTask(), TForm1::TSaveResult::Saved);
  EXPECT_EQ(prompter.prompts.size(), 1u);
}

TEST_F(MainWindowTest, NewAsksToSaveAChangedTask) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  WriteSized(Folder() + "/a.mp3", 10);
  // AddPaths sets the changed mark.
  Window().AddPaths({Folder() + "/a.mp3"});
  ASSERT_TRUE(Window().TaskChanged());
  // Cancel at the Yes / No / Cancel query: NewTask returns false and the row stays.
  prompter.Answer(QMessageBox::Cancel);
  EXPECT_FALSE(Window().NewTask());
  EXPECT_EQ(Window().Clbox()->rowCount(), 1);
  EXPECT_EQ(prompter.prompts.back().text, "The task has been changed, save it?");
  EXPECT_EQ(prompter.prompts.back().caption, "Query");
  EXPECT_EQ(prompter.prompts.back().buttons,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Yes, then a cancelled save dialog: the lists are emptied all the same.
  prompter.Answer(QMessageBox::Yes);
  prompter.Answer(QString());
  EXPECT_TRUE(Window().NewTask());
  EXPECT_EQ(Window().Clbox()->rowCount(), 0);
  EXPECT_EQ(Window().CapacityBar()->Hint(), "");
  EXPECT_EQ(Window().CapacityBar()->BarWidth(), 0);
  EXPECT_FALSE(Window().TaskChanged());
  // Choosing a task asks before the list is emptied.
  Window().AddPaths({Folder() + "/a.mp3"});
  prompter.Answer(QMessageBox::No);
  Window().PrepareTask(TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD");
  EXPECT_EQ(Window().Clbox()->rowCount(), 0);
}

TEST_F(MainWindowTest, CloseQueryKeepsTheWindowOnCancelAndReturnsToTheStartScreen) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  WriteSized(Folder() + "/a.mp3", 10);
  Window().AddPaths({Folder() + "/a.mp3"});
  // Cancel at the close query keeps the window open and the mark set.
  prompter.Answer(QMessageBox::Cancel);
  EXPECT_FALSE(Window().close());
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(Window().TaskChanged());
  // No closes the window, shows the start screen, clears the mark and sets the closed flag; the
  // rows are kept.
  prompter.Answer(QMessageBox::No);
  EXPECT_TRUE(Window().close());
  EXPECT_FALSE(Window().isVisible());
  EXPECT_TRUE(start_->isVisible());
  EXPECT_FALSE(Window().TaskChanged());
  EXPECT_TRUE(Window().ClosedFlag());
  EXPECT_EQ(Window().Clbox()->rowCount(), 1);  // hidden, not emptied
  EXPECT_EQ(prompter.prompts.size(), 2u);
  // Closed: closing again asks nothing.
  Window().SetTaskChanged(true);
  EXPECT_TRUE(Window().CloseWindow());
  EXPECT_EQ(prompter.prompts.size(), 2u);
  // A cancelled save dialog clears the mark: the next close asks nothing.
  Window().show();
  EXPECT_FALSE(Window().ClosedFlag());
  // The cancelled save clears the mark, so the next close needs no query: the only new prompt is
  // the save dialog.
  prompter.Answer(QString());
  Window().SaveTask();
  EXPECT_TRUE(Window().close());
  EXPECT_EQ(prompter.prompts.size(), 3u);
}

TEST_F(MainWindowTest, CompilationTakesFilesAndWholeFolders) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  // An empty list is refused with a message.
  EXPECT_FALSE(Window().FillCompilation(0));
  EXPECT_EQ(prompter.Messages().last(), "Atleast one MP3 file should be selected");
  QDir(Folder()).mkpath("album/cd 2");
  WriteSized(Folder() + "/album/one.mp3", 3000);
  WriteSized(Folder() + "/album/cd 2/two.mp3", 4000);
  WriteSized(Folder() + "/single.mp3", 10);
  Window().AddDiscRows({Folder() + "/single.mp3", Folder() + "/album"});
  TDiscBurner& burner = Window().Burner();
  // The compilation is emptied before each fill so that the counts below come only from this fill.
  ASSERT_TRUE(burner.Compilation().ClearCompilation(600000, 20000));
  ASSERT_TRUE(Window().FillCompilation(0));
  // Files and folders both count: single.mp3, album, one.mp3, cd 2 and two.mp3.
  EXPECT_EQ(burner.Compilation().FileCount(), 5u);  // two files, two folders and single.mp3
  EXPECT_NE(burner.Compilation().FindEntry(burner.RootDir(), "single.mp3"), nullptr);
  // Folders are found by a backslash path from the root of the disc.
  TDEntry* album = burner.Compilation().FindDirectory("\\album");
  ASSERT_NE(album, nullptr);
  EXPECT_NE(burner.Compilation().FindEntry(album, "one.mp3"), nullptr);
  TDEntry* cd2 = burner.Compilation().FindDirectory("\\album\\cd 2");
  ASSERT_NE(cd2, nullptr);
  EXPECT_NE(burner.Compilation().FindEntry(cd2, "two.mp3"), nullptr);

  // A row whose file has gone is reported, not left off the disc unsaid.
  Window().AddDiscRows({Folder() + "/gone.mp3"});
  ASSERT_TRUE(burner.Compilation().ClearCompilation(600000, 20000));
  EXPECT_FALSE(Window().FillCompilation(0));
  EXPECT_TRUE(prompter.Messages().last().contains("gone.mp3"));
}

}  // namespace
}  // namespace melvaro
