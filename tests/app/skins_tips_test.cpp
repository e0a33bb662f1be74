/*
 * Tests the option form's skin list, import, export and delete, the loading and checking of style
 * sheets, the start screen background chosen in the options, the tip picker and the tip window.
 * SkinsTest builds a start form and an option form over the fixture's program folder. It registers
 * the option form with SetOptionForm before Initialise. It destroys both forms and unloads the
 * skin on teardown, so no style sheet reaches the next test. TipsTest wraps ChooseTip with a draw
 * function that records the count it is offered and returns a fixed pick. TScriptedPrompter
 * answers file dialogs and questions in the order they are asked, and records each prompt and
 * message.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "main/start_form.h"
#include "program_folder_fixture.h"
#include "scripted_prompter.h"
#include "settings/color_swatch.h"
#include "settings/option_form.h"
#include "settings/profile.h"
#include "settings/skins.h"
#include "settings/tip_form.h"

namespace melvaro {
namespace {

class SkinsTest : public test::ProgramFolderTest {
 protected:
  // The option form is destroyed before the start form it was given as a target; UnloadSkin then
  // clears the application style sheet so the next test starts unskinned.
  void TearDown() override {
    form_.reset();
    start_.reset();
    UnloadSkin();
    test::ProgramFolderTest::TearDown();
  }
  // The option form is registered before Initialise reads the program folder; the skin list, the
  // applied sheet and the start screen background that later checks rely on appear only after
  // this.
  TOptionForm& Create() {
    start_ = std::make_unique<TStartForm>();
    form_ = std::make_unique<TOptionForm>();
    SetOptionForm(form_.get());
    TOptionTargets targets;
    targets.programFolder = Folder();
    targets.startForm = start_.get();
    form_->Initialise(targets);
    return *form_;
  }
  // Item texts in list order, so a test can compare the whole list, blank entry included.
  QStringList Entries(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
  std::unique_ptr<TStartForm> start_;
  std::unique_ptr<TOptionForm> form_;
};

TEST_F(SkinsTest, TheListComesFromTheFolderAndSelectsTheSkinInUse) {
  QDir().mkpath(Folder() + QStringLiteral("/Skins"));
  WriteFile(QStringLiteral("Skins/plain.v2.mskn"), "QWidget { color: red; }");
  WriteFile(QStringLiteral("Skins/notes.txt"), "x");
  WriteFile(QStringLiteral("Skins/.hidden"), "x");
  TOptionForm& form = Create();
  form.ShowOptions();
  // The list opens with "None" and a blank entry, then the names in sorted order. "notes.txt" and
  // "plain.v2.mskn" both show cut at their first dot, the dot file is left out, and "devoir" and
  // "nocturne" appear without this test writing them.
  EXPECT_EQ(Entries(form.lbSkins),
            (QStringList{"None", "", "devoir", "nocturne", "notes", "plain"}));
  // Showing the options selects the skin in use.
  EXPECT_EQ(form.lbSkins->currentItem()->text(), QStringLiteral("devoir"));
}

TEST_F(SkinsTest, ImportNeverOverwritesAndDeleteRemovesTheFile) {
  test::TScriptedPrompter prompter;
  TOptionForm& form = Create();
  WriteFile(QStringLiteral("mine.mskn"), "QPushButton { color: blue; }");
  WriteFile(QStringLiteral("devoir.mskn"), "QPushButton { color: green; }");
  // Each Answer is used by the next prompt, here the file dialog that ImportSkin opens.
  prompter.Answer(Folder() + QStringLiteral("/mine.mskn"));
  form.ImportSkin();
  prompter.Answer(Folder() + QStringLiteral("/devoir.mskn"));
  // Importing a file whose name matches a shipped skin must leave the shipped file as it was, so
  // its contents never gain the green rule.
  form.ImportSkin();
  EXPECT_TRUE(Entries(form.lbSkins).contains(QStringLiteral("mine")));
  QFile shipped(SkinFilePath(Folder(), QStringLiteral("devoir")));
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  EXPECT_FALSE(shipped.readAll().contains("color: green"));
  // The first prompt was the import dialog, and its file filter is recorded.
  EXPECT_EQ(prompter.prompts.at(0).filter, QStringLiteral("Skin files (*.mskn)"));

  // Export does not overwrite either.
  form.lbSkins->setCurrentRow(Entries(form.lbSkins).indexOf(QStringLiteral("mine")));
  // Export writes the selected skin, "mine", to a new path; the second export aims at the existing
  // devoir.mskn, whose green contents must stay byte for byte.
  prompter.Answer(Folder() + QStringLiteral("/exported.mskn"));
  form.ExportSkin();
  EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("/exported.mskn")));
  prompter.Answer(Folder() + QStringLiteral("/devoir.mskn"));
  form.ExportSkin();
  QFile kept(Folder() + QStringLiteral("/devoir.mskn"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("QPushButton { color: green; }"));

  // "No" to the confirmation keeps the file; "Yes" removes both the file and its list entry, and
  // the last message is the question asked.
  prompter.Answer(QMessageBox::No);
  form.DeleteSkin();
  EXPECT_TRUE(QFile::exists(SkinFilePath(Folder(), QStringLiteral("mine"))));
  prompter.Answer(QMessageBox::Yes);
  form.DeleteSkin();
  EXPECT_FALSE(QFile::exists(SkinFilePath(Folder(), QStringLiteral("mine"))));
  EXPECT_FALSE(Entries(form.lbSkins).contains(QStringLiteral("mine")));
  EXPECT_EQ(prompter.Messages().back(), QStringLiteral("Are you sure to delete the skin?"));
}

// Renders the widget into an image and samples its centre pixel; the test button's caption is a
// single space, so no text is drawn there.
QColor MiddleOf(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(SkinsTest, ASkinChangesTheLookAndADamagedOneLeavesTheWindowsUnskinned) {
  WriteFile(QStringLiteral("red.mskn"), "QPushButton { background: #ff0000; border: none; }");
  WriteFile(QStringLiteral("broken.mskn"), "QPushButton { background: #00ff00; ");
  QPushButton button(QStringLiteral(" "));
  button.resize(60, 30);
  ASSERT_TRUE(LoadSkinFile(Folder() + QStringLiteral("/red.mskn")));
  EXPECT_EQ(MiddleOf(button), QColor(255, 0, 0));
  // This sheet lacks its closing brace. Loading it fails and clears the application sheet instead
  // of keeping the red one, so the button is neither colour.
  EXPECT_FALSE(LoadSkinFile(Folder() + QStringLiteral("/broken.mskn")));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_NE(MiddleOf(button), QColor(0, 255, 0));
  EXPECT_NE(MiddleOf(button), QColor(255, 0, 0));
  // A file that does not exist fails the same way and also leaves no sheet.
  EXPECT_FALSE(LoadSkinFile(Folder() + QStringLiteral("/missing.mskn")));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(SkinsTest, TheShippedSkinsAreSoundStyleSheets) {
  // Every shipped skin must load; SCOPED_TRACE names the one that fails.
  InstallShippedSkins(Folder());
  for (const QString& name : ShippedSkinNames()) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(LoadSkinFile(SkinFilePath(Folder(), name)));
  }
  // A stray closing brace, an unclosed comment and the third, non-text case are refused; braces
  // inside a comment or a quoted string are not counted, so the last sheet passes.
  EXPECT_FALSE(SkinSheetIsSound("QWidget { color: red; } }"));
  EXPECT_FALSE(SkinSheetIsSound("/* open comment QWidget { }"));
  EXPECT_FALSE(SkinSheetIsSound("\xff\xfe garbage"));
  EXPECT_TRUE(SkinSheetIsSound("/* } */ QLabel { font-family: \"a } b\"; }"));
}

TEST_F(SkinsTest, OkWithNoneUnloadsTheSkin) {
  TOptionForm& form = Create();
  // Create already applied the skin in use, so a sheet is set before any change.
  EXPECT_FALSE(qApp->styleSheet().isEmpty());
  form.ShowOptions();
  // Row 0 is "None"; accepting it unloads the sheet and stores that name.
  form.lbSkins->setCurrentRow(0);
  ASSERT_TRUE(form.Accept());
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_EQ(form.SkinName(), QStringLiteral("None"));
}

// Samples a pixel three in from the left edge, halfway down, where the background shows.
QColor BackgroundOf(TStartForm& start) {
  const QImage image = start.grab().toImage();
  return image.pixelColor(3, image.height() / 2);
}

TEST_F(SkinsTest, TheStartScreenBackgroundFromEachKind) {
  test::TScriptedPrompter prompter;
  TOptionForm& form = Create();
  // Before any change the start screen shows the default fill given by ColorFromBgr.
  EXPECT_EQ(BackgroundOf(*start_), ColorFromBgr(14653050));
  form.swColor->SetColor(QColor(10, 200, 30));
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(BackgroundOf(*start_), QColor(10, 200, 30));

  // Both gradient ends are black, so every row of the gradient samples black whatever its
  // direction.
  form.rbGradient->setChecked(true);
  form.swTopColor->SetColor(QColor(0, 0, 0));
  form.swBottomColor->SetColor(QColor(0, 0, 0));
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(BackgroundOf(*start_), QColor(0, 0, 0));

  // A uniform picture makes the sampled colour independent of how the image is placed or scaled.
  QImage picture(600, 400, QImage::Format_RGB32);
  picture.fill(QColor(200, 100, 50));
  ASSERT_TRUE(picture.save(Folder() + QStringLiteral("/back.bmp")));
  form.rbImage->setChecked(true);
  form.edBkImage->setText(Folder() + QStringLiteral("/back.bmp"));
  ASSERT_TRUE(form.Accept());
  EXPECT_EQ(BackgroundOf(*start_), QColor(200, 100, 50));

  // A picture that cannot be loaded stops OK and keeps the fill.
  form.ShowOptions();
  // The image kind stays chosen from the previous Accept; only the path changes, to a file that
  // does not exist.
  form.edBkImage->setText(Folder() + QStringLiteral("/none.bmp"));
  // Accept refuses, the form stays open, the previous picture stays on the start screen and
  // exactly one message is shown.
  EXPECT_FALSE(form.Accept());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(BackgroundOf(*start_), QColor(200, 100, 50));
  EXPECT_EQ(prompter.Messages().size(), 1);
}

TEST_F(SkinsTest, AMissingBackgroundPictureAtStartIsToldAndTheFillKept) {
  // The option file selects the image kind with a path that does not exist, so setting up the
  // forms reports it in one message and the default fill stays.
  WriteFile(QStringLiteral("Option.ini"), "[Interface]\nColor=0\nImage=1\nBK_Image=/nowhere.bmp\n");
  test::TScriptedPrompter prompter;
  Create();
  EXPECT_EQ(prompter.Messages(),
            QStringList{QStringLiteral(
                "Can not open the background image. Please click Option to check it out.")});
  EXPECT_EQ(BackgroundOf(*start_), ColorFromBgr(14653050));
}

// ---- Tips ----

class TipsTest : public test::ProgramFolderTest {
 protected:
  // Runs ChooseTip on the folder's Tips.ini; the draw function notes the count n it is offered and
  // returns pick, so pick 0 chooses the first section.
  TTip Choose(int pick = 0) {
    return ChooseTip(Folder() + QStringLiteral("/Tips.ini"), [&](int n) {
      draws << n;
      return pick;
    });
  }
  QList<int> draws;
};

TEST_F(TipsTest, NoTipsWithoutAFileOrWithCountZero) {
  // Without a file the tip is empty.
  EXPECT_EQ(Choose().title, QString());
  WriteFile(QStringLiteral("Tips.ini"), "[Count]\nValue=0\n[0]\nTitle=t\nContent=c\n");
  const TTip tip = Choose();
  EXPECT_EQ(tip.title, QString());
  EXPECT_EQ(tip.content, QString());
  // A count of 0 gives an empty tip even though section [0] exists, and the draw function is never
  // called.
  EXPECT_TRUE(draws.isEmpty());
}

TEST_F(TipsTest, TheDrawIsAmongTheSectionsTheFileHolds) {
  WriteFile(QStringLiteral("Tips.ini"),
            "[Count]\nValue=3\n[1]\nTitle=One\nContent=First\n[2]\nTitle=Two\nContent=Second\n"
            "[3]\nTitle=Three\n");
  // Pick i reads section [i+1]: 0 gives "One", 1 gives "Second" from [2]. Section [3] has no
  // Content, so the default text fills it. Each draw is offered the count 3.
  EXPECT_EQ(Choose(0).title, QStringLiteral("One"));
  EXPECT_EQ(Choose(1).content, QStringLiteral("Second"));
  const TTip third = Choose(2);
  EXPECT_EQ(third.title, QStringLiteral("Three"));
  EXPECT_EQ(third.content, QStringLiteral("No content available."));
  EXPECT_EQ(draws, (QList<int>{3, 3, 3}));
}

TEST_F(TipsTest, ASectionWithoutKeysGivesTheDefaults) {
  // A section that exists but has no keys gives both default texts.
  WriteFile(QStringLiteral("Tips.ini"), "[Count]\nValue=1\n[1]\n");
  const TTip tip = Choose();
  EXPECT_EQ(tip.title, QStringLiteral("No title available."));
  EXPECT_EQ(tip.content, QStringLiteral("No content available."));
}

TEST_F(TipsTest, TheShippedTipsAreAllReachable) {
  InstallShippedTips(Folder());
  const TProfile file = TProfile::Load(Folder() + QStringLiteral("/Tips.ini"));
  // Reads the count from the file, then draws each index in turn, so every shipped section is
  // checked for both of its keys.
  const int count = static_cast<int>(file.ReadInteger("Count", "Value", 0));
  ASSERT_GT(count, 5);
  for (int i = 0; i < count; ++i) {
    const TTip tip = Choose(i);
    EXPECT_NE(tip.title, QStringLiteral("No title available.")) << i;
    EXPECT_NE(tip.content, QStringLiteral("No content available.")) << i;
  }
}

TEST_F(TipsTest, NeverShowClearsTheOptionAndClosingWritesTheSettings) {
  InstallShippedTips(Folder());
  TOptionForm options;
  SetOptionForm(&options);
  TOptionTargets targets;
  targets.programFolder = Folder();
  options.Initialise(targets);
  // The tip form reads a tip when it is built, and its never-show box starts cleared.
  TTipForm tips(Folder());
  EXPECT_EQ(tips.windowTitle(), QStringLiteral("Everyday Tips"));
  EXPECT_FALSE(tips.lbTitle->text().isEmpty());
  EXPECT_FALSE(tips.cbNeverShow->isChecked());
  tips.show();
  // Each click sets the option form's Display Tips box to the opposite of never-show; after the
  // third click never-show is checked.
  tips.cbNeverShow->click();
  EXPECT_FALSE(options.cbDisplayTips->isChecked());
  tips.cbNeverShow->click();
  EXPECT_TRUE(options.cbDisplayTips->isChecked());
  tips.cbNeverShow->click();
  // Closing writes Option.ini with Display Tips false and with the Interface section's Skin key.
  tips.close();
  const TProfile file = TProfile::Load(Folder() + QStringLiteral("/Option.ini"));
  EXPECT_FALSE(file.ReadBool("General", "Display Tips", true));
  EXPECT_TRUE(file.HasKey("Interface", "Skin"));
  // TipsTest has no teardown for the option form, so its registration is cleared here before the
  // stack form is destroyed, and the skin is unloaded.
  SetOptionForm(nullptr);
  UnloadSkin();
}

}  // namespace
}  // namespace melvaro
