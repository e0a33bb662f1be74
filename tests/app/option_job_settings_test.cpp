// The job windows' settings read from and written into the options dialog's controls.
#include "jobs/option_job_settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>

#include "program_folder_fixture.h"
#include "settings/option_form.h"

namespace melvaro {
namespace {

using test::ProgramFolderTest;

// Each job setting is checked in both directions: Value must report the state just given to its
// box, and SetValue must tick or clear that same box.
TEST_F(ProgramFolderTest, JobSettingsFollowTheOptionsDialog) {
  TOptionJobSettings settings;
  // Without a dialog: the defaults.
  ASSERT_EQ(OptionForm(), nullptr);
  // With no options dialog registered, the settings answer their defaults: AutoEjectDone is on and
  // ExitProgram is off.
  EXPECT_TRUE(settings.Value(TJobSetting::AutoEjectDone));
  EXPECT_FALSE(settings.Value(TJobSetting::ExitProgram));
  TOptionForm form;
  SetOptionForm(&form);
  const struct {
    TJobSetting setting;
    QCheckBox* box;
  } boxes[] = {
      {TJobSetting::AutoEjectNoDisc, form.cbAutoEjectNoDisc},
      {TJobSetting::AutoEjectDone, form.cbAutoEjectDone},
      {TJobSetting::ExitProgram, form.cbExitProgram},
      {TJobSetting::CloseComputer, form.cbCloseComputer},
      {TJobSetting::CloseDisc, form.cbCloseDisc},
      {TJobSetting::TestWrite, form.cbTestWrite},
      {TJobSetting::Bootable, form.cbBootable},
      {TJobSetting::AudioTestWrite, form.cbAudioTestWrite},
      {TJobSetting::AudioBurnProof, form.cbBurnProof},
      {TJobSetting::AudioJoliet, form.cbAudioJoliet},
  };
  for (const auto& b : boxes) {
    // Each value is set on the box and read back, then the opposite is written through SetValue.
    // Both states are therefore checked in both directions, starting from a box that is first
    // ticked.
    for (bool value : {true, false, true}) {
      b.box->setChecked(value);
      // The box's object name in the message tells which entry failed.
      EXPECT_EQ(settings.Value(b.setting), value) << b.box->objectName().toStdString();
      settings.SetValue(b.setting, !value);
      EXPECT_EQ(b.box->isChecked(), !value) << b.box->objectName().toStdString();
    }
  }
  // Unregisters the dialog before `form` leaves scope, so the global is not left pointing at a
  // destroyed form.
  SetOptionForm(nullptr);
}

}  // namespace
}  // namespace melvaro
