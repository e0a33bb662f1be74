// The main window on the screens people have: 1366 x 768 and 1920 x 1080 at scale
// factors 1, 1.5 and 2 (logical screens from 683 x 384 up). It opens whole on its screen,
// its minimum size fits every one of them, it tiles into half of a 1920-pixel screen, and
// the drive box shows whole names where there is room (the hint always gives them).
// ctest runs the screen test once more on each of the six screens (app.screens.*).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include "main/screen_fit.h"
#include "main_window_fixture.h"

namespace melvaro {
namespace {

using test::MainWindowTest;

struct TScreenCase {
  const char* name;
  QSize pixels;
  double scale;
  QSize Logical() const {
    return QSize(static_cast<int>(pixels.width() / scale),
                 static_cast<int>(pixels.height() / scale));
  }
};
const TScreenCase kScreens[] = {
    {"1366x768@1", {1366, 768}, 1},       {"1366x768@1.5", {1366, 768}, 1.5},
    {"1366x768@2", {1366, 768}, 2},       {"1920x1080@1", {1920, 1080}, 1},
    {"1920x1080@1.5", {1920, 1080}, 1.5}, {"1920x1080@2", {1920, 1080}, 2},
};

TEST(ScreenFit, TheWindowAndItsFrameStayOnTheFreeArea) {
  struct TCase {
    QRect available;
    QSize preferred;
    QSize minimum;
    QRect client;
  };
  const QMargins frame(4, 30, 4, 4);
  for (const TCase& c : {
           // Room enough: the preferred size, centred.
           TCase{{0, 0, 1920, 1080}, {981, 704}, {430, 300}, {469, 201, 981, 704}},
           // The old window at scale 2 on 1920 x 1080: cut to the room, at its corner.
           {{0, 0, 960, 540}, {981, 704}, {430, 300}, {4, 30, 952, 506}},
           // A panel at the top and the left of the screen.
           {{60, 32, 1306, 736}, {981, 704}, {430, 300}, {222, 62, 981, 702}},
           // Too small for the minimum: the top-left corner stays on the screen.
           {{0, 0, 400, 300}, {981, 704}, {430, 300}, {4, 30, 430, 300}},
       }) {
    EXPECT_EQ(FitOnScreen(c.available, c.preferred, c.minimum, frame), c.client)
        << c.available.width() << "x" << c.available.height();
  }
}

class MainWindowScreens : public MainWindowTest {};

TEST_F(MainWindowScreens, TheMinimumSizeFitsEveryScreenAndHalfOfAWideOne) {
  for (const TTask task : {TTask::AudioCd, TTask::Mp3Disc, TTask::Image}) {
    Window().PrepareTask(task, "Melvaro V2.7");
    const QSize minimum = Window().minimumSizeHint();
    EXPECT_LE(minimum.width(), 1920 / 2);
    for (const TScreenCase& s : kScreens) {
      SCOPED_TRACE(s.name);
      const QRect available(QPoint(0, 0), s.Logical());
      const QRect client = FitOnScreen(available, Window().sizeHint(), minimum, kAssumedFrame);
      EXPECT_TRUE(available.contains(client.marginsAdded(kAssumedFrame)))
          << "minimum " << minimum.width() << "x" << minimum.height();
      EXPECT_GE(client.width(), minimum.width());
      EXPECT_GE(client.height(), minimum.height());
    }
    // Tiled into the left half of a 1920-pixel screen.
    Window().setGeometry(0, 0, 1920 / 2, 1000);
    EXPECT_EQ(Window().width(), 1920 / 2);
    Window().SetTaskChanged(false);
    Window().close();
  }
}

TEST_F(MainWindowScreens, OpensWholeOnItsScreenWithTheDriveNames) {
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  const QRect available = Window().screen()->availableGeometry();
  SCOPED_TRACE(QString("%1x%2").arg(available.width()).arg(available.height()).toStdString());
  EXPECT_TRUE(available.contains(Window().frameGeometry()));
  EXPECT_TRUE(available.contains(Window().geometry().marginsAdded(kAssumedFrame)));
  auto onScreen = [&](QWidget* w) {
    return available.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
  };
  EXPECT_TRUE(onScreen(Window().menuBar()));
  for (const QString& name : Window().ToolBarOrder())
    EXPECT_TRUE(onScreen(Window().ToolBar(name))) << name.toStdString();
  QComboBox* drives = Window().DriveCombo();
  ASSERT_GT(drives->count(), 0);
  EXPECT_EQ(drives->toolTip(), drives->currentText());
  // Where the screen has the room for the whole row of tool bars, the names are whole;
  // from half of a 1920-pixel screen up, the drive box gives way to every tool button.
  QTest::qWait(20);
  if (available.width() >= Window().PreferredWidth() + 8)
    EXPECT_GE(drives->width(), drives->sizeHint().width()) << drives->currentText().toStdString();
  if (available.width() >= 1920 / 2) {
    for (const QString& name : Window().ToolBarOrder()) {
      QToolBar* bar = Window().ToolBar(name);
      for (QAction* action : bar->actions()) {
        QWidget* w = bar->widgetForAction(action);
        if (!w || action->isSeparator()) continue;
        EXPECT_TRUE(w->isVisible())
            << name.toStdString() << ": " << action->iconText().toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace melvaro
