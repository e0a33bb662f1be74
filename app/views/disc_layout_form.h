// TfrmDiscLayout: the compilation of the burn about to start, in which files and folders
// can be removed. The grid's and the tree's pop-up menus offer Delete (Del) and
// Refresh (F5).
#pragma once

#include <QDialog>

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTreeWidget;

namespace melvaro {

class TDiscBurner;
struct TDEntry;

class TfrmDiscLayout final : public QDialog {
  Q_OBJECT

 public:
  TfrmDiscLayout(TDiscBurner& burner, QWidget* parent = nullptr);

  // Deletes all tree nodes and builds the tree again from the root, root listed.
  void Rebuild();
  void ListFolder(TDEntry* dir);
  // The grid's Delete: a folder row is refused (folders go through the tree), a file is
  // taken out of the folder selected in the tree.
  void DeleteRow();
  // The tree's Delete: the selected folder with everything below it (not the root).
  void DeleteFolder();

  QTreeWidget* Tree() const { return tree_; }
  QTableWidget* Grid() const { return grid_; }
  QMenu* GridMenu() const { return gridMenu_; }
  QMenu* TreeMenu() const { return treeMenu_; }
  TDEntry* ListedFolder() const { return listed_; }

 private:
  TDiscBurner& burner_;
  QSplitter* splitter_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QMenu* gridMenu_ = nullptr;
  QMenu* treeMenu_ = nullptr;
  QPushButton* close_ = nullptr;
  TDEntry* listed_ = nullptr;
};

}  // namespace melvaro
