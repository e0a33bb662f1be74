// The drive capabilities dialog on the virtual recorder's two default drives, and the
// engine's drive chosen from the Audio CD combo.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "burner/disc_burner.h"
#include "main_window_fixture.h"
#include "views/device_caps_form.h"
#include "views/view_commands.h"

namespace melvaro::test {
namespace {

class DriveViews : public MainWindowTest {};

QStringList Checked(const TForm2& dialog) {
  QStringList names;
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
    if (box->isChecked()) names << box->text();
  names.sort();
  return names;
}

TEST_F(DriveViews, CapabilitiesOfTheTwoDrives) {
  TDiscBurner& b = Window().Burner();
  ASSERT_EQ(b.DeviceList().size(), 2u);
  TForm2 dialog(&Window());
  EXPECT_EQ(dialog.windowTitle(), "Device Capabilities");
  EXPECT_EQ(dialog.findChildren<QCheckBox*>().size(), 17);

  b.SelectDevice(b.DeviceList()[1]);
  dialog.Fill(b);
  EXPECT_EQ(dialog.NameLabel()->text(), "  " + QString::fromStdString(b.DeviceList()[1]));
  EXPECT_TRUE(dialog.NameLabel()->text().contains("VIRTUAL CD-RW"));
  EXPECT_EQ(Checked(dialog), QStringList({"Read CDR", "Read CDRW", "Underrun Protection",
                                          "Write CDR", "Write CDRW", "Write Test"}));
  EXPECT_EQ(dialog.WriteSpeedLabel()->text(), "Max Write Speed   :  7056x");
  EXPECT_EQ(dialog.ReadSpeedLabel()->text(), "Max Read Speed    :  7056x");

  b.SelectDevice(b.DeviceList()[0]);
  dialog.Fill(b);
  const QStringList dvd = Checked(dialog);
  for (const char* box : {"Read DVD", "Read DVD-R", "Read DVD+RW", "Write DVD-R", "Write DVD+R",
                          "Write DVD+RW", "Write DVD-RAM", "Write CDR"})
    EXPECT_TRUE(dvd.contains(box)) << box << " in " << dvd.join(", ").toStdString();
  EXPECT_TRUE(dialog.Box("Write DVD-RW")->isChecked() == dvd.contains("Write DVD-RW"));
}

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
  combo->addItem("Q:NOT A DRIVE");
  combo->setCurrentIndex(combo->count() - 1);
  SelectEngineDriveOfCombo(Window());
  EXPECT_EQ(b.DeviceName(), before);
}

}  // namespace
}  // namespace melvaro::test
