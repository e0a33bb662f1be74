#include "main/bootstrap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "burner/disc_burner.h"
#include "jobs/burning_form.h"
#include "main/burning_window.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "program_folder_fixture.h"
#include "scripted_prompter.h"
#include "settings/option_form.h"

namespace melvaro {
namespace {

using ProgramStartTest = test::ProgramFolderTest;

TEST_F(ProgramStartTest, CreatesTheStartScreenWiredToTheBurningWindowAndShowsNothing) {
  // The main window tells of a missing drive transport in a message box.
  test::TScriptedPrompter prompter;
  const auto program = CreateProgram();
  ASSERT_NE(program->startForm, nullptr);
  ASSERT_NE(program->burningWindow, nullptr);
  EXPECT_EQ(program->startForm->BurningWindow(), program->burningWindow.get());
  EXPECT_EQ(program->startForm->ProgramFolder(), Folder());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
  }
}

// The Options command shows the options dialog with the engine's close-disc setting and
// the job dialog's four boxes copied in, so that the two dialogs never disagree.
TEST_F(ProgramStartTest, OptionsTakeTheJobDialogsBoxesBeforeTheyAreShown) {
  test::TScriptedPrompter prompter;
  const auto program = CreateProgram();
  auto* main = dynamic_cast<TForm1*>(program->burningWindow.get());
  ASSERT_NE(main, nullptr);
  ASSERT_NE(OptionForm(), nullptr);
  ASSERT_NE(BurningForm(), nullptr);
  const auto& job = BurningForm()->Ui();
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    main->Burner().FinalizeDisc = on;
    job.cTestWrite->setChecked(on);
    job.cEject->setChecked(!on);
    job.cBootable->setChecked(on);
    job.cShowFiles->setChecked(!on);
    ASSERT_TRUE(main->OnOptions);
    main->OnOptions();
    EXPECT_TRUE(OptionForm()->isVisible());
    EXPECT_EQ(OptionForm()->cbCloseDisc->isChecked(), on);
    EXPECT_EQ(OptionForm()->cbTestWrite->isChecked(), on);
    EXPECT_EQ(OptionForm()->cbAutoEjectDone->isChecked(), !on);
    EXPECT_EQ(OptionForm()->cbBootable->isChecked(), on);
    EXPECT_EQ(OptionForm()->cbShowFiles->isChecked(), !on);
    OptionForm()->hide();
  }
}

// OK hands Rock Ridge, the boot emulation, the boot-info table, the load size and the
// EFI image to the engine.
TEST_F(ProgramStartTest, OkSetsRockRidgeAndTheBootEntriesOnTheEngine) {
  test::TScriptedPrompter prompter;
  const auto program = CreateProgram();
  auto* main = dynamic_cast<TForm1*>(program->burningWindow.get());
  ASSERT_NE(main, nullptr);
  TOptionForm& options = *OptionForm();
  EXPECT_TRUE(main->Burner().RockRidge) << "on by default";
  EXPECT_EQ(main->Burner().BootMode, TBootMode::Automatic);
  EXPECT_FALSE(main->Burner().BootInfoTable);
  EXPECT_EQ(main->Burner().BootLoadSize, 4);
  options.cbRockRidge->setChecked(false);
  const int noEmulation = options.cmbBootMode->findData(QStringLiteral("no-emulation"));
  ASSERT_GE(noEmulation, 0);
  options.cmbBootMode->setCurrentIndex(noEmulation);
  options.cbBootInfoTable->setChecked(true);
  options.seBootLoadSize->setValue(0);
  options.edEfiBootImage->setText(QStringLiteral("/boot/efi.img"));
  options.btnOK->click();
  EXPECT_TRUE(main->Burner().BootInfoTable);
  EXPECT_EQ(main->Burner().BootLoadSize, 0) << "the whole image";
  EXPECT_FALSE(main->Burner().RockRidge);
  EXPECT_EQ(main->Burner().BootMode, TBootMode::NoEmulation);
  EXPECT_EQ(main->Burner().EfiBootImagePath, "/boot/efi.img");
}

}  // namespace
}  // namespace melvaro
