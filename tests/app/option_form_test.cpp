#include "settings/option_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <memory>

#include "burner/disc_burner.h"
#include "main/start_form.h"
#include "program_folder_fixture.h"
#include "scripted_prompter.h"
#include "settings/color_swatch.h"
#include "settings/completion_sound.h"
#include "settings/skins.h"

namespace melvaro {
namespace {

// Every key with its default, in the order the file is written.
const char kDefaults[] =
    "[General]\n"
    "Auto Eject_No Disc=0\n"
    "Auto Eject_Burn Erase Done=1\n"
    "Exit Program=0\n"
    "Close Computer=0\n"
    "Display Tips=1\n"
    "Detect New Version=0\n"
    "Buffer=6\n"
    "[Burn MP3]\n"
    "ArchiveFiles=0\n"
    "ImportSession=0\n"
    "CloseTrack=1\n"
    "CloseDisc=1\n"
    "Underrun Protection=1\n"
    "JolietFS=1\n"
    "Bootable=0\n"
    "TestWrite=0\n"
    "QuickSaveISO=0\n"
    "ShowFiles=0\n"
    "PerformOPC=0\n"
    "SessionNo=0\n"
    "BootImage=\n"
    "CacheSize=6291456\n"
    "RockRidge=1\n"
    "BootMode=\n"
    "EfiBootImage=\n"
    "[Burn Audio CD]\n"
    "Test Write=0\n"
    "Burn-Proof=1\n"
    "Joliet=1\n"
    "Work Dir=%1/temp\n"
    "[Sound]\n"
    "Burning Done=1\n"
    "DB=1\n"
    "CB=0\n"
    "Erasing Done=1\n"
    "DE=1\n"
    "CE=0\n"
    "Build ISO Done=1\n"
    "DI=1\n"
    "CI=0\n"
    "Sound_B=\n"
    "Sound_E=\n"
    "Sound_I=\n"
    "[Interface]\n"
    "Color=1\n"
    "Gradian=0\n"
    "Image=0\n"
    "BK_Color=14653050\n"
    "BK_Start Color=10987431\n"
    "BK_End Color=14145495\n"
    "BK_Image=\n"
    "Skin=devoir\n";

// Every key changed from its default (the cache is the engine's at OK: 6 MiB).
const char kChanged[] =
    "[General]\n"
    "Auto Eject_No Disc=1\n"
    "Auto Eject_Burn Erase Done=0\n"
    "Exit Program=1\n"
    "Close Computer=1\n"
    "Display Tips=0\n"
    "Detect New Version=1\n"
    "Buffer=33\n"
    "[Burn MP3]\n"
    "ArchiveFiles=1\n"
    "ImportSession=1\n"
    "CloseTrack=0\n"
    "CloseDisc=0\n"
    "Underrun Protection=0\n"
    "JolietFS=0\n"
    "Bootable=1\n"
    "TestWrite=1\n"
    "QuickSaveISO=1\n"
    "ShowFiles=1\n"
    "PerformOPC=1\n"
    "SessionNo=2\n"
    "BootImage=/boot/floppy.img\n"
    "CacheSize=6291456\n"
    "RockRidge=0\n"
    "BootMode=no-emulation\n"
    "EfiBootImage=/boot/efi.img\n"
    "[Burn Audio CD]\n"
    "Test Write=1\n"
    "Burn-Proof=0\n"
    "Joliet=0\n"
    "Work Dir=%1/work\n"
    "[Sound]\n"
    "Burning Done=0\n"
    "DB=0\n"
    "CB=1\n"
    "Erasing Done=0\n"
    "DE=0\n"
    "CE=1\n"
    "Build ISO Done=0\n"
    "DI=0\n"
    "CI=1\n"
    "Sound_B=/s/b.wav\n"
    "Sound_E=/s/e.mp3\n"
    "Sound_I=/s/i.mid\n"
    "[Interface]\n"
    "Color=0\n"
    "Gradian=1\n"
    "Image=0\n"
    "BK_Color=255\n"
    "BK_Start Color=65280\n"
    "BK_End Color=16711680\n"
    "BK_Image=/pictures/back.bmp\n"
    "Skin=nocturne\n";

class OptionFormTest : public test::ProgramFolderTest {
 protected:
  void TearDown() override {
    form_.reset();
    start_.reset();
    UnloadSkin();
    test::ProgramFolderTest::TearDown();
  }
  // A dialog created as at program start, on this test's program folder.
  TOptionForm& Create() {
    form_.reset();
    if (!start_) start_ = std::make_unique<TStartForm>();
    form_ = std::make_unique<TOptionForm>();
    SetOptionForm(form_.get());
    TOptionTargets targets;
    targets.programFolder = Folder();
    targets.burner = &burner_;
    targets.startForm = start_.get();
    form_->Initialise(targets);
    return *form_;
  }
  QByteArray FileText() {
    QFile file(Folder() + QStringLiteral("/Option.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QByteArray Expected(const char* text) { return QString::fromLatin1(text).arg(Folder()).toUtf8(); }

  TDiscBurner burner_;
  std::unique_ptr<TStartForm> start_;
  std::unique_ptr<TOptionForm> form_;
};

TEST_F(OptionFormTest, AMissingFileGivesTheDefaultsAndOkWritesEveryKeyInOrder) {
  TOptionForm& form = Create();
  EXPECT_TRUE(form.cbAutoEjectDone->isChecked());
  EXPECT_FALSE(form.cbAutoEjectNoDisc->isChecked());
  EXPECT_EQ(form.seBuffer->value(), 6);
  EXPECT_EQ(form.tbBuffer->value(), 6);
  EXPECT_EQ(form.SkinName(), QStringLiteral("devoir"));
  EXPECT_EQ(form.edWorkDir->text(), Folder() + QStringLiteral("/temp"));
  // Applied to the engine at creation.
  EXPECT_EQ(burner_.CacheSize(), 6u * 1048576);
  EXPECT_TRUE(burner_.FinalizeDisc);
  EXPECT_TRUE(burner_.JolietFileSystem);
  EXPECT_TRUE(burner_.UnderrunProtection);
  EXPECT_FALSE(burner_.TestWrite);
  EXPECT_FALSE(burner_.BootImageEnabled);
  // The shipped skin was put in place and loaded.
  EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("/Skins/devoir.mskn")));
  EXPECT_FALSE(qApp->styleSheet().isEmpty());

  form.ShowOptions();
  ASSERT_TRUE(form.Accept());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(FileText(), Expected(kDefaults));
}

TEST_F(OptionFormTest, EveryChangedKeyRoundTrips) {
  QDir().mkpath(Folder() + QStringLiteral("/work"));
  WriteFile(QStringLiteral("Option.ini"), Expected(kChanged));
  TOptionForm& form = Create();
  EXPECT_TRUE(form.rbBurningCustom->isChecked());
  EXPECT_FALSE(form.rbBurningDefault->isChecked());
  EXPECT_TRUE(form.rbGradient->isChecked());
  EXPECT_EQ(form.swColor->Color(), QColor(255, 0, 0));
  EXPECT_EQ(form.swTopColor->Color(), QColor(0, 255, 0));
  EXPECT_EQ(form.swBottomColor->Color(), QColor(0, 0, 255));
  EXPECT_EQ(form.BootMode(), QStringLiteral("no-emulation"));
  EXPECT_EQ(form.EfiBootImagePath(), QStringLiteral("/boot/efi.img"));
  EXPECT_FALSE(form.RockRidge());
  EXPECT_EQ(form.ImportSessionNumber(), 2);
  EXPECT_TRUE(form.ArchiveOnly());
  EXPECT_TRUE(form.ShowFilesFirst());
  EXPECT_TRUE(form.QuickSaveImage());
  EXPECT_FALSE(burner_.FinalizeTrack);
  EXPECT_TRUE(burner_.PerformOPC);
  EXPECT_TRUE(burner_.BootImageEnabled);
  EXPECT_EQ(burner_.BootImagePath, "/boot/floppy.img");
  EXPECT_EQ(form.SkinName(), QStringLiteral("nocturne"));

  form.ShowOptions();
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(FileText(), Expected(kChanged));
}

TEST_F(OptionFormTest, TheBufferSpinBoxIsStoredButTheCacheFollowsTheSlider) {
  TOptionForm& form = Create();
  form.seBuffer->setValue(20);
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(burner_.CacheSize(), 6u * 1048576);
  EXPECT_TRUE(FileText().contains("\nBuffer=20\n"));
  EXPECT_TRUE(FileText().contains("\nCacheSize=6291456\n"));
  form.tbBuffer->setValue(12);
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(burner_.CacheSize(), 12u * 1048576);
  EXPECT_TRUE(FileText().contains("\nCacheSize=12582912\n"));
}

TEST_F(OptionFormTest, CancelKeepsALiveChangeUntilTheNextStart) {
  int beeps = 0;
  const TBeepFunction previous = SetBeepFunction([&] { ++beeps; });
  TOptionForm& form = Create();
  form.ShowOptions();
  ASSERT_TRUE(form.Accept());
  form.ShowOptions();
  form.cbSoundBurning->setChecked(false);
  form.btnCancel->click();
  EXPECT_FALSE(form.isVisible());
  PlayCompletionSound(TCompletionEvent::Burning);
  EXPECT_EQ(beeps, 0);
  PlayCompletionSound(TCompletionEvent::Erasing);
  EXPECT_EQ(beeps, 1);
  // The file still says "play": the next start restores the box.
  TOptionForm& again = Create();
  EXPECT_TRUE(again.cbSoundBurning->isChecked());
  PlayCompletionSound(TCompletionEvent::Burning);
  EXPECT_EQ(beeps, 2);
  SetBeepFunction(previous);
}

TEST_F(OptionFormTest, TheSessionFieldAtOk) {
  test::TScriptedPrompter prompter;
  TOptionForm& form = Create();
  form.cbImportSession->setChecked(true);
  form.edSessionNo->setText(QStringLiteral("-1"));
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(form.ImportSessionNumber(), 255);

  form.edSessionNo->setText(QStringLiteral(" 0 "));
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(form.ImportSessionNumber(), 0);
  ASSERT_EQ(prompter.Messages(),
            QStringList{QStringLiteral("Session to import; Zero means not to import any session")});

  // Not a number: OK stops, nothing is written and the dialog stays open.
  const QByteArray before = FileText();
  form.ShowOptions();
  form.edSessionNo->setText(QStringLiteral("two"));
  EXPECT_FALSE(form.Accept());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(prompter.Messages().size(), 2);

  // The session is one byte: the ends of the range are taken, numbers beyond them stop OK
  // like a word does, and the session chosen before stays.
  form.edSessionNo->setText(QStringLiteral("255"));
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(form.ImportSessionNumber(), 255);
  form.edSessionNo->setText(QStringLiteral("1"));
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(form.ImportSessionNumber(), 1);
  const QByteArray accepted = FileText();
  for (const char* field : {"300", "256", "-2", "-256", "65537", "4294967297"}) {
    SCOPED_TRACE(field);
    form.ShowOptions();
    form.edSessionNo->setText(QString::fromLatin1(field));
    const qsizetype messages = prompter.Messages().size();
    EXPECT_FALSE(form.Accept());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(FileText(), accepted);
    EXPECT_EQ(form.ImportSessionNumber(), 1);
    ASSERT_EQ(prompter.Messages().size(), messages + 1);
    EXPECT_TRUE(prompter.Messages().last().startsWith(QStringLiteral("'%1'").arg(field)));
    EXPECT_EQ(prompter.prompts.back().icon, QMessageBox::Critical);
  }

  // Unchecked: no session whatever the field says.
  form.cbImportSession->setChecked(false);
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(form.ImportSessionNumber(), 0);
}

TEST_F(OptionFormTest, ASessionNumberBeyondOneByteInTheFileImportsNothing) {
  for (const char* number : {"300", "256", "-2"}) {
    SCOPED_TRACE(number);
    WriteFile(QStringLiteral("Option.ini"),
              QByteArray("[Burn MP3]\nImportSession=1\nSessionNo=") + number + "\n");
    TOptionForm& form = Create();
    EXPECT_TRUE(form.cbImportSession->isChecked());
    EXPECT_EQ(form.ImportSessionNumber(), 0);
  }
  WriteFile(QStringLiteral("Option.ini"),
            QByteArray("[Burn MP3]\nImportSession=1\nSessionNo=-1\n"));
  EXPECT_EQ(Create().ImportSessionNumber(), 255);
}

TEST_F(OptionFormTest, AMissingWorkFolderFallsBackToTemp) {
  WriteFile(QStringLiteral("Option.ini"),
            QByteArray("[Burn Audio CD]\nWork Dir=") + Folder().toUtf8() + "/gone\n");
  TOptionForm& form = Create();
  EXPECT_EQ(form.edWorkDir->text(), Folder() + QStringLiteral("/temp"));
  EXPECT_TRUE(QDir(Folder() + QStringLiteral("/temp")).exists());
}

TEST_F(OptionFormTest, ADamagedFileReadsWithDefaultsForWhatItCannotUse) {
  WriteFile(QStringLiteral("Option.ini"),
            "garbage before any section\n"
            "[General]\n"
            "\x01\x02 not a key\n"
            "Auto Eject_No Disc=yes\n"
            "Exit Program=1\n"
            "Exit Program=0\n"
            "Buffer=999\n"
            "[Interface]\n"
            "BK_Color=-5\n"
            "BK_Start Color=blue\n"
            "Color=0\n"
            "Gradian=0\n"
            "Image=0\n"
            "[Sound]\n"
            "DB=1\n"
            "CB=1\n"
            "[Burn MP3]\n"
            "BootMode=sideways\n");
  TOptionForm& form = Create();
  EXPECT_FALSE(form.cbAutoEjectNoDisc->isChecked());
  EXPECT_TRUE(form.cbExitProgram->isChecked());  // the first of two keys
  EXPECT_EQ(form.seBuffer->value(), 6);
  EXPECT_EQ(form.swColor->Color(), ColorFromBgr(14653050));
  EXPECT_EQ(form.swTopColor->Color(), ColorFromBgr(10987431));
  EXPECT_TRUE(form.rbColor->isChecked());
  EXPECT_TRUE(form.rbBurningDefault->isChecked());
  EXPECT_FALSE(form.rbBurningCustom->isChecked());
  EXPECT_EQ(form.BootMode(), QString());
  // Written back whole and clean.
  ASSERT_TRUE(form.Accept());
  EXPECT_TRUE(FileText().startsWith("[General]\nAuto Eject_No Disc=0\n"));
  EXPECT_EQ(FileText().count("Exit Program="), 1);
  EXPECT_FALSE(FileText().contains("garbage"));
}

TEST_F(OptionFormTest, KeysTheDialogDoesNotOwnAreKept) {
  WriteFile(QStringLiteral("Option.ini"), "[General]\nVersion=3.1\n[Later]\nKey=value\n");
  TOptionForm& form = Create();
  ASSERT_TRUE(form.Accept());
  EXPECT_TRUE(FileText().contains("\nBuffer=6\nVersion=3.1\n"));
  EXPECT_TRUE(FileText().endsWith("[Later]\nKey=value\n"));
}

TEST_F(OptionFormTest, AFileThatCannotBeReplacedIsLeftAsItWasAndTheUserTold) {
  test::TScriptedPrompter prompter;
  TOptionForm& form = Create();
  // A directory in the file's place cannot be replaced by the new file.
  ASSERT_TRUE(QDir().mkpath(Folder() + QStringLiteral("/Option.ini/keep")));
  form.ShowOptions();
  EXPECT_FALSE(form.Accept());
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(prompter.Messages().size(), 1);
  EXPECT_TRUE(
      prompter.Messages().front().startsWith(QStringLiteral("The settings could not be saved")));
  EXPECT_TRUE(QDir(Folder() + QStringLiteral("/Option.ini/keep")).exists());
}

TEST_F(OptionFormTest, TheTwoAudioCdCloseBoxesStayChecked) {
  TOptionForm& form = Create();
  form.cbAudioCloseDisc->click();
  form.cbAudioCloseSession->setChecked(false);
  EXPECT_TRUE(form.cbAudioCloseDisc->isChecked());
  EXPECT_TRUE(form.cbAudioCloseSession->isChecked());
}

TEST_F(OptionFormTest, ThePagesAndTheirControlsAreNamed) {
  TOptionForm& form = Create();
  ASSERT_EQ(form.pcOptions->count(), 5);
  QStringList captions;
  for (int i = 0; i < 5; ++i) captions << form.pcOptions->tabText(i);
  EXPECT_EQ(captions, (QStringList{"&General", "&Burn MP3 Disc", "B&urn Audio CD", "S&ound",
                                   "&Interface && Skins"}));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Option"));
  EXPECT_EQ(form.cbArchiveFiles->accessibleName(),
            QStringLiteral("Archive files only & Clear Archive Bit"));
  EXPECT_EQ(form.findChild<QCheckBox*>(QStringLiteral("cbRockRidge")), form.cbRockRidge);
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(form.isModal());
}

TEST_F(OptionFormTest, TheTestSoundTakesTheCustomFileOnlyWhenCustomIsChosen) {
  test::TScriptedPrompter prompter;
  int beeps = 0;
  const TBeepFunction previous = SetBeepFunction([&] { ++beeps; });
  TOptionForm& form = Create();
  form.edSoundErasing->setText(Folder() + QStringLiteral("/missing.wav"));
  form.cmbTestSound->setCurrentIndex(1);
  EXPECT_EQ(form.TestSoundFile(), QStringLiteral("None"));
  form.btnPlay->click();
  EXPECT_EQ(beeps, 1);
  form.rbErasingCustom->setChecked(true);
  EXPECT_EQ(form.TestSoundFile(), Folder() + QStringLiteral("/missing.wav"));
  form.btnPlay->click();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(prompter.Messages(),
            QStringList{QStringLiteral(
                "Can not play the sound file. Please make sure the file is correct.")});
  SetBeepFunction(previous);
}

}  // namespace
}  // namespace melvaro
