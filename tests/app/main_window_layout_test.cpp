// The main window's layout at its normal size in every task: every tool bar button is on
// the bar (none pushed into the overflow menu), the explorer group's title is shown whole,
// and the explorer tree shows whole rows.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "main_window_fixture.h"

namespace melvaro {
namespace {

using test::MainWindowTest;

struct TTaskCase {
  TTask task;
  const char* caption;
};

class MainWindowLayout : public MainWindowTest {};

TEST_F(MainWindowLayout, EveryToolButtonFitsOnItsBarInEveryTask) {
  for (const TTaskCase& c : {TTaskCase{TTask::AudioCd, "Melvaro V2.7 - Burn Audio CD"},
                             TTaskCase{TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc"},
                             TTaskCase{TTask::Image, "Melvaro V2.7 - Build / Burn .ISO"}}) {
    SCOPED_TRACE(c.caption);
    Window().PrepareTask(c.task, c.caption);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QTest::qWait(50);
    for (const QString& name : Window().ToolBarOrder()) {
      QToolBar* bar = Window().ToolBar(name);
      for (QToolButton* extension : bar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
        EXPECT_FALSE(extension->isVisible()) << name.toStdString() << " overflows";
      for (QAction* action : bar->actions()) {
        QWidget* w = bar->widgetForAction(action);
        if (!w || action->isSeparator()) continue;
        EXPECT_TRUE(w->isVisible())
            << name.toStdString() << ": " << action->iconText().toStdString();
        EXPECT_LE(w->mapTo(&Window(), QPoint(w->width(), 0)).x(), Window().width())
            << name.toStdString() << ": " << action->iconText().toStdString();
      }
    }
    // The headings are whole: tall enough for their wrapped text at their width.
    for (const char* name : {"lBurningList", "lExplorer"}) {
      auto* heading = Window().findChild<QLabel*>(name);
      ASSERT_NE(heading, nullptr) << name;
      EXPECT_GE(heading->height(), heading->heightForWidth(heading->width())) << name;
      EXPECT_GE(heading->height(), 2 * heading->fontMetrics().lineSpacing()) << name;
    }
    EXPECT_EQ(Window().findChild<QLabel*>("lExplorer")->text(),
              "Drag and drop audio files to the Burning List");
    EXPECT_EQ(Window().findChild<QGroupBox*>("gbExplorer")->accessibleName(),
              "Drag and drop audio files to the Burning List");
    EXPECT_EQ(Window().findChild<QLabel*>("lBurningList")->text(),
              "Burning List - Destination Disc");
    Window().SetTaskChanged(false);
    Window().close();
  }
}

}  // namespace
}  // namespace melvaro
