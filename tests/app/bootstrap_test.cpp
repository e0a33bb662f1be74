#include "main/bootstrap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>

#include "burner/disc_burner.h"
#include "jobs/burning_form.h"
#include "jobs/job_settings.h"
#include "jobs/option_job_settings.h"
#include "main/burning_window.h"
#include "main/main_window.h"
#include "main/start_form.h"
#include "program_folder_fixture.h"
#include "scripted_prompter.h"
#include "settings/option_form.h"
#include "settings/profile.h"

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

// Creation copies the five data-disc settings into the job dialog's boxes, so the Options
// command, which takes four of them back from the job dialog, finds the settings there even
// when the job dialog was never shown: neither showing Options nor its OK changes them.
TEST_F(ProgramStartTest, OptionsBeforeTheJobDialogWasShownKeepTheSettings) {
  const struct {
    const char* name;
    bool on;  // Auto eject, TestWrite, Bootable and ShowFiles; CloseDisc is the opposite
  } cases[] = {{"four on", true}, {"four off", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray on = c.on ? "1" : "0";
    const QByteArray off = c.on ? "0" : "1";
    WriteFile(QStringLiteral("Option.ini"),
              "[General]\nAuto Eject_Burn Erase Done=" + on + "\n[Burn MP3]\nCloseDisc=" + off +
                  "\nBootable=" + on + "\nTestWrite=" + on + "\nShowFiles=" + on + "\n");
    test::TScriptedPrompter prompter;
    const auto program = CreateProgram();
    auto* main = dynamic_cast<TForm1*>(program->burningWindow.get());
    ASSERT_NE(main, nullptr);
    TOptionForm& options = *OptionForm();
    const auto& job = BurningForm()->Ui();
    ASSERT_FALSE(BurningForm()->isVisible());
    EXPECT_EQ(job.cCloseDisc->isChecked(), !c.on);
    EXPECT_EQ(job.cTestWrite->isChecked(), c.on);
    EXPECT_EQ(job.cEject->isChecked(), c.on);
    EXPECT_EQ(job.cBootable->isChecked(), c.on);
    EXPECT_EQ(job.cShowFiles->isChecked(), c.on);
    ASSERT_TRUE(main->OnOptions);
    main->OnOptions();
    ASSERT_TRUE(options.isVisible());
    EXPECT_EQ(options.cbCloseDisc->isChecked(), !c.on);
    EXPECT_EQ(options.cbAutoEjectDone->isChecked(), c.on);
    EXPECT_EQ(options.cbTestWrite->isChecked(), c.on);
    EXPECT_EQ(options.cbBootable->isChecked(), c.on);
    EXPECT_EQ(options.cbShowFiles->isChecked(), c.on);
    EXPECT_EQ(main->Burner().TestWrite, c.on);
    EXPECT_EQ(main->Burner().Compilation().BootImageEnabled, c.on);
    options.btnOK->click();
    ASSERT_FALSE(options.isVisible()) << prompter.Messages().join('\n').toStdString();
    const TProfile file = TProfile::Load(Folder() + QStringLiteral("/Option.ini"));
    EXPECT_EQ(file.ReadBool(QStringLiteral("General"), QStringLiteral("Auto Eject_Burn Erase Done"),
                            !c.on),
              c.on);
    EXPECT_EQ(file.ReadBool(QStringLiteral("Burn MP3"), QStringLiteral("CloseDisc"), c.on), !c.on);
    for (const char* key : {"TestWrite", "Bootable", "ShowFiles"}) {
      EXPECT_EQ(file.ReadBool(QStringLiteral("Burn MP3"), QString::fromLatin1(key), !c.on), c.on)
          << key;
    }
  }
}

// With ShowFiles=1 in the file, unchecking "Show files before buring" in the job dialog
// switches the layout window off for the jobs, and checking it switches it on again; each
// showing of the job dialog then shows the choice.
TEST_F(ProgramStartTest, TheJobDialogSwitchesShowFilesOffAndOn) {
  WriteFile(QStringLiteral("Option.ini"), "[Burn MP3]\nShowFiles=1\n");
  test::TScriptedPrompter prompter;
  const auto program = CreateProgram();
  TBurningForm& form = *BurningForm();
  const auto& job = form.Ui();
  TOptionJobSettings settings;
  ASSERT_TRUE(settings.Value(TJobSetting::ShowFiles));
  form.PrepareJob(TJobKind::DataDisc);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    form.show();
    ASSERT_NE(job.cShowFiles->isChecked(), on);
    job.cShowFiles->click();
    EXPECT_EQ(job.cShowFiles->isChecked(), on);
    EXPECT_EQ(settings.Value(TJobSetting::ShowFiles), on);
    EXPECT_EQ(OptionForm()->cbShowFiles->isChecked(), on);
    form.hide();
    form.show();
    EXPECT_EQ(job.cShowFiles->isChecked(), on) << "showing again keeps the choice";
    form.hide();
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
  EXPECT_TRUE(main->Burner().Compilation().RockRidge) << "on by default";
  EXPECT_EQ(main->Burner().Compilation().BootMode, TBootMode::Automatic);
  EXPECT_FALSE(main->Burner().Compilation().BootInfoTable);
  EXPECT_EQ(main->Burner().Compilation().BootLoadSize, 4);
  options.cbRockRidge->setChecked(false);
  const int noEmulation = options.cmbBootMode->findData(QStringLiteral("no-emulation"));
  ASSERT_GE(noEmulation, 0);
  options.cmbBootMode->setCurrentIndex(noEmulation);
  options.cbBootInfoTable->setChecked(true);
  options.seBootLoadSize->setValue(0);
  options.edEfiBootImage->setText(QStringLiteral("/boot/efi.img"));
  options.btnOK->click();
  EXPECT_TRUE(main->Burner().Compilation().BootInfoTable);
  EXPECT_EQ(main->Burner().Compilation().BootLoadSize, 0) << "the whole image";
  EXPECT_FALSE(main->Burner().Compilation().RockRidge);
  EXPECT_EQ(main->Burner().Compilation().BootMode, TBootMode::NoEmulation);
  EXPECT_EQ(main->Burner().Compilation().EfiBootImagePath, "/boot/efi.img");
}

// The main window's two ways to the update check, through the program's own wiring: the
// Tools menu as it opens and its "Check the latest version" entry, each with its own
// failure text, on a server that refuses the connection.
TEST_F(ProgramStartTest, TheMainWindowsUpdateChecksTellTheirOwnFailure) {
  quint16 port = 0;
  {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    port = closed.serverPort();
  }
  const bool hadUrl = qEnvironmentVariableIsSet("MELVARO_UPDATE_URL");
  const QByteArray oldUrl = qgetenv("MELVARO_UPDATE_URL");
  qputenv("MELVARO_UPDATE_URL",
          QStringLiteral("http://127.0.0.1:%1/mlvr_update.txt").arg(port).toUtf8());
  const struct {
    const char* entry;
    bool menuOpening;  // else the menu entry
    QString failure;
  } cases[] = {
      {"the Tools menu opening", true,
       QStringLiteral("Detect latest version failed,please check your network.")},
      {"Check the latest version", false,
       QStringLiteral("Checking the latest version failed,please check your network.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    test::TScriptedPrompter prompter;
    const auto program = CreateProgram();
    auto* main = dynamic_cast<TForm1*>(program->burningWindow.get());
    ASSERT_NE(main, nullptr);
    prompter.prompts.clear();  // what the start said (no drive here)
    if (c.menuOpening) {
      auto* tools = main->findChild<QMenu*>(QStringLiteral("mnuTools"));
      ASSERT_NE(tools, nullptr);
      Q_EMIT tools->aboutToShow();
    } else {
      auto* check = main->findChild<QAction*>(QStringLiteral("actCheckVersion"));
      ASSERT_NE(check, nullptr);
      check->trigger();
    }
    EXPECT_EQ(prompter.Messages(), QStringList{c.failure});
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts.at(0).caption, QStringLiteral("Information"));
  }
  if (hadUrl)
    qputenv("MELVARO_UPDATE_URL", oldUrl);
  else
    qunsetenv("MELVARO_UPDATE_URL");
}

}  // namespace
}  // namespace melvaro
