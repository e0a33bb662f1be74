// The job dialog: the set-up of each job kind, showing it, the boxes and their handlers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "job_fixture.h"

namespace melvaro {
namespace {

using test::JobTest;

// One row per job kind: the caption PrepareJob gives, whether the data boxes show (else the audio
// boxes), whether the Preference group shows, whether it is enabled and what its title is, whether
// the label and ISO rows show, whether the Burn ISO group shows, and the volume label expected. A
// null label skips that check.
struct TSetUpCase {
  TJobKind kind;
  const char* caption;
  bool dataBoxes;
  bool preference;
  bool preferenceEnabled;
  const char* preferenceCaption;
  bool labelRow;
  bool isoRow;
  bool burnIso;
  const char* label;
};

// The Preference fields are checked only where the group shows, so the Burn .ISO row leaves its
// caption null and its row flags unread.
TEST_F(JobTest, PrepareJobSetsUpEachKind) {
  const TSetUpCase cases[] = {
      {TJobKind::DataDisc, "Burn a MP3 disc", true, true, true, "Preference", true, false, false,
       "MP3 Disc"},
      {TJobKind::AudioCd, "Burn a Audio CD", false, true, false,
       "Preference - Not available for Audio CD burning", true, false, false, "Audio CD"},
      {TJobKind::BuildImage, "Build .ISO", true, true, true, "Preference", false, true, false,
       nullptr},
      {TJobKind::BurnImage, "Burn .ISO to CD", true, false, true, nullptr, false, true, true,
       nullptr},
  };
  const auto& ui = Form().Ui();
  // The kinds run in turn on one form, so each kind starts from the state the previous kind left,
  // plus the boxes dirtied below.
  for (const TSetUpCase& c : cases) {
    SCOPED_TRACE(c.caption);
    // What every kind resets.
    ui.rdbCustom->setChecked(true);
    ui.edtIcon->setText(QStringLiteral("x.ico"));
    ui.chkAutoRun->setChecked(true);
    ui.edtAutoRun->setText(QStringLiteral("setup.exe"));
    ui.pcd->setValue(50);
    ui.btnStartBurn->setVisible(false);
    ui.edtISO->setText(QStringLiteral("old.iso"));
    ui.edtSourceISO->setText(QStringLiteral("old.iso"));
    // Every box set just above was given a value other than the reset one, so each check after
    // this call proves PrepareJob set it rather than leaving it.
    Form().PrepareJob(c.kind);
    EXPECT_EQ(Form().windowTitle(), QString::fromLatin1(c.caption));
    EXPECT_TRUE(ui.rdbBlank->isChecked());
    EXPECT_TRUE(ui.edtIcon->text().isEmpty());
    EXPECT_FALSE(ui.chkAutoRun->isChecked());
    EXPECT_TRUE(ui.edtAutoRun->text().isEmpty());
    EXPECT_EQ(ui.pcd->value(), 0);
    EXPECT_FALSE(ui.btnStartBurn->isHidden());
    // isVisibleTo(&Form()) is used because the form itself is never shown here, and plain
    // isVisible would then be false for every child.
    EXPECT_FALSE(ui.gpbProgress->isVisibleTo(&Form()));
    EXPECT_TRUE(ui.gpbOption->isVisibleTo(&Form()));
    EXPECT_EQ(ui.dataBoxes->isVisibleTo(&Form()), c.dataBoxes);
    EXPECT_EQ(ui.audioBoxes->isVisibleTo(&Form()), !c.dataBoxes);
    EXPECT_EQ(ui.gpbPreference->isVisibleTo(&Form()), c.preference);
    EXPECT_EQ(ui.gpbBurnISO->isVisibleTo(&Form()), c.burnIso);
    if (c.preference) {
      EXPECT_EQ(ui.gpbPreference->isEnabled(), c.preferenceEnabled);
      EXPECT_EQ(ui.gpbPreference->title(), QString::fromLatin1(c.preferenceCaption));
      EXPECT_EQ(ui.labelRow->isVisibleTo(&Form()), c.labelRow);
      EXPECT_EQ(ui.isoRow->isVisibleTo(&Form()), c.isoRow);
      EXPECT_EQ(ui.chkQuick->isVisibleTo(&Form()), c.isoRow);
    }
    if (c.label) {
      EXPECT_EQ(ui.edtLabel->text(), QString::fromLatin1(c.label));
    }
    // Only Build .ISO shows its ISO row inside a shown Preference group, so only that kind checks
    // that the output path is emptied.
    if (c.isoRow && c.preference) {
      EXPECT_TRUE(ui.edtISO->text().isEmpty());
    }
    // Burn .ISO empties the source path, fills the drive list with one entry per engine device,
    // and selects the first.
    if (c.burnIso) {
      EXPECT_TRUE(ui.edtSourceISO->text().isEmpty());
      ASSERT_EQ(ui.cmbDriveISO->count(), static_cast<int>(Burner().DeviceList().size()));
      EXPECT_EQ(ui.cmbDriveISO->currentIndex(), 0);
    }
  }
}

TEST_F(JobTest, BuildIsoSetUpShowsTheQuickSaveSetting) {
  // Both values are tried in turn, so the box must follow the stored setting on each PrepareJob,
  // not keep its last state.
  for (bool quick : {true, false}) {
    settings->SetValue(TJobSetting::QuickSaveIso, quick);
    Form().PrepareJob(TJobKind::BuildImage);
    EXPECT_EQ(Form().Ui().chkQuick->isChecked(), quick);
  }
}

TEST_F(JobTest, ShowingCopiesTheSettingsIntoTheBoxesAndTheEngine) {
  settings->SetValue(TJobSetting::CloseDisc, false);
  settings->SetValue(TJobSetting::TestWrite, true);
  settings->SetValue(TJobSetting::Bootable, true);
  settings->SetBootImage(QStringLiteral("/boot/image.img"));
  settings->SetValue(TJobSetting::AutoEjectDone, false);
  // This starts opposite to the CloseDisc setting, so the later false shows that ApplyShowState
  // copied the setting into the engine.
  Burner().FinalizeDisc = true;
  const auto& ui = Form().Ui();
  Form().PrepareJob(TJobKind::DataDisc);
  // Disabled first so the check after ApplyShowState proves that showing enables the start button.
  ui.btnStartBurn->setEnabled(false);
  Form().ApplyShowState();
  EXPECT_TRUE(ui.btnStartBurn->isEnabled());
  EXPECT_FALSE(ui.cCloseDisc->isChecked());
  EXPECT_FALSE(Burner().FinalizeDisc);
  EXPECT_TRUE(ui.cTestWrite->isChecked());
  EXPECT_TRUE(Burner().TestWrite);
  EXPECT_TRUE(Burner().Compilation().BootImageEnabled);
  EXPECT_EQ(Burner().Compilation().BootImagePath, "/boot/image.img");
  EXPECT_FALSE(ui.cEject->isChecked());
  // The data eject box and the Audio CD eject box both follow the AutoEjectDone setting.
  EXPECT_FALSE(ui.Eject0->isChecked());
  // A box changed by the user reaches the engine and the settings.
  ui.cCloseDisc->click();
  EXPECT_TRUE(Burner().FinalizeDisc);
  EXPECT_TRUE(settings->Value(TJobSetting::CloseDisc));
  ui.cShowFiles->click();
  EXPECT_TRUE(settings->Value(TJobSetting::ShowFiles));
  // The two Audio CD close boxes cannot be unchecked.
  ui.CloseDisc0->click();
  ui.CloseSession0->click();
  EXPECT_TRUE(ui.CloseDisc0->isChecked());
  EXPECT_TRUE(ui.CloseSession0->isChecked());
}

TEST_F(JobTest, AudioTestWriteAsksAndNoUnchecksIt) {
  const auto& ui = Form().Ui();
  Form().PrepareJob(TJobKind::AudioCd);
  // The scripted answer is given to the next question asked. No puts the box back to unchecked and
  // leaves the setting false.
  prompter.Answer(QMessageBox::No);
  ui.TestWrite0->click();
  EXPECT_FALSE(ui.TestWrite0->isChecked());
  EXPECT_FALSE(settings->Value(TJobSetting::AudioTestWrite));
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_EQ(prompter.prompts[0].caption, QStringLiteral("Query"));
  EXPECT_TRUE(prompter.prompts[0].text.endsWith(
      QStringLiteral("CD-RW disc.\n\rAre you sure to make Test write checked?")));
  prompter.Answer(QMessageBox::Yes);
  ui.TestWrite0->click();
  EXPECT_TRUE(ui.TestWrite0->isChecked());
  EXPECT_TRUE(settings->Value(TJobSetting::AudioTestWrite));
  // Unchecking asks nothing and leaves the setting as it was.
  ui.TestWrite0->click();
  EXPECT_FALSE(ui.TestWrite0->isChecked());
  EXPECT_TRUE(settings->Value(TJobSetting::AudioTestWrite));
  // One prompt for each checking click; the unchecking click added none.
  EXPECT_EQ(prompter.prompts.size(), 2u);
}

// Each control is looked up by its object name and must carry an accessible name. The two captions
// are then compared character for character.
TEST_F(JobTest, ControlsCarryTheirNames) {
  for (const char* name :
       {"gpbOption",     "cbspeed",       "cCloseDisc",   "cTestWrite",    "cEject",
        "cBootable",     "cShowFiles",    "CloseDisc0",   "CloseSession0", "Eject0",
        "TestWrite0",    "BurnProof0",    "Joliet0",      "btnAdvance",    "btnStartBurn",
        "gpbPreference", "edtLabel",      "edtISO",       "chkQuick",      "rdbBlank",
        "rdbCustom",     "rdbAutoIcon",   "edtIcon",      "imgIcon",       "chkAutoRun",
        "edtAutoRun",    "gpbBurnISO",    "edtSourceISO", "cmbDriveISO",   "gpbProgress",
        "lSize",         "labFinished",   "labElapse",    "labRemain",     "pcd",
        "labProgress",   "pBuf",          "pHBuf",        "memo1",         "btnAbort",
        "btnSaveISO",    "btnCloseTrack", "btnEject",     "btnCancel"}) {
    QWidget* widget = Form().findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
  }
  EXPECT_EQ(Form().Ui().cShowFiles->text(), QStringLiteral("Show files before buring"));
  EXPECT_EQ(Form().Ui().btnEject->text(), QStringLiteral("&Done and Eject"));
}

}  // namespace
}  // namespace melvaro
