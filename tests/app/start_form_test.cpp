/*
 * Tests the frameless start screen: its captions and version from Option.ini, its three pages of
 * buttons, keyboard access, and task buttons that pass a task and caption to a burning window. It
 * also covers the close, erase, link, help and update-check paths, the about box, dragging and
 * backgrounds. TFakeBurningWindow takes the burning window's place, recording each request and
 * whether the start screen was still visible at that moment. VisibleButtons reports visible
 * buttons in one fixed order, so the page lists must use that same order. TRecordingUrlOpener and
 * TScriptedPrompter capture opened links and shown messages, and TDataFolders fixes where
 * installed help pages are looked up.
 */
#include "main/start_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <vector>

#include "main/about_form.h"
#include "main/burning_window.h"
#include "program_folder_fixture.h"
#include "recording_url_opener.h"
#include "scripted_prompter.h"

namespace melvaro {
namespace {

// Records what the start screen asks of the burning window.
class TFakeBurningWindow final : public TBurningWindow {
 public:
  // Keeps the start form so that PrepareTask can note whether it was still visible.
  explicit TFakeBurningWindow(TStartForm& start) : start_(start) {}
  QWidget* Window() override { return &window_; }
  // Records the task and caption and the start form's visibility, then shows its own window, so
  // that hiding it later can stand for the end of the task.
  void PrepareTask(TTask task, const QString& caption) override {
    tasks.push_back(task);
    captions << caption;
    startVisibleWhilePreparing = start_.isVisible();
    window_.show();
  }
  // Counts each call; with refuseClose set it reports failure and leaves the window up.
  bool CloseWindow() override {
    ++closeCalls;
    if (refuseClose) return false;
    window_.hide();
    return true;
  }
  std::vector<TTask> tasks;
  QStringList captions;
  // Starts true, so a check that the start screen was hidden cannot pass unless PrepareTask
  // actually ran.
  bool startVisibleWhilePreparing = true;
  bool refuseClose = false;
  int closeCalls = 0;

 private:
  TStartForm& start_;
  QWidget window_;
};

class StartFormTest : public test::ProgramFolderTest {
 protected:
  // Finds a child by object name; a missing one is reported as a failure with its name.
  QAbstractButton* Button(TStartForm& form, const char* name) {
    auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
    EXPECT_NE(button, nullptr) << name;
    return button;
  }
  // Walks a fixed list of button names plus the information panel and keeps those now visible, in
  // that order.
  QStringList VisibleButtons(TStartForm& form) {
    QStringList names;
    for (const char* name : {"btnBurn", "btnISO", "btnEraser", "btnMP3Splitter", "btnMP3Jointer",
                             "btnMP3Tag", "btnHelp", "btnAudioCD", "btnMP3", "btnBack"}) {
      if (Button(form, name)->isVisible()) names << QLatin1String(name);
    }
    if (form.findChild<QWidget*>(QStringLiteral("pnlInformation"))->isVisible()) {
      names << QStringLiteral("pnlInformation");
    }
    return names;
  }
};

// Listed in VisibleButtons' order rather than the screen layout.
const QStringList kMainPage = {QStringLiteral("btnBurn"),       QStringLiteral("btnISO"),
                               QStringLiteral("btnEraser"),     QStringLiteral("btnMP3Splitter"),
                               QStringLiteral("btnMP3Jointer"), QStringLiteral("btnMP3Tag"),
                               QStringLiteral("btnHelp")};
const QStringList kBurnPage = {QStringLiteral("btnAudioCD"), QStringLiteral("btnMP3"),
                               QStringLiteral("btnBack")};
// The information page shows only Back and the information panel.
const QStringList kInformationPage = {QStringLiteral("btnBack"), QStringLiteral("pnlInformation")};

TEST_F(StartFormTest, WithoutOptionFileShowsVersionTwoPointSevenInItsCaptions) {
  TStartForm form;
  EXPECT_EQ(form.objectName(), QStringLiteral("TStartForm"));
  EXPECT_EQ(form.ProgramFolder(), Folder());
  // With no Option.ini the version is 2.7, and the title, accessible name and version label are
  // built from it.
  EXPECT_EQ(form.Version(), QStringLiteral("2.7"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Melvaro V2.7"));
  EXPECT_EQ(form.accessibleName(), QStringLiteral("Melvaro V2.7"));
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), QStringLiteral("V2.7"));
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblProduct"))->text(),
            QStringLiteral("Melvaro"));
  EXPECT_EQ(form.size(), QSize(521, 383));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  // With no other copy found, the help file path points into the program folder.
  EXPECT_EQ(form.HelpFile(), Folder() + QStringLiteral("/Melvaro.html"));
}

TEST_F(StartFormTest, TakesTheVersionFromTheOptionFile) {
  // Section and key are written in lower case, with spaces around "=" and CR LF line ends, and are
  // still read.
  WriteFile(QStringLiteral("Option.ini"), "[general]\r\nversion = 3.1\r\n");
  TStartForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Melvaro V3.1"));
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), QStringLiteral("V3.1"));
}

TEST_F(StartFormTest, ShowsEachPageAndKeepsTheNumberOfAnyOther) {
  TStartForm form;
  form.show();
  EXPECT_EQ(VisibleButtons(form), kMainPage);
  // After page 1, the unknown numbers 7 and -1 leave page 1's buttons shown while Page reports the
  // number given.
  struct TCase {
    int page;
    QStringList visible;
  } cases[] = {{1, kBurnPage}, {2, kInformationPage}, {0, kMainPage},
               {1, kBurnPage}, {7, kBurnPage},        {-1, kBurnPage}};
  for (const TCase& c : cases) {
    form.ShowPage(c.page);
    EXPECT_EQ(VisibleButtons(form), c.visible) << c.page;
    EXPECT_EQ(form.Page(), c.page);
  }
}

TEST_F(StartFormTest, ButtonsMoveBetweenPages) {
  TStartForm form;
  form.show();
  QTest::mouseClick(Button(form, "btnBurn"), Qt::LeftButton);
  EXPECT_EQ(form.Page(), 1);
  QTest::mouseClick(Button(form, "btnBack"), Qt::LeftButton);
  EXPECT_EQ(form.Page(), 0);
  // Each MP3 tool button lives on page 0 and leads to the information page, so page 0 is shown
  // again before each click.
  for (const char* name : {"btnMP3Splitter", "btnMP3Jointer", "btnMP3Tag"}) {
    form.ShowPage(0);
    QTest::mouseClick(Button(form, name), Qt::LeftButton);
    EXPECT_EQ(form.Page(), 2) << name;
    EXPECT_EQ(VisibleButtons(form), kInformationPage);
  }
}

TEST_F(StartFormTest, PictureButtonsAreReachableByKeyboardAndNamedByTheirLabels) {
  TStartForm form;
  form.show();
  // Each picture button's text equals its accessible name, and each must take Tab focus.
  const std::pair<const char*, const char*> labels[] = {
      {"btnBurn", "Burn MP3 / Audio CD"},
      {"btnISO", "Build / Burn .ISO"},
      {"btnEraser", "Erase Disc"},
      {"btnMP3Splitter", "Split MP3"},
      {"btnMP3Jointer", "Join MP3"},
      {"btnMP3Tag", "Edit MP3 ID3 TAG"},
      {"btnHelp", "Help"},
      {"btnAudioCD", "Burn Audio CD"},
      {"btnMP3", "Burn MP3 disc"},
      {"btnBack", "Back"},
  };
  for (const auto& [name, label] : labels) {
    QAbstractButton* button = Button(form, name);
    EXPECT_EQ(button->accessibleName(), QLatin1String(label)) << name;
    EXPECT_EQ(button->text(), QLatin1String(label)) << name;
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << name;
  }
  // Tab walks through the page's buttons; Space presses the one with the focus.
  QApplication::setActiveWindow(&form);
  // The form was made the active window first, since focus and key events go to the active window.
  Button(form, "btnBurn")->setFocus();
  QStringList reached;
  // Twelve Tab presses are more than the seven main-page buttons, so the walk can wrap; the check
  // only needs each of them reached, in any order.
  for (int i = 0; i < 12; ++i) {
    reached << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  for (const QString& name : kMainPage) EXPECT_TRUE(reached.contains(name)) << name.toStdString();
  Button(form, "btnBurn")->setFocus();
  // Space presses the focused Burn button, which moves to page 1.
  QTest::keyClick(Button(form, "btnBurn"), Qt::Key_Space);
  EXPECT_EQ(form.Page(), 1);
}

TEST_F(StartFormTest, TasksHideTheStartScreenAndPrepareTheBurningWindow) {
  // For tasks on the burn page, page1Button is clicked first to get there.
  struct TCase {
    const char* page1Button;  // null: the task's button is on page 0
    const char* button;
    TTask task;
    const char* caption;
    int pageAfterReturn;
  } cases[] = {
      {"btnBurn", "btnAudioCD", TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD", 1},
      {"btnBurn", "btnMP3", TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc", 1},
      {nullptr, "btnISO", TTask::Image, "Melvaro V2.7 - Build / Burn .ISO", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.button);
    // A new form and fake window for each case, so pages and recorded tasks do not carry over.
    TStartForm form;
    TFakeBurningWindow window(form);
    form.SetBurningWindow(&window);
    form.show();
    if (c.page1Button) QTest::mouseClick(Button(form, c.page1Button), Qt::LeftButton);
    QTest::mouseClick(Button(form, c.button), Qt::LeftButton);
    ASSERT_EQ(window.tasks.size(), 1u);
    EXPECT_EQ(window.tasks[0], c.task);
    EXPECT_EQ(window.captions[0], QLatin1String(c.caption));
    // The start screen is hidden before the burning window is asked to prepare.
    EXPECT_FALSE(window.startVisibleWhilePreparing);
    EXPECT_FALSE(form.isVisible());
    // Back from the task, the page it was chosen from shows again.
    window.Window()->hide();
    // Once the task window is hidden, showing the start form again brings back the page the task
    // was chosen from.
    form.show();
    EXPECT_EQ(form.Page(), c.pageAfterReturn);
    EXPECT_EQ(VisibleButtons(form), c.pageAfterReturn == 1 ? kBurnPage : kMainPage);
  }
}

TEST_F(StartFormTest, TheImageCaptionUsesTheProductNameAndVersion) {
  WriteFile(QStringLiteral("Option.ini"), "[General]\nVersion=3.0\n");
  TStartForm form;
  TFakeBurningWindow window(form);
  form.SetBurningWindow(&window);
  // The image caption is built from the product name and the version in Option.ini, while the
  // audio CD caption takes the current window title; the changed title shows which source each one
  // uses.
  form.setWindowTitle(QStringLiteral("changed"));
  form.PrepareImageTask();
  form.PrepareAudioCdTask();
  EXPECT_EQ(window.captions, QStringList({QStringLiteral("Melvaro V3.0 - Build / Burn .ISO"),
                                          QStringLiteral("changed - Burn Audio CD")}));
}

TEST_F(StartFormTest, WithoutABurningWindowATaskLeavesTheStartScreenUp) {
  TStartForm form;
  form.show();
  // No burning window was set, so the request changes nothing on screen and the start screen stays
  // up.
  form.PrepareMp3DiscTask();
  EXPECT_TRUE(form.isVisible());
}

TEST_F(StartFormTest, EraseHidesTheBurningWindowAndOpensTheEraseTask) {
  TStartForm form;
  TFakeBurningWindow window(form);
  form.SetBurningWindow(&window);
  // The burning window is shown first, so the test can see erasing hide it.
  window.Window()->show();
  int erases = 0;
  // OnErase is the hook the Eraser button calls; it must run exactly once.
  form.OnErase = [&] { ++erases; };
  form.show();
  QTest::mouseClick(Button(form, "btnEraser"), Qt::LeftButton);
  EXPECT_EQ(erases, 1);
  EXPECT_FALSE(window.Window()->isVisible());
}

TEST_F(StartFormTest, CloseEndsTheProgramEvenWhenTheBurningWindowStaysOpen) {
  // Whether CloseWindow succeeds or refuses, the start form asks once, emits Closed once and
  // hides.
  for (bool refuse : {false, true}) {
    TStartForm form;
    TFakeBurningWindow window(form);
    window.refuseClose = refuse;
    form.SetBurningWindow(&window);
    form.show();
    QSignalSpy closed(&form, &TStartForm::Closed);
    QTest::mouseClick(Button(form, "btnClose"), Qt::LeftButton);
    EXPECT_EQ(window.closeCalls, 1) << refuse;
    EXPECT_EQ(closed.count(), 1) << refuse;
    EXPECT_FALSE(form.isVisible());
  }
}

TEST_F(StartFormTest, LinksOpenTheHomePageAndTheMakersSite) {
  test::TRecordingUrlOpener opener;
  TStartForm form;
  form.show();
  // The links are buttons found by name. The first and third open the same address; the second
  // only shares its host.
  QTest::mouseClick(Button(form, "lblHomePage"), Qt::LeftButton);
  QTest::mouseClick(Button(form, "lblMaker"), Qt::LeftButton);
  // The information link is shown on page 2.
  form.ShowPage(2);
  QTest::mouseClick(Button(form, "lblInformationLink"), Qt::LeftButton);
  ASSERT_EQ(opener.opened.size(), 3u);
  EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("http://melvaro.example.org")));
  EXPECT_EQ(opener.opened[1].host(), QStringLiteral("melvaro.example.org"));
  EXPECT_EQ(opener.opened[2], opener.opened[0]);
}

// XDG_DATA_HOME and XDG_DATA_DIRS point into a folder of the test's for its lifetime,
// so that no help pages installed on the machine are found.
class TDataFolders {
 public:
  // For each variable, keeps its value and whether it was set, then points it at a subfolder of
  // the temporary root with the variable's name; root_ is declared before saved_, so it exists
  // here.
  TDataFolders() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
      saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
      qputenv(name, root_.filePath(name).toUtf8());
    }
  }
  // Restores each saved value, or unsets a variable that was unset before; this body runs before
  // root_ removes its folder.
  ~TDataFolders() {
    for (const TSaved& s : saved_) s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
  }
  // Puts the help pages into melvaro/ of the XDG_DATA_DIRS folder; their path.
  QString InstallHelpPages() {
    // The same folder XDG_DATA_DIRS was pointed at, with the melvaro/ subfolder where the form
    // looks.
    const QString folder = root_.filePath("XDG_DATA_DIRS/melvaro");
    QDir().mkpath(folder);
    QFile page(folder + "/Melvaro.html");
    EXPECT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><h1 id=\"Welcome\">Melvaro</h1></html>");
    // The file is closed when page goes out of scope; only its name is returned.
    return page.fileName();
  }

 private:
  struct TSaved {
    const char* name;
    QByteArray value;
    bool set;
  };
  QTemporaryDir root_;
  std::vector<TSaved> saved_;
};

// Three lookups in turn: no copy anywhere, then an installed copy, then the program folder's own
// copy.
TEST_F(StartFormTest, HelpOpensTheHelpPagesAtWelcome) {
  TDataFolders data;
  test::TRecordingUrlOpener opener;
  test::TScriptedPrompter prompter;
  {
    // With no copy found, no link is opened and one Information message names the help file.
    TStartForm form;
    form.show();
    QTest::mouseClick(Button(form, "btnHelp"), Qt::LeftButton);
    EXPECT_TRUE(opener.opened.empty());
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].caption, QStringLiteral("Information"));
    EXPECT_TRUE(prompter.prompts[0].text.contains(QStringLiteral("Melvaro.html")));
  }
  // Installed with the program: melvaro/ of a data folder.
  const QString installed = data.InstallHelpPages();
  {
    TStartForm form;
    // The installed page is found, opened as a local file and no message is added.
    EXPECT_EQ(form.HelpFile(), installed);
    form.show();
    QTest::mouseClick(Button(form, "btnHelp"), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].toLocalFile(), installed);
    EXPECT_EQ(prompter.prompts.size(), 1u);
  }
  // The program folder's own copy comes first.
  WriteFile(QStringLiteral("Melvaro.html"), "<html><h1 id=\"Welcome\">Melvaro</h1></html>");
  TStartForm form;
  form.show();
  QTest::mouseClick(Button(form, "btnHelp"), Qt::LeftButton);
  ASSERT_EQ(opener.opened.size(), 2u);
  // The program folder's copy is preferred over the installed one and opened at the Welcome
  // anchor.
  EXPECT_EQ(opener.opened[1].toLocalFile(), Folder() + QStringLiteral("/Melvaro.html"));
  EXPECT_EQ(opener.opened[1].fragment(), QStringLiteral("Welcome"));
  EXPECT_EQ(prompter.prompts.size(), 1u);

  // No browser to start: the user is told so.
  opener.accept = false;
  // When the opener refuses, the attempt is still recorded and a warning names the file that could
  // not be shown.
  QTest::mouseClick(Button(form, "btnHelp"), Qt::LeftButton);
  EXPECT_EQ(opener.opened.size(), 3u);
  ASSERT_EQ(prompter.prompts.size(), 2u);
  EXPECT_EQ(prompter.prompts[1].text, "No web browser could be started to show the help file " +
                                          Folder() +
                                          "/Melvaro.html. Open it in a browser of your choice.");
  EXPECT_EQ(prompter.prompts[1].icon, QMessageBox::Warning);
}

TEST_F(StartFormTest, DraggingTheBackgroundMovesTheWindow) {
  TStartForm form;
  form.show();
  const QPoint start = form.pos();
  const QPoint grip(260, 20);  // the title strip, between the labels
  // A press at the grip, then a move 40 right and 25 down in global coordinates; the window must
  // follow by the same offset.
  QMouseEvent press(QEvent::MouseButtonPress, grip, form.mapToGlobal(grip), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &press);
  const QPoint to = form.mapToGlobal(grip) + QPoint(40, 25);
  QMouseEvent move(QEvent::MouseMove, form.mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&form, &move);
  EXPECT_EQ(form.pos(), start + QPoint(40, 25));
  // Without the left button held the window stays.
  QMouseEvent hover(QEvent::MouseMove, QPoint(10, 10), form.mapToGlobal(QPoint(10, 10)),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // A move with no button held must leave the window where the drag put it.
  QApplication::sendEvent(&form, &hover);
  EXPECT_EQ(form.pos(), start + QPoint(40, 25));
}

// Runs once with the option off and once on, each over a freshly written Option.ini.
TEST_F(StartFormTest, ShowingArmsTheUpdateCheckWhenTheOptionIsOn) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    WriteFile(QStringLiteral("Option.ini"),
              on ? "[General]\nDetect New Version=1\n" : "[General]\nDetect New Version=0\n");
    TStartForm form;
    int checks = 0;
    form.OnUpdateCheck = [&] { ++checks; };
    // Nothing is armed before the form is shown; showing arms a single 2-second shot only when the
    // option is on.
    EXPECT_FALSE(form.UpdateTimer()->isActive());
    form.show();
    EXPECT_EQ(form.UpdateTimer()->isActive(), on);
    EXPECT_EQ(form.UpdateTimer()->interval(), 2000);
    EXPECT_TRUE(form.UpdateTimer()->isSingleShot());
    if (!on) continue;
    // Let it fire at once: it runs the check one time and stays off.
    form.UpdateTimer()->start(0);
    QSignalSpy fired(form.UpdateTimer(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(10000));
    // Handles events still pending after the timeout before the checks are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(form.UpdateTimer()->isActive());
    // Coming back to the start screen arms it again.
    form.hide();
    form.show();
    EXPECT_TRUE(form.UpdateTimer()->isActive());
  }
}

TEST_F(StartFormTest, TheOptionsDecideWhetherTheCheckIsArmed) {
  TStartForm form;
  // The AutoCheckEnabled hook is enough to arm the check on show, with no Option.ini written.
  form.AutoCheckEnabled = [] { return true; };
  form.show();
  EXPECT_TRUE(form.UpdateTimer()->isActive());
}

TEST_F(StartFormTest, AboutBoxIsCreatedOnceAndShownWithoutBlocking) {
  TStartForm form;
  // No about box exists until the first ShowAbout creates it.
  EXPECT_EQ(form.AboutForm(), nullptr);
  form.ShowAbout();
  TAboutForm* about = form.AboutForm();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_FALSE(about->isModal());
  EXPECT_EQ(about->objectName(), QStringLiteral("TAboutForm"));
  EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
  EXPECT_TRUE(about->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
            QStringLiteral("Version 2.7"));
  auto* ok = about->findChild<QAbstractButton*>(QStringLiteral("btnOK"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  // OK hides the box without destroying it; the next ShowAbout shows the very same object.
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(about->isVisible());
  form.ShowAbout();
  EXPECT_EQ(form.AboutForm(), about);
  EXPECT_TRUE(about->isVisible());
}

TEST_F(StartFormTest, BackgroundFollowsTheOptions) {
  TStartForm form;
  form.SetBackgroundColor(QColor(10, 200, 30));
  // A plain colour fills the form and is sampled near its left edge.
  const QImage plain = form.grab().toImage();
  EXPECT_EQ(plain.pixelColor(3, 200), QColor(10, 200, 30));
  // A red-to-blue gradient runs from top to bottom, so the higher row holds more red and less
  // blue.
  form.SetBackgroundGradient(QColor(255, 0, 0), QColor(0, 0, 255));
  const QImage gradient = form.grab().toImage();
  const QColor high = gradient.pixelColor(3, 60);
  const QColor low = gradient.pixelColor(3, 340);
  EXPECT_GT(high.red(), low.red());
  EXPECT_LT(high.blue(), low.blue());
  // A picture that cannot be loaded returns false and leaves the gradient drawn.
  EXPECT_FALSE(form.SetBackgroundImage(Folder() + QStringLiteral("/missing.bmp")));
  EXPECT_EQ(form.grab().toImage().pixelColor(3, 60), high);
}

}  // namespace
}  // namespace melvaro
