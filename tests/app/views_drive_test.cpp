// The drive capabilities dialog on the virtual recorder's two default drives, and the
// engine's drive chosen from the Audio CD combo.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <optional>

#include "burner/disc_burner.h"
#include "drive_store.h"
#include "main/capacity_strip.h"
#include "main/view_commands.h"
#include "main_window_fixture.h"
#include "views/device_caps_form.h"
#include "views/drive_speed_text.h"

namespace melvaro::test {
namespace {

// Runs on the main window fixture, whose engine lists the virtual recorder's drives.
class DriveViews : public MainWindowTest {};

// Returns the checked boxes' texts, sorted so the comparison does not depend on widget order.
QStringList Checked(const TForm2& dialog) {
  QStringList names;
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
    if (box->isChecked()) names << box->text();
  names.sort();
  return names;
}

TEST_F(DriveViews, CapabilitiesOfTheTwoDrives) {
  TDiscBurner& b = Window().Burner();
  // Three devices are listed; drives 0, 1 and 2 are used in these tests.
  ASSERT_EQ(b.DeviceList().size(), 3u);
  TForm2 dialog(&Window());
  EXPECT_EQ(dialog.windowTitle(), "Device Capabilities");
  EXPECT_EQ(dialog.findChildren<QCheckBox*>().size(), 17);

  b.SelectDevice(b.DeviceList()[1]);
  dialog.Fill(b);
  // Fill writes the device name behind a two-space indent.
  EXPECT_EQ(dialog.NameLabel()->text(), "  " + QString::fromStdString(b.DeviceList()[1]));
  EXPECT_TRUE(dialog.NameLabel()->text().contains("VIRTUAL CD-RW"));
  EXPECT_EQ(Checked(dialog), QStringList({"Read CDR", "Read CDRW", "Underrun Protection",
                                          "Write CDR", "Write CDRW", "Write Test"}));
  // 7056 kB/s divided by a CD's 176.4 kB/s gives 40x.
  EXPECT_EQ(dialog.WriteSpeedLabel()->text(), "Max Write Speed   :  40x (7056 kB/s)");
  EXPECT_EQ(dialog.ReadSpeedLabel()->text(), "Max Read Speed    :  40x (7056 kB/s)");
  // The accessible name mirrors the visible speed text.
  EXPECT_EQ(dialog.WriteSpeedLabel()->accessibleName(), dialog.WriteSpeedLabel()->text());

  b.SelectDevice(b.DeviceList()[0]);
  dialog.Fill(b);
  const QStringList dvd = Checked(dialog);
  for (const char* box : {"Read DVD", "Read DVD-R", "Read DVD+RW", "Write DVD-R", "Write DVD+R",
                          "Write DVD+RW", "Write DVD-RAM", "Write CDR"})
    EXPECT_TRUE(dvd.contains(box)) << box << " in " << dvd.join(", ").toStdString();
  // Whatever the DVD drive reports for DVD-RW, looking the box up by its text agrees with the
  // checked list.
  EXPECT_TRUE(dialog.Box("Write DVD-RW")->isChecked() == dvd.contains("Write DVD-RW"));
}

// The speeds count in the 1x of the medium in the drive: a DVD's 1385 kB/s, a CD's
// 176.4 kB/s, and a CD's for an empty drive.
TEST_F(DriveViews, SpeedsCountInTheMultiplesOfTheMediumInTheDrive) {
  TDiscBurner& b = Window().Burner();
  ASSERT_EQ(b.DeviceList().size(), 3u);
  struct TCase {
    int drive;
    std::optional<vrec::TMediumKind> medium;
    const char* write;
    const char* read;
  };
  // An empty drive 0 counts in CD multiples (40x). A DVD+R in the same drive gives 22160 / 1385 =
  // 16x.
  const TCase cases[] = {
      {0, std::nullopt, "40x (7056 kB/s)", "40x (7056 kB/s)"},
      {0, vrec::TMediumKind::DvdPlusR, "16x (22160 kB/s)", "16x (22160 kB/s)"},
      {0, vrec::TMediumKind::CdRw, "40x (7056 kB/s)", "40x (7056 kB/s)"},
      {1, vrec::TMediumKind::CdR, "40x (7056 kB/s)", "40x (7056 kB/s)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.write);
    // The store edits the recorder's drive state directly. Refresh loads it, and RemoveMedium
    // empties the drive; that error is ignored because the drive may already be empty. A blank
    // medium of the case's kind goes in afterwards.
    vrec::TDriveStore store(VrecFolder().toStdString(), c.drive);
    std::string error;
    store.Refresh(&error);
    store.RemoveMedium(&error);
    if (c.medium)
      ASSERT_TRUE(store.InsertMedium(vrec::TMedium::Blank(*c.medium), "", &error)) << error;
    b.SelectDevice(b.DeviceList()[static_cast<size_t>(c.drive)]);
    // A new dialog for each case reads the medium that is now in the drive.
    TForm2 dialog(&Window());
    dialog.Fill(b);
    EXPECT_EQ(dialog.WriteSpeedLabel()->text(), QString("Max Write Speed   :  ") + c.write);
    EXPECT_EQ(dialog.ReadSpeedLabel()->text(), QString("Max Read Speed    :  ") + c.read);
  }
}

// The size ruler knows Blu-ray sizes: a BD in the chosen drive, or a list larger than the
// DVD scale shows, takes the Blu-ray scale (969 pixels for 52 500 MB); a DVD keeps its own.
TEST_F(DriveViews, TheSizeRulerShowsBluRaySizesForABluRayDiscOrALargeList) {
  const auto load = [this](int drive, vrec::TMediumKind kind) {
    vrec::TDriveStore store(VrecFolder().toStdString(), drive);
    std::string error;
    store.Refresh(&error);
    store.RemoveMedium(&error);
    ASSERT_TRUE(store.InsertMedium(vrec::TMedium::Blank(kind), "", &error)) << error;
  };
  // Makes a sparse file of mib MiB in the window's folder and returns its path.
  const auto sized = [this](const QString& name, qint64 mib) {
    QFile file(Folder() + "/" + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(mib * 1048576));  // sparse: only the size is read
    return file.fileName();
  };
  load(0, vrec::TMediumKind::DvdPlusR);
  load(2, vrec::TMediumKind::BdR);
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  Window().AddDiscRows({sized("seven.bin", 700)});
  struct TCase {
    int drive;
    const char* large;  // a further file of 6 000 MB, or none
    TSizeScale scale;
    int width;
  };
  // Widths are rounded to the nearest pixel: 700 × 969 / 52 500 = 12.92 gives 13, and 6 700 × 969
  // / 52 500 = 123.66 gives 124.
  const TCase cases[] = {
      {0, nullptr, TSizeScale::Dvd, 129},       // 700 MB x 969 / 5 250
      {2, nullptr, TSizeScale::BluRay, 13},     // 700 MB x 969 / 52 500
      {0, "six.bin", TSizeScale::BluRay, 124},  // 6 700 MB x 969 / 52 500
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.drive);
    // Only the last case adds the large file, so the list then holds both files.
    if (c.large) Window().AddDiscRows({sized(c.large, 6000)});
    Window().SelectDriveItem(c.drive);
    EXPECT_EQ(Window().SizeRuler()->Scale(), c.scale);
    EXPECT_EQ(Window().CapacityBar()->BarWidth(), c.width);
  }
  // The hint adds the two files: 700 + 6000 = 6700 MB.
  EXPECT_EQ(Window().CapacityBar()->Hint(), "6700 MB");
}

// The multiple is kBps over the scale's 1x, rounded to one decimal, and a whole result drops its
// ".0". For example, 706 / 176.4 = 4.002 shows "4x", 150 / 176.4 = 0.85 shows "0.9x", and 17983 /
// 4496 = 3.9998 shows "4x". 65535 is the largest value a uint16_t holds.
TEST(DriveSpeedText, MultiplesOfTheMediumsOneXBesideTheKilobytes) {
  struct TCase {
    uint16_t kBps;
    TSpeedScale scale;
    const char* text;
  };
  using S = TSpeedScale;
  for (const TCase& c : {TCase{7056, S::Cd, "40x (7056 kB/s)"},
                         {706, S::Cd, "4x (706 kB/s)"},
                         {1411, S::Cd, "8x (1411 kB/s)"},
                         {8467, S::Cd, "48x (8467 kB/s)"},
                         {150, S::Cd, "0.9x (150 kB/s)"},
                         {0, S::Cd, "0x (0 kB/s)"},
                         {1385, S::Dvd, "1x (1385 kB/s)"},
                         {22160, S::Dvd, "16x (22160 kB/s)"},
                         {7056, S::Dvd, "5.1x (7056 kB/s)"},
                         {3462, S::Dvd, "2.5x (3462 kB/s)"},
                         {65535, S::Dvd, "47.3x (65535 kB/s)"},
                         {4496, S::Bd, "1x (4496 kB/s)"},
                         {17983, S::Bd, "4x (17983 kB/s)"},
                         {26974, S::Bd, "6x (26974 kB/s)"},
                         {7056, S::Bd, "1.6x (7056 kB/s)"}})
    EXPECT_EQ(DriveSpeedText(c.kBps, c.scale), c.text) << c.kBps << " " << int(c.scale);
  // The kinds count in their own medium's speeds.
  EXPECT_EQ(SpeedScaleOf(kKindCdRw), TSpeedScale::Cd);
  EXPECT_EQ(SpeedScaleOf(kKindDvdPlusR), TSpeedScale::Dvd);
  EXPECT_EQ(SpeedScaleOf(kKindBdR), TSpeedScale::Bd);
  EXPECT_EQ(SpeedScaleOf(kKindBdRe), TSpeedScale::Bd);
  // Among kinds 0 to 15, only 4 through 12 inclusive count as DVD kinds.
  for (uint8_t kind = 0; kind < 16; ++kind)
    EXPECT_EQ(IsDvdKind(kind), kind >= 4 && kind <= 12) << int(kind);
}

// Each combo entry begins with a drive letter, which must match the character after the first
// comma in the engine's device name. The order 1, 0, 1 also checks switching back to a drive
// chosen earlier.
TEST_F(DriveViews, AudioCdModeTakesTheEngineDriveOfTheCombo) {
  InstallViewCommands(Window());
  Window().PrepareTask(TTask::AudioCd, "Audio");
  QComboBox* combo = Window().DriveCombo();
  ASSERT_GE(combo->count(), 2);
  TDiscBurner& b = Window().Burner();
  for (int i : {1, 0, 1}) {
    combo->setCurrentIndex(i);
    SelectEngineDriveOfCombo(Window());
    const std::string& name = b.DeviceName();
    ASSERT_GT(name.find(','), 0u);
    EXPECT_EQ(name.at(name.find(',') + 1), combo->currentText().at(0).toLatin1())
        << name << " for " << combo->currentText().toStdString();
  }
  // A combo text no drive letter matches: the engine keeps its drive.
  const std::string before = b.DeviceName();
  // "Q:" matches no drive, so the engine's selection must stay unchanged.
  combo->addItem("Q:NOT A DRIVE");
  combo->setCurrentIndex(combo->count() - 1);
  SelectEngineDriveOfCombo(Window());
  EXPECT_EQ(b.DeviceName(), before);
}

}  // namespace
}  // namespace melvaro::test
