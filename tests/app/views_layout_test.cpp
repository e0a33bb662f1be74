// The layout window: the compilation of a burn about to start, files and folders taken
// out of it, and a real burn on the virtual recorder that then lacks exactly those.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include "views/disc_layout_form.h"
#include "views/show_disc_layout.h"
#include "views_fixture.h"

namespace melvaro::test {
namespace {

QTreeWidgetItem* Node(QTreeWidget* tree, const QStringList& path) {
  QTreeWidgetItem* node = tree->topLevelItem(0);
  for (const QString& name : path) {
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; node && i < node->childCount(); ++i)
      if (node->child(i)->text(0) == name) next = node->child(i);
    node = next;
  }
  return node;
}

int RowOf(const QTableWidget* grid, const QString& name) {
  for (int r = 0; r < grid->rowCount(); ++r)
    if (grid->item(r, 0) && grid->item(r, 0)->text() == name) return r;
  return -1;
}

QStringList Names(const QTableWidget* grid) {
  QStringList names;
  for (int r = 0; r < grid->rowCount(); ++r)
    if (grid->item(r, 0)) names << grid->item(r, 0)->text();
  names.sort();
  return names;
}

QAction* Action(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

QStringList RunTool(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  p.waitForFinished(60000);
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString();
  QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  lines.sort();
  return lines;
}

class Layout : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    MakeFile("d/Disc/readme.txt", 3000);
    MakeFile("d/Disc/keep.bin", 5000);
    MakeFile("d/Disc/Gone/x.bin", 70000);
    MakeFile("d/Disc/Gone/Sub/y.txt", 10);
    MakeFile("d/Disc/Folder/data.bin", 40000);
    MakeFile("d/top.txt", 1234);
  }
};

TEST_F(Layout, RemovedFileAndFolderAreNotBurnt) {
  Load(kCdDrive, "cd-r");
  Compile("d");
  ASSERT_FALSE(HasFatalFailure());
  TfrmDiscLayout window(Writer(), &Window());
  QTableWidget* grid = window.Grid();
  QTreeWidget* tree = window.Tree();
  EXPECT_EQ(window.windowTitle(), "Remove files or directories");
  ASSERT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "    Date & Time ");
  EXPECT_EQ(grid->columnWidth(0), 254);

  // The root listed: a folder and a file with its size and date.
  ASSERT_EQ(tree->topLevelItem(0)->text(0), "CDROOT");
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  EXPECT_EQ(Names(grid), QStringList({"Disc", "top.txt"}));
  const int top = RowOf(grid, "top.txt"), disc = RowOf(grid, "Disc");
  EXPECT_EQ(grid->item(top, 1)->text(), "     1234");
  EXPECT_EQ(grid->item(disc, 1)->text(), " < DIR > ");
  EXPECT_EQ(grid->item(disc, 2)->text(), "");
  QDateTime modified = QFileInfo(Source("d/top.txt")).lastModified();
  modified = modified.addSecs(-(modified.time().second() % 2));  // two-second resolution
  EXPECT_EQ(grid->item(top, 2)->text(), modified.toString("MM-dd-yyyy hh:mm:ss"));

  // A folder row cannot be deleted from the grid.
  grid->setCurrentCell(disc, 0);
  Action(window.GridMenu(), "Delete")->trigger();
  EXPECT_EQ(prompter.Messages(),
            QStringList{"You can not delete directory, Disc is a directory, use tree view to "
                        "delete directory"});
  EXPECT_EQ(Names(grid), QStringList({"Disc", "top.txt"}));

  // A file of a folder chosen in the tree, with the grid's Delete (its key is Del).
  tree->setCurrentItem(Node(tree, {"Disc"}));
  EXPECT_EQ(Names(grid), QStringList({"Folder", "Gone", "keep.bin", "readme.txt"}));
  grid->setCurrentCell(RowOf(grid, "readme.txt"), 0);
  QAction* deleteRow = Action(window.GridMenu(), "Delete");
  EXPECT_EQ(deleteRow->shortcut(), QKeySequence(QKeySequence::Delete));
  deleteRow->trigger();
  EXPECT_EQ(Names(grid), QStringList({"Folder", "Gone", "keep.bin"}));

  // A folder with everything below it, with the tree's Delete; the root stays.
  ASSERT_NE(Node(tree, {"Disc", "Gone", "Sub"}), nullptr);
  tree->setCurrentItem(Node(tree, {"Disc", "Gone"}));
  Action(window.TreeMenu(), "Delete")->trigger();
  EXPECT_EQ(Node(tree, {"Disc", "Gone"}), nullptr);
  EXPECT_NE(Node(tree, {"Disc", "Folder"}), nullptr);
  tree->setCurrentItem(tree->topLevelItem(0));
  Action(window.TreeMenu(), "Delete")->trigger();
  EXPECT_EQ(Names(grid), QStringList({"Disc", "top.txt"}));
  EXPECT_EQ(Action(window.TreeMenu(), "Refresh")->shortcut(), QKeySequence(Qt::Key_F5));
  Action(window.GridMenu(), "Refresh")->trigger();
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);
  window.close();

  // The burn, and the disc as independent readers see it.
  ASSERT_EQ(BurnCompilation(false), "");
  const QString image = Dump(kCdDrive);
  EXPECT_EQ(RunTool("isoinfo", {"-i", image, "-J", "-f"}),
            QStringList({"/Disc", "/Disc/Folder", "/Disc/Folder/data.bin;1", "/Disc/keep.bin;1",
                         "/top.txt;1"}));
  const QString out = Source("x");
  RunTool("xorriso", {"-abort_on", "FAILURE", "-indev", "stdio:" + image, "-osirrox", "on",
                      "-extract", "/Disc/keep.bin", out});
  QFile a(out), b(Source("d/Disc/keep.bin"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
}

// The burn job's entry point: the window shown modally; the job goes on unless nothing
// is left to burn.
TEST_F(Layout, TheJobGoesOnUnlessNothingIsLeft) {
  TDiscBurner& b = Writer();
  b.Compilation().ClearCompilation(600000, 20000);
  ASSERT_EQ(b.Compilation().InsertFile("\\", Source("d/top.txt").toStdString(), false), 1);
  QString title;
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      title = w->windowTitle();
      w->close();
    }
  });
  EXPECT_TRUE(ShowDiscLayout(b, &Window()));
  EXPECT_EQ(title, "Remove files or directories");
  EXPECT_TRUE(prompter.Messages().isEmpty());

  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TfrmDiscLayout*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    w->Grid()->setCurrentCell(0, 0);
    w->DeleteRow();
    w->close();
  });
  EXPECT_FALSE(ShowDiscLayout(b, &Window()));
  EXPECT_EQ(prompter.Messages(), QStringList{"No files are left to burn; the burn is cancelled."});
}

}  // namespace
}  // namespace melvaro::test
