// TfrmTree: the browser of an imported session. The tree shows the folders of the
// compilation the import built, the grid the entries of the folder chosen; a file is
// extracted by double-clicking its row, and every file of the grid by clicking the
// status bar.
#pragma once

#include <QDialog>

class QPushButton;
class QSplitter;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace melvaro {

class TDiscBurner;
struct TDEntry;
struct TFEntry;

class TfrmTree final : public QDialog {
  Q_OBJECT

 public:
  TfrmTree(TDiscBurner& burner, QWidget* parent = nullptr);

  // The tree from the compilation's root, the root listed.
  void Rebuild();
  // Lists a folder's entries in the grid, in the directory's order (one empty row for
  // an empty folder).
  void ListFolder(TDEntry* dir);
  // The double-click on a grid row: a folder is refused, a file extracted to the path
  // the user gives (starting as its name; relative paths go to the home folder).
  void ExtractRow(int row);
  // Every file (no folder) of the grid, in row order, into a folder the user picks
  // (starting at the home folder). Stops at the first failure or when cancelled.
  void ExtractAll();

  QTreeWidget* Tree() const { return tree_; }
  QTableWidget* Grid() const { return grid_; }
  QPushButton* StatusBar() const { return status_; }
  TDEntry* ListedFolder() const { return listed_; }

 private:
  void ShowStatus(const QString& text);

  TDiscBurner& burner_;
  QSplitter* splitter_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton* status_ = nullptr;
  TDEntry* listed_ = nullptr;
};

}  // namespace melvaro
