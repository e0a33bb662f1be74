/*
 * Builds the dialog in which files and folders are taken out of the compilation before a burn, and
 * the function that runs it. A splitter holds a folder tree and a grid that lists the folder
 * chosen in the tree. Each of the two has a pop-up menu: its Delete calls DeleteRow or
 * DeleteFolder, and its Refresh calls Rebuild. Every removal goes through the burner's
 * compilation, and the views are then filled again from it. listed_ holds the folder the grid
 * shows, so that a file deletion knows which folder to remove it from. ShowDiscLayout runs the
 * dialog modally and then reports whether any file is left to burn.
 */
#include "views/disc_layout_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "burner/disc_burner.h"
#include "platform/prompter.h"
#include "views/compilation_view.h"
#include "views/show_disc_layout.h"

namespace melvaro {

TfrmDiscLayout::TfrmDiscLayout(TDiscBurner& burner, QWidget* parent)
    : QDialog(parent), burner_(burner) {
  setObjectName(QStringLiteral("TfrmDiscLayout"));
  setWindowTitle(tr("Remove files or directories"));
  setAccessibleName(windowTitle());
  setSizeGripEnabled(true);

  auto* column = new QVBoxLayout(this);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("Splitter1"));
  tree_ = new QTreeWidget(splitter_);
  tree_->setObjectName(QStringLiteral("TreeView1"));
  tree_->setAccessibleName(tr("Folders"));
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid_ = new QTableWidget(splitter_);
  grid_->setObjectName(QStringLiteral("StringGrid1"));
  grid_->setAccessibleName(tr("Files"));
  SetUpGrid(grid_, {tr("File Name"), tr("File Size"), QStringLiteral("    Date & Time ")},
            {254, 71, 141});
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  splitter_->addWidget(tree_);
  splitter_->addWidget(grid_);
  // Only the grid grows when the window widens; the tree keeps its width.
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({190, 490});
  column->addWidget(splitter_, 1);

  auto* buttons = new QHBoxLayout;
  close_ = new QPushButton(tr("Close"), this);
  close_->setObjectName(QStringLiteral("btnClose"));
  close_->setAccessibleName(close_->text());
  close_->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  column->addLayout(buttons);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  // The two pop-up menus; their keys work while their control has the focus.
  auto menu = [this](QWidget* owner, const char* name, void (TfrmDiscLayout::*remove)()) {
    // Builds one menu with Delete and Refresh; `remove` is the member that Delete calls.
    auto* m = new QMenu(owner);
    m->setObjectName(QString::fromLatin1(name));
    QAction* del = m->addAction(tr("Delete"));
    del->setObjectName(QString::fromLatin1(name) + QStringLiteral("Delete"));
    del->setShortcut(QKeySequence::Delete);
    del->setShortcutContext(Qt::WidgetShortcut);
    QAction* refresh = m->addAction(tr("Refresh"));
    refresh->setObjectName(QString::fromLatin1(name) + QStringLiteral("Refresh"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WidgetShortcut);
    // A shortcut fires only for an action that belongs to a visible widget. The menu stays hidden
    // until it pops up, so the actions are also added to the owner.
    owner->addAction(del);
    owner->addAction(refresh);
    connect(del, &QAction::triggered, this, remove);
    connect(refresh, &QAction::triggered, this, &TfrmDiscLayout::Rebuild);
    connect(owner, &QWidget::customContextMenuRequested, this, [owner, m](const QPoint& at) {
      // The cast holds because both owners are item views, which are scroll areas. The request's
      // position is in viewport coordinates, so it is mapped from the viewport.
      auto* view = static_cast<QAbstractScrollArea*>(owner);
      m->popup(view->viewport()->mapToGlobal(at));
    });
    return m;
  };
  gridMenu_ = menu(grid_, "GridMenu", &TfrmDiscLayout::DeleteRow);
  treeMenu_ = menu(tree_, "TreeMenu", &TfrmDiscLayout::DeleteFolder);

  // A click lists the folder even when the node is already current; clicking it again changes no
  // current item.
  connect(tree_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* node) { ListFolder(NodeDirectory(node)); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    // The current item becomes null while the tree is being cleared, and there is then nothing to
    // list.
    if (node) ListFolder(NodeDirectory(node));
  });

  resize(780, 440);
  // Rebuild fills the tree and lists the root, so the dialog opens on the root folder.
  Rebuild();
}

void TfrmDiscLayout::Rebuild() {
  FillFolderTree(tree_, burner_.RootDir());
  ListFolder(burner_.RootDir());
}

void TfrmDiscLayout::ListFolder(TDEntry* dir) {
  // listed_ is set even to null, so that a later DeleteRow with no folder listed does nothing.
  listed_ = dir;
  grid_->clearContents();
  grid_->setRowCount(0);
  if (!dir) return;
  int row = 0;
  for (TFEntry* e = dir->FirstEntry; e; e = e->Next, ++row) {
    grid_->insertRow(row);
    SetCell(grid_, row, 0, QString::fromStdString(e->LongName));
    SetCell(grid_, row, 1, SizeCell(*e), Qt::AlignRight | Qt::AlignVCenter);
    // Folder rows carry no date.
    SetCell(grid_, row, 2, e->IsDirectory() ? QString() : DateCell(*e));
    // The row keeps its entry; DeleteRow reads it back through RowEntry.
    SetRowEntry(grid_, row, e);
  }
  // An empty folder is shown as one blank row rather than none.
  if (row == 0) grid_->setRowCount(1);
}

void TfrmDiscLayout::DeleteRow() {
  TFEntry* entry = RowEntry(grid_, grid_->currentRow());
  if (!entry || !listed_) return;
  if (entry->IsDirectory()) {
    Prompter().MessageBox(this,
                          QStringLiteral("You can not delete directory, ") +
                              QString::fromStdString(entry->LongName) +
                              QStringLiteral(" is a directory, use tree view to delete directory"),
                          tr("Information"));
    return;
  }
  // The row is kept so that the cursor stays in place. Deleting row 4, the last of 5 rows, leaves
  // 4 rows, and the cursor goes to min(4, 3) = 3, the new last row.
  const int row = grid_->currentRow();
  burner_.Compilation().RemoveEntry(listed_, entry);
  // Listed again because the removed entry is no longer in the folder's chain.
  ListFolder(listed_);
  if (grid_->rowCount() > 0) grid_->setCurrentCell(std::min(row, grid_->rowCount() - 1), 0);
}

void TfrmDiscLayout::DeleteFolder() {
  TDEntry* dir = NodeDirectory(tree_->currentItem());
  // The root is never removed.
  if (!dir || dir == burner_.RootDir()) return;
  burner_.Compilation().RemoveDirectory(dir);
  // The tree's nodes below the removed folder pointed into it, so the tree is built again; the
  // root is listed in place of the removed folder.
  Rebuild();
}

bool ShowDiscLayout(TDiscBurner& burner, QWidget* parent) {
  {
    // The inner block destroys the dialog before any message box opens over the parent.
    TfrmDiscLayout window(burner, parent);
    window.exec();
  }
  // Any one non-folder entry is enough. A compilation of only folders, or of nothing, counts as
  // empty, and the burn is called off.
  for (const auto& file : burner.Compilation().Files())
    if (!file->IsDirectory()) return true;
  Prompter().MessageBox(parent, QObject::tr("No files are left to burn; the burn is cancelled."),
                        QObject::tr("Information"));
  return false;
}

}  // namespace melvaro
