/*
 * Tests for the options dialog, run through the OptionFormTest fixture: each test writes or omits
 * Option.ini in a fresh program folder, builds the dialog with Create() as at program start, then
 * checks its controls, the disc burner it configures and the bytes Accept() writes back. Create()
 * hands the dialog the folder, the fixture's burner and a start form, and it must be called before
 * any form_ use. Prompts are captured by a TScriptedPrompter and completion beeps by a counting
 * beep function, so the error paths can be checked without a user.
 */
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
    "ImportSession=1\n"
    "CloseTrack=1\n"
    "CloseDisc=1\n"
    "Underrun Protection=1\n"
    "JolietFS=1\n"
    "Bootable=0\n"
    "TestWrite=0\n"
    "QuickSaveISO=0\n"
    "ShowFiles=0\n"
    "Verify=1\n"
    "ISOChecksum=1\n"
    "PerformOPC=0\n"
    "SessionNo=-1\n"
    "BootImage=\n"
    "CacheSize=6291456\n"
    "RockRidge=1\n"
    "BootMode=\n"
    "EfiBootImage=\n"
    "BootInfoTable=0\n"
    "BootLoadSize=4\n"
    "[Burn Audio CD]\n"
    "Test Write=0\n"
    "Burn-Proof=1\n"
    "Joliet=1\n"
    "Disc-at-once=0\n"
    "CD-Text=1\n"
    "Pause=2\n"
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

// Every key changed from its default (the cache is the engine's at OK: 6 MiB). The boot
// images are made by the test (BootFiles) so that OK accepts them.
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
    "Verify=0\n"
    "ISOChecksum=0\n"
    "PerformOPC=1\n"
    "SessionNo=2\n"
    "BootImage=%1/isolinux.bin\n"
    "CacheSize=6291456\n"
    "RockRidge=0\n"
    "BootMode=no-emulation\n"
    "EfiBootImage=%1/efi.img\n"
    "BootInfoTable=1\n"
    "BootLoadSize=0\n"
    "[Burn Audio CD]\n"
    "Test Write=1\n"
    "Burn-Proof=0\n"
    "Joliet=0\n"
    "Disc-at-once=1\n"
    "CD-Text=0\n"
    "Pause=0\n"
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

// Fixture owning the burner, the start form and the dialog under test; the burner outlives both
// forms because it is declared first.
class OptionFormTest : public test::ProgramFolderTest {
 protected:
  void TearDown() override {
    // The dialog was handed a pointer to the start form, so it is released before the start form
    // is.
    form_.reset();
    start_.reset();
    // Creating a dialog loads a skin into the application's style sheet; unloading it keeps the
    // next test from starting with a style applied.
    UnloadSkin();
    test::ProgramFolderTest::TearDown();
  }
  // A dialog created as at program start, on this test's program folder.
  TOptionForm& Create() {
    // The old dialog is destroyed before the new one is built, so two dialogs never exist at once
    // within one test.
    form_.reset();
    // The start form is made once per test and reused by later Create() calls, as the program
    // keeps one for its whole run.
    if (!start_) start_ = std::make_unique<TStartForm>();
    form_ = std::make_unique<TOptionForm>();
    // Registers the dialog globally before Initialise, so code reached during initialisation, such
    // as the completion sound, finds this dialog.
    SetOptionForm(form_.get());
    TOptionTargets targets;
    targets.programFolder = Folder();
    targets.burner = &burner_;
    targets.startForm = start_.get();
    // Initialise reads Option.ini and applies it to the burner at once, so tests can check the
    // burner right after Create() without pressing OK.
    form_->Initialise(targets);
    return *form_;
  }
  QByteArray FileText() {
    QFile file(Folder() + QStringLiteral("/Option.ini"));
    // An empty array when the file is missing or unreadable, so comparisons against a written file
    // then fail instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Fills every %1 in a template with the program folder: "Work Dir=%1/temp" becomes the folder
  // path followed by "/temp".
  QByteArray Expected(const char* text) { return QString::fromLatin1(text).arg(Folder()).toUtf8(); }
  // A file of `size` bytes of a pattern in the program folder; with `bootSector`, the
  // boot sector signature 55h AAh at 510 (a FAT or MBR image). Returns its path.
  QString BootFile(const QString& name, int size, bool bootSector = false) {
    QByteArray bytes(size, '\0');
    // A repeating but varied byte pattern, so copied or patched regions of the file can be told
    // apart by content.
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    // Files shorter than 512 bytes get no signature, since bytes 510 and 511 do not exist in them.
    if (bootSector && size >= 512) {
      bytes[510] = static_cast<char>(0x55);
      bytes[511] = static_cast<char>(0xAA);
    }
    WriteFile(name, bytes);
    return Folder() + QLatin1Char('/') + name;
  }
  // The boot images kChanged names.
  void BootFiles() {
    // No boot sector signature, so this file is usable only as a no-emulation image; 24576 bytes
    // is neither a diskette size nor a FAT image.
    BootFile(QStringLiteral("isolinux.bin"), 24576);
    // Carries the 55h AAh signature, which is enough for the dialog to take it as the EFI image.
    BootFile(QStringLiteral("efi.img"), 8192, true);
  }
  void SelectBootMode(const char* mode) {
    // The boot modes are stored as item data, with the empty string for the default entry; a mode
    // the combo does not offer fails the test here.
    const int index = form_->cmbBootMode->findData(QString::fromLatin1(mode));
    ASSERT_GE(index, 0) << mode;
    form_->cmbBootMode->setCurrentIndex(index);
  }

  TDiscBurner burner_;
  std::unique_ptr<TStartForm> start_;
  std::unique_ptr<TOptionForm> form_;
};

// No Option.ini exists here, so every value comes from the built-in defaults, and Accept() must
// then write exactly kDefaults.
TEST_F(OptionFormTest, AMissingFileGivesTheDefaultsAndOkWritesEveryKeyInOrder) {
  TOptionForm& form = Create();
  EXPECT_TRUE(form.cbAutoEjectDone->isChecked());
  // A burn is verified, and a built image gets its checksum file, unless told otherwise.
  EXPECT_TRUE(form.cbVerify->isChecked());
  EXPECT_TRUE(form.cbIsoChecksum->isChecked());
  EXPECT_FALSE(form.cbAutoEjectNoDisc->isChecked());
  EXPECT_EQ(form.seBuffer->value(), 6);
  EXPECT_EQ(form.tbBuffer->value(), 6);
  EXPECT_EQ(form.SkinName(), QStringLiteral("devoir"));
  EXPECT_EQ(form.edWorkDir->text(), Folder() + QStringLiteral("/temp"));
  // A burn keeps the disc's files unless told otherwise: the last session is imported.
  EXPECT_TRUE(form.cbImportSession->isChecked());
  // The default SessionNo of -1 is held as 255, the one-byte value for the last session.
  EXPECT_EQ(form.ImportSessionNumber(), 255);
  // Applied to the engine at creation.
  EXPECT_EQ(burner_.CacheSize(), 6u * 1048576);
  EXPECT_TRUE(burner_.FinalizeDisc);
  EXPECT_TRUE(burner_.Compilation().JolietFileSystem);
  EXPECT_TRUE(burner_.UnderrunProtection);
  EXPECT_FALSE(burner_.TestWrite);
  EXPECT_FALSE(burner_.Compilation().BootImageEnabled);
  EXPECT_FALSE(form.cbBootInfoTable->isChecked());
  EXPECT_EQ(form.seBootLoadSize->value(), 4);
  EXPECT_FALSE(burner_.Compilation().BootInfoTable);
  EXPECT_EQ(burner_.Compilation().BootLoadSize, 4);
  // The shipped skin was put in place and loaded.
  EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("/Skins/devoir.mskn")));
  EXPECT_FALSE(qApp->styleSheet().isEmpty());

  // Accept() is reached through a shown dialog so the test can check that a successful OK hides
  // it.
  form.ShowOptions();
  ASSERT_TRUE(form.Accept());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(FileText(), Expected(kDefaults));
}

TEST_F(OptionFormTest, EveryChangedKeyRoundTrips) {
  // The work folder must exist, or reading falls back to temp (see
  // AMissingWorkFolderFallsBackToTemp) and the written Work Dir would differ from kChanged.
  QDir().mkpath(Folder() + QStringLiteral("/work"));
  // kChanged is written and then expected back byte for byte, so every key must be read, shown and
  // written without change.
  WriteFile(QStringLiteral("Option.ini"), Expected(kChanged));
  BootFiles();
  TOptionForm& form = Create();
  // CB=1 with DB=0 selects the custom burning sound over the default one.
  EXPECT_TRUE(form.rbBurningCustom->isChecked());
  EXPECT_FALSE(form.rbBurningDefault->isChecked());
  EXPECT_TRUE(form.rbGradient->isChecked());
  // The file's colours are integers whose low byte is red: 255 reads as red, 65280 as green and
  // 16711680 as blue.
  EXPECT_EQ(form.swColor->Color(), QColor(255, 0, 0));
  EXPECT_EQ(form.swTopColor->Color(), QColor(0, 255, 0));
  EXPECT_EQ(form.swBottomColor->Color(), QColor(0, 0, 255));
  EXPECT_EQ(form.BootMode(), QStringLiteral("no-emulation"));
  EXPECT_EQ(form.EfiBootImagePath(), Folder() + QStringLiteral("/efi.img"));
  EXPECT_TRUE(form.BootInfoTable());
  EXPECT_EQ(form.BootLoadSize(), 0);
  EXPECT_FALSE(form.RockRidge());
  EXPECT_EQ(form.ImportSessionNumber(), 2);
  EXPECT_TRUE(form.ArchiveOnly());
  EXPECT_TRUE(form.ShowFilesFirst());
  EXPECT_TRUE(form.QuickSaveImage());
  EXPECT_FALSE(form.cbVerify->isChecked());
  EXPECT_FALSE(form.cbIsoChecksum->isChecked());
  EXPECT_FALSE(burner_.FinalizeTrack);
  EXPECT_TRUE(burner_.PerformOPC);
  EXPECT_TRUE(burner_.Compilation().BootImageEnabled);
  EXPECT_EQ(burner_.Compilation().BootImagePath,
            (Folder() + QStringLiteral("/isolinux.bin")).toStdString());
  EXPECT_EQ(burner_.Compilation().BootMode, TBootMode::NoEmulation);
  EXPECT_EQ(burner_.Compilation().EfiBootImagePath,
            (Folder() + QStringLiteral("/efi.img")).toStdString());
  EXPECT_TRUE(burner_.Compilation().BootInfoTable);
  EXPECT_EQ(burner_.Compilation().BootLoadSize, 0);
  EXPECT_EQ(form.SkinName(), QStringLiteral("nocturne"));

  form.ShowOptions();
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(FileText(), Expected(kChanged));
}

// Two controls look alike: the spin box value is only stored as Buffer, while the slider alone
// sets the burner's cache and the CacheSize key.
TEST_F(OptionFormTest, TheBufferSpinBoxIsStoredButTheCacheFollowsTheSlider) {
  TOptionForm& form = Create();
  form.seBuffer->setValue(20);
  ASSERT_TRUE(form.Accept());
  // The spin box moved to 20 but the cache stays at 6 MiB, because the slider was not touched.
  EXPECT_EQ(burner_.CacheSize(), 6u * 1048576);
  EXPECT_TRUE(FileText().contains("\nBuffer=20\n"));
  EXPECT_TRUE(FileText().contains("\nCacheSize=6291456\n"));
  form.tbBuffer->setValue(12);
  ASSERT_TRUE(form.Accept());
  // 12 * 1048576 = 12582912, the byte count the file is expected to hold as CacheSize.
  EXPECT_EQ(burner_.CacheSize(), 12u * 1048576);
  EXPECT_TRUE(FileText().contains("\nCacheSize=12582912\n"));
}

TEST_F(OptionFormTest, CancelKeepsALiveChangeUntilTheNextStart) {
  int beeps = 0;
  // Beeps are counted instead of played; the previous function is restored at the end so other
  // tests keep their own.
  const TBeepFunction previous = SetBeepFunction([&] { ++beeps; });
  TOptionForm& form = Create();
  form.ShowOptions();
  // A first OK writes the file, so the later Create() reads a file that says the burning sound
  // plays.
  ASSERT_TRUE(form.Accept());
  form.ShowOptions();
  // A checkbox change takes effect on the live settings at once, before OK or Cancel.
  form.cbSoundBurning->setChecked(false);
  form.btnCancel->click();
  EXPECT_FALSE(form.isVisible());
  // The burning sound was switched off live and Cancel did not undo it, so no beep.
  PlayCompletionSound(TCompletionEvent::Burning);
  EXPECT_EQ(beeps, 0);
  // Erasing was never touched and still plays its default beep.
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
  // -1 in the field means the last session and is held as 255.
  form.edSessionNo->setText(QStringLiteral("-1"));
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(form.ImportSessionNumber(), 255);

  // Surrounding spaces are trimmed; 0 means import nothing, and accepting it shows one information
  // prompt with the text below.
  form.edSessionNo->setText(QStringLiteral(" 0 "));
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(form.ImportSessionNumber(), 0);
  ASSERT_EQ(prompter.Messages(),
            QStringList{QStringLiteral("Session to import; Zero means not to import any session")});

  // Not a number: OK stops, nothing is written and the dialog stays open.
  const QByteArray before = FileText();
  form.ShowOptions();
  form.edSessionNo->setText(QStringLiteral("two"));
  // A word in the field makes Accept() fail: the prompt count goes from one to two and the file is
  // unchanged.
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
  // Values just past each end (256, -2), far past it, and values that wrap a 16-bit or 32-bit
  // integer back into range must all be refused.
  for (const char* field : {"300", "256", "-2", "-256", "65537", "4294967297"}) {
    SCOPED_TRACE(field);
    form.ShowOptions();
    form.edSessionNo->setText(QString::fromLatin1(field));
    // The count before Accept(), so the check below requires exactly one new message per refusal.
    const qsizetype messages = prompter.Messages().size();
    EXPECT_FALSE(form.Accept());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(FileText(), accepted);
    EXPECT_EQ(form.ImportSessionNumber(), 1);
    ASSERT_EQ(prompter.Messages().size(), messages + 1);
    // The error message begins with the rejected text in quotes and is shown with the critical
    // icon.
    EXPECT_TRUE(prompter.Messages().last().startsWith(QStringLiteral("'%1'").arg(field)));
    EXPECT_EQ(prompter.prompts.back().icon, QMessageBox::Critical);
  }

  // Unchecked: no session whatever the field says.
  form.cbImportSession->setChecked(false);
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(form.ImportSessionNumber(), 0);
}

TEST_F(OptionFormTest, ASessionNumberBeyondOneByteInTheFileImportsNothing) {
  // Unlike the dialog, which refuses these values, the reader accepts the file and imports nothing
  // (0) while the box stays checked.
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
  // -1 is the one negative value read from the file, giving 255 for the last session.
  EXPECT_EQ(Create().ImportSessionNumber(), 255);
}

// A boot setup the engine would make no sound boot record of: OK tells the user the
// engine's reason, leaves the dialog open, writes nothing and hands nothing to the
// engine. Without "Bootable" nothing is checked.
TEST_F(OptionFormTest, ABootSetupTheEngineCannotUseKeepsTheDialogOpen) {
  test::TScriptedPrompter prompter;
  const QString isolinux = BootFile(QStringLiteral("isolinux.bin"), 24576);
  // 1474560 bytes is a 1.44 MB diskette size but carries no boot-info table, which only
  // no-emulation images take.
  const QString floppy = BootFile(QStringLiteral("floppy.img"), 1474560);
  const QString efi = BootFile(QStringLiteral("efi.img"), 8192, true);
  // Never created, so reading it must fail.
  const QString gone = Folder() + QStringLiteral("/gone.bin");
  // Each case pairs one bad boot setup with the reason the engine gives; an empty mode selects the
  // default entry, and an empty efi leaves no EFI image.
  const struct {
    QString bios;
    const char* mode;
    bool infoTable;
    QString efi;
    QString problem;
  } cases[] = {
      {gone, "", false, QString(), QStringLiteral("cannot read the boot image ") + gone},
      {isolinux, "hard-disk", false, QString(),
       QStringLiteral("the boot image ") + isolinux +
           QStringLiteral(" holds no partitioned disk (no master boot record) for hard-disk "
                          "emulation")},
      {isolinux, "floppy", false, QString(),
       QStringLiteral("the boot image ") + isolinux +
           QStringLiteral(" is no diskette image: floppy emulation needs 1.2, 1.44 or 2.88 MB")},
      {floppy, "", true, QString(),
       QStringLiteral("a boot-info table is written only into a no-emulation boot image")},
      {QString(), "", true, efi, QStringLiteral("a boot-info table needs a boot image")},
      {QString(), "", false, isolinux,
       QStringLiteral("the EFI boot image ") + isolinux +
           QStringLiteral(" is no FAT file system image")},
  };
  TOptionForm& form = Create();
  // The first OK writes the file, so each case compares against an existing file rather than a
  // missing one.
  ASSERT_TRUE(form.Accept());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem.toStdString());
    const QByteArray before = FileText();
    form.ShowOptions();
    // Bootable is set again each round because the previous round cleared it to check the
    // unbootable path.
    form.cbBootable->setChecked(true);
    form.edBootImage->setText(c.bios);
    SelectBootMode(c.mode);
    form.cbBootInfoTable->setChecked(c.infoTable);
    form.edEfiBootImage->setText(c.efi);
    const qsizetype shown = prompter.Messages().size();
    EXPECT_FALSE(form.Accept());
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(prompter.Messages().size(), shown + 1);
    EXPECT_EQ(prompter.Messages().back(),
              QStringLiteral("The disc cannot be made bootable: ") + c.problem);
    EXPECT_EQ(FileText(), before);
    // A refused OK hands nothing to the burner, so the paths cleared at the end of the previous
    // round stay empty.
    EXPECT_FALSE(burner_.Compilation().BootImageEnabled);
    EXPECT_EQ(burner_.Compilation().BootImagePath, "");
    EXPECT_EQ(burner_.Compilation().EfiBootImagePath, "");

    // The same choices on a disc that is not bootable are kept as they are.
    form.cbBootable->setChecked(false);
    EXPECT_TRUE(form.Accept());
    EXPECT_EQ(prompter.Messages().size(), shown + 1);
    EXPECT_EQ(burner_.Compilation().BootImagePath, c.bios.toStdString());
    // Cleared so the next case can prove a refused OK leaves the burner's paths empty.
    burner_.Compilation().BootImagePath.clear();
    burner_.Compilation().EfiBootImagePath.clear();
  }

  // isolinux with its table, and an EFI image: accepted and applied.
  form.ShowOptions();
  form.cbBootable->setChecked(true);
  form.edBootImage->setText(isolinux);
  // isolinux.bin has no boot sector signature, so it fits only no-emulation, the one mode that
  // also takes a boot-info table.
  SelectBootMode("no-emulation");
  form.cbBootInfoTable->setChecked(true);
  form.edEfiBootImage->setText(efi);
  const qsizetype shown = prompter.Messages().size();
  ASSERT_TRUE(form.Accept());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(prompter.Messages().size(), shown);
  EXPECT_TRUE(burner_.Compilation().BootImageEnabled);
  EXPECT_TRUE(burner_.Compilation().BootInfoTable);
}

// The load size and the boot-info table are for a no-emulation image: their controls
// are enabled only for the emulations that can give one, and the table reaches the
// engine only then. The box keeps the user's choice in the file either way.
TEST_F(OptionFormTest, TheLoadSizeAndInfoTableFollowTheEmulation) {
  const struct {
    const char* mode;
    bool noEmulation;
  } cases[] = {{"", true}, {"floppy", false}, {"hard-disk", false}, {"no-emulation", true}};
  TOptionForm& form = Create();
  EXPECT_EQ(form.seBootLoadSize->minimum(), 0);
  EXPECT_EQ(form.seBootLoadSize->maximum(), 65535);
  // Set once before the loop: the choice must survive every mode change, including those that
  // disable the box.
  form.cbBootInfoTable->setChecked(true);
  form.seBootLoadSize->setValue(12);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    SelectBootMode(c.mode);
    EXPECT_EQ(form.cbBootInfoTable->isEnabled(), c.noEmulation);
    EXPECT_EQ(form.seBootLoadSize->isEnabled(), c.noEmulation);
    // BootInfoTable() reports the box only when the mode allows a table, even though the box stays
    // checked.
    EXPECT_EQ(form.BootInfoTable(), c.noEmulation);
    // The burner is set to the opposite of the expected value and the load size reset to 4, so the
    // checks below can only pass if Accept() writes both.
    burner_.Compilation().BootInfoTable = !c.noEmulation;
    burner_.Compilation().BootLoadSize = 4;
    ASSERT_TRUE(form.Accept());
    EXPECT_EQ(burner_.Compilation().BootInfoTable, c.noEmulation);
    EXPECT_EQ(burner_.Compilation().BootLoadSize, 12);
    // The file keeps the box and the load size whatever the mode, so switching back to no
    // emulation restores them.
    EXPECT_TRUE(FileText().contains("\nBootInfoTable=1\nBootLoadSize=12\n"));
  }
}

// The load size is read only as a whole number the spin box can show; anything else is
// the default of 4 sectors.
TEST_F(OptionFormTest, TheLoadSizeReadsOnlyWhatTheSpinBoxCanShow) {
  // Only plain decimal digits from 0 to 65535 are read; out of range, negative, trailing text,
  // empty, hexadecimal and overflowing input all give the default of 4.
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0", 0}, {"1", 1},    {"65535", 65535},          {"65536", 4}, {"-1", 4}, {"4x", 4},
               {"", 4},  {"0x10", 4}, {"9999999999999999999", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(QStringLiteral("Option.ini"),
              QByteArray("[Burn MP3]\nBootLoadSize=") + c.text + "\n");
    TOptionForm& form = Create();
    EXPECT_EQ(form.seBootLoadSize->value(), c.value);
    EXPECT_EQ(burner_.Compilation().BootLoadSize, c.value);
    ASSERT_TRUE(form.Accept());
    EXPECT_TRUE(FileText().contains("\nBootLoadSize=" + QByteArray::number(c.value) + "\n"));
  }
}

// isolinux or GRUB chosen in the dialog: the image built with the dialog's choices has
// a no-emulation entry of the chosen load size and, when asked, the boot-info table in
// its boot image (bytes 8-63: the primary volume descriptor's block, the image's block
// and length, the sum of its 32-bit words from byte 64 on, zeros), read here from the
// image's boot record and catalog. Both the direct and the cached build.
TEST_F(OptionFormTest, AnImageBuiltWithTheDialogsBootChoicesHasTheBootInfoTable) {
  // Little-endian reads, as ISO 9660 and El Torito store these fields; le32 joins two 16-bit
  // halves.
  const auto le16 = [](const QByteArray& b, qsizetype at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
  };
  const auto le32 = [&](const QByteArray& b, qsizetype at) {
    return le16(b, at) | le16(b, at + 2) << 16;
  };
  // Load size 0 puts the whole boot file in the catalog: 9001 bytes over 512-byte sectors is
  // 17.58, rounded up to 18; other sizes are written as given.
  const struct {
    bool infoTable;
    int loadSize;
    bool direct;
    uint32_t sectors;  // in the catalog
  } cases[] = {{true, 4, true, 4}, {true, 0, false, 18}, {false, 4, true, 4}, {true, 9, false, 9}};
  // Not a whole number of words: the sum counts the last one zero-padded.
  const QString boot = BootFile(QStringLiteral("isolinux.bin"), 9001);
  QFile bootFile(boot);
  ASSERT_TRUE(bootFile.open(QIODevice::ReadOnly));
  const QByteArray source = bootFile.readAll();
  // The 32-bit sum wraps on overflow, matching the unsigned field it is compared with.
  uint32_t sum = 0;
  for (qsizetype i = 64; i < source.size(); i += 4) {
    QByteArray word = source.mid(i, 4);
    word.append(QByteArray(4 - word.size(), '\0'));
    sum += le32(word, 0);
  }
  const QString readme = BootFile(QStringLiteral("readme.txt"), 3000);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "table " << c.infoTable << ", load size " << c.loadSize
                                    << ", direct " << c.direct);
    TOptionForm& form = Create();
    form.ShowOptions();
    form.cbBootable->setChecked(true);
    form.edBootImage->setText(boot);
    SelectBootMode("no-emulation");
    form.cbBootInfoTable->setChecked(c.infoTable);
    form.seBootLoadSize->setValue(c.loadSize);
    // Pressing OK through the button exercises the same path as a user; the dialog hides only when
    // the boot setup was accepted.
    form.btnOK->click();
    ASSERT_FALSE(form.isVisible());

    // A fresh compilation with one ordinary file, so the image holds more than the boot entry.
    ASSERT_TRUE(burner_.Compilation().ClearCompilation(1000, 100));
    ASSERT_EQ(burner_.Compilation().InsertFile("\\", readme.toStdString(), false), 1);
    burner_.LayoutImage(true);
    const QString image = Folder() + QStringLiteral("/boot.iso");
    // Any text other than empty means failure; this value is left only when the done callback
    // never runs.
    std::string error = "not ended";
    burner_.OnWriteDone = [&](TDiscBurner*, const std::string& text) { error = text; };
    // c.direct switches between the direct build and the cached one; WaitForJob blocks until the
    // done callback has run.
    burner_.BuildImage(image.toStdString(), c.direct);
    burner_.WaitForJob();
    burner_.OnWriteDone = nullptr;
    ASSERT_EQ(error, "");
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // The boot record after the primary volume descriptor names the catalog.
    const QByteArray record = bytes.mid(17 * 2048, 2048);
    ASSERT_EQ(record.size(), 2048);
    ASSERT_EQ(record.mid(0, 6), QByteArray("\0CD001", 6));
    ASSERT_EQ(record.mid(7, 23), QByteArray("EL TORITO SPECIFICATION"));
    // Bytes 71 to 74 of the boot record hold the catalog's sector.
    const QByteArray catalog = bytes.mid(qsizetype{le32(record, 71)} * 2048, 2048);
    ASSERT_EQ(catalog.size(), 2048);
    // The default entry follows the 32-byte validation entry: 88h marks it bootable, and the next
    // byte is the emulation type.
    EXPECT_EQ(static_cast<uint8_t>(catalog[32]), 0x88);
    EXPECT_EQ(static_cast<uint8_t>(catalog[33]), 0) << "no emulation";
    // Load segment 07C0h, followed at 38 by the sector count and at 40 by the boot file's sector.
    EXPECT_EQ(le16(catalog, 34), 0x07C0u);
    EXPECT_EQ(le16(catalog, 38), c.sectors);
    const uint32_t block = le32(catalog, 40);
    // The boot file as stored in the image; its length is the source's, so a short read fails the
    // next check.
    const QByteArray written = bytes.mid(qsizetype{block} * 2048, source.size());
    ASSERT_EQ(written.size(), source.size());

    // Only bytes 8 to 63 may differ: the first eight and everything from 64 on are copied
    // unchanged.
    EXPECT_EQ(written.left(8), source.left(8));
    EXPECT_EQ(written.mid(64), source.mid(64)) << "the rest of the image as it is";
    if (c.infoTable) {
      // 16 is the primary volume descriptor's sector, then the file's own sector, its length in
      // bytes and the checksum computed above.
      EXPECT_EQ(le32(written, 8), 16u) << "the primary volume descriptor";
      EXPECT_EQ(le32(written, 12), block);
      EXPECT_EQ(le32(written, 16), static_cast<uint32_t>(source.size()));
      EXPECT_EQ(le32(written, 20), sum);
      EXPECT_EQ(written.mid(24, 40), QByteArray(40, '\0'));
    } else {
      EXPECT_EQ(written.mid(8, 56), source.mid(8, 56)) << "no table asked for";
    }
  }
}

TEST_F(OptionFormTest, AMissingWorkFolderFallsBackToTemp) {
  // A work folder that does not exist in the file must not be kept.
  WriteFile(QStringLiteral("Option.ini"),
            QByteArray("[Burn Audio CD]\nWork Dir=") + Folder().toUtf8() + "/gone\n");
  TOptionForm& form = Create();
  EXPECT_EQ(form.edWorkDir->text(), Folder() + QStringLiteral("/temp"));
  // The fallback folder is created, not only named.
  EXPECT_TRUE(QDir(Folder() + QStringLiteral("/temp")).exists());
}

TEST_F(OptionFormTest, ADamagedFileReadsWithDefaultsForWhatItCannotUse) {
  // Damage of each kind: text before any section, a line without a key, unreadable numbers, a
  // duplicate key, values out of range, an unknown boot mode and a load size one past the spin
  // box's maximum.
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
            "BootMode=sideways\n"
            "BootInfoTable=yes\n"
            "BootLoadSize=65536\n");
  TOptionForm& form = Create();
  EXPECT_FALSE(form.cbAutoEjectNoDisc->isChecked());
  EXPECT_TRUE(form.cbExitProgram->isChecked());  // the first of two keys
  EXPECT_EQ(form.seBuffer->value(), 6);
  // Both colours were unreadable, so each keeps its own default from kDefaults.
  EXPECT_EQ(form.swColor->Color(), ColorFromBgr(14653050));
  EXPECT_EQ(form.swTopColor->Color(), ColorFromBgr(10987431));
  // With Color, Gradian and Image all 0 none is chosen, and the plain colour choice is taken.
  EXPECT_TRUE(form.rbColor->isChecked());
  // DB=1 and CB=1 together select the default sound.
  EXPECT_TRUE(form.rbBurningDefault->isChecked());
  EXPECT_FALSE(form.rbBurningCustom->isChecked());
  EXPECT_EQ(form.BootMode(), QString());
  EXPECT_FALSE(form.cbBootInfoTable->isChecked());
  EXPECT_EQ(form.seBootLoadSize->value(), 4);
  // Written back whole and clean.
  ASSERT_TRUE(form.Accept());
  // The rewrite starts with General in the fixed key order, with "yes" replaced by the default 0.
  EXPECT_TRUE(FileText().startsWith("[General]\nAuto Eject_No Disc=0\n"));
  EXPECT_EQ(FileText().count("Exit Program="), 1);
  EXPECT_FALSE(FileText().contains("garbage"));
}

TEST_F(OptionFormTest, KeysTheDialogDoesNotOwnAreKept) {
  // Version is not the dialog's and Later is not one of its sections; both must survive a rewrite.
  WriteFile(QStringLiteral("Option.ini"), "[General]\nVersion=3.1\n[Later]\nKey=value\n");
  TOptionForm& form = Create();
  ASSERT_TRUE(form.Accept());
  // Keys the dialog does not own follow its own keys in their section, and unknown sections come
  // after all of the dialog's.
  EXPECT_TRUE(FileText().contains("\nBuffer=6\nVersion=3.1\n"));
  EXPECT_TRUE(FileText().endsWith("[Later]\nKey=value\n"));
}

TEST_F(OptionFormTest, AFileThatCannotBeReplacedIsLeftAsItWasAndTheUserTold) {
  test::TScriptedPrompter prompter;
  TOptionForm& form = Create();
  // A directory in the file's place cannot be replaced by the new file.
  ASSERT_TRUE(QDir().mkpath(Folder() + QStringLiteral("/Option.ini/keep")));
  form.ShowOptions();
  // A failed save shows one message, keeps the dialog open and leaves the directory and its
  // contents in place.
  EXPECT_FALSE(form.Accept());
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(prompter.Messages().size(), 1);
  EXPECT_TRUE(
      prompter.Messages().front().startsWith(QStringLiteral("The settings could not be saved")));
  EXPECT_TRUE(QDir(Folder() + QStringLiteral("/Option.ini/keep")).exists());
}

TEST_F(OptionFormTest, TheTwoAudioCdCloseBoxesStayChecked) {
  TOptionForm& form = Create();
  // Neither a click nor setChecked(false) can clear these two boxes.
  form.cbAudioCloseDisc->click();
  form.cbAudioCloseSession->setChecked(false);
  EXPECT_TRUE(form.cbAudioCloseDisc->isChecked());
  EXPECT_TRUE(form.cbAudioCloseSession->isChecked());
}

TEST_F(OptionFormTest, ThePagesAndTheirControlsAreNamed) {
  TOptionForm& form = Create();
  // Five pages, in this order, with their mnemonics; "&&" shows a literal ampersand.
  ASSERT_EQ(form.pcOptions->count(), 5);
  QStringList captions;
  for (int i = 0; i < 5; ++i) captions << form.pcOptions->tabText(i);
  EXPECT_EQ(captions, (QStringList{"&General", "&Burn MP3 Disc", "B&urn Audio CD", "S&ound",
                                   "&Interface && Skins"}));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Option"));
  EXPECT_EQ(form.cbArchiveFiles->accessibleName(),
            QStringLiteral("Archive files only & Clear Archive Bit"));
  EXPECT_EQ(form.findChild<QCheckBox*>(QStringLiteral("cbRockRidge")), form.cbRockRidge);
  EXPECT_EQ(form.findChild<QCheckBox*>(QStringLiteral("cbBootInfoTable")), form.cbBootInfoTable);
  EXPECT_EQ(form.cbBootInfoTable->accessibleName(),
            QStringLiteral("Patch the boot-info table (isolinux, GRUB)"));
  EXPECT_EQ(form.findChild<QSpinBox*>(QStringLiteral("seBootLoadSize")), form.seBootLoadSize);
  EXPECT_EQ(form.seBootLoadSize->accessibleName(), QStringLiteral("Load size:"));
  // Kept above other windows and not modal, so the main window stays usable while it is open.
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(form.isModal());
}

TEST_F(OptionFormTest, TheTestSoundTakesTheCustomFileOnlyWhenCustomIsChosen) {
  test::TScriptedPrompter prompter;
  int beeps = 0;
  const TBeepFunction previous = SetBeepFunction([&] { ++beeps; });
  TOptionForm& form = Create();
  form.edSoundErasing->setText(Folder() + QStringLiteral("/missing.wav"));
  // With the default radio selected, the custom path in the edit box is ignored and
  // TestSoundFile() reports "None".
  form.cmbTestSound->setCurrentIndex(1);
  EXPECT_EQ(form.TestSoundFile(), QStringLiteral("None"));
  // "None" plays the default beep.
  form.btnPlay->click();
  EXPECT_EQ(beeps, 1);
  // Now the missing custom file is used: playing it fails, shows one message and gives no beep, so
  // the count stays at 1.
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
