/*
 * Builds the session browser: a splitter with the folder tree on the left and the file grid on the
 * right, and a flat button below that acts as the status bar. Rebuild fills the tree from the
 * engine's root folder and lists the root. Picking a tree node lists its folder through
 * NodeDirectory. Each grid row keeps a pointer to its entry (SetRowEntry), which ExtractRow and
 * ExtractAll read back with RowEntry before they call ExtractEntry. ShowStatus reports progress
 * and results on the button.
 */
#include "views/tree_form.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "burner/disc_burner.h"
#include "platform/prompter.h"
#include "views/compilation_view.h"
#include "views/extraction.h"

namespace melvaro {

namespace {

// Status text while nothing runs; it is put back after an extraction that did not succeed.
QString IdleStatus() {
  return QObject::tr("Click here to extract all files of the list");
}

}  // namespace

TfrmTree::TfrmTree(TDiscBurner& burner, QWidget* parent) : QDialog(parent), burner_(burner) {
  setObjectName(QStringLiteral("TfrmTree"));
  setWindowTitle(
      tr("File and Directories Viewer and Extractor (Double Click on a file name to extract)"));
  setAccessibleName(windowTitle());
  setSizeGripEnabled(true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("Splitter1"));
  tree_ = new QTreeWidget(splitter_);
  tree_->setObjectName(QStringLiteral("TreeView1"));
  tree_->setAccessibleName(tr("Folders"));
  tree_->setHeaderHidden(true);
  grid_ = new QTableWidget(splitter_);
  grid_->setObjectName(QStringLiteral("StringGrid1"));
  grid_->setAccessibleName(tr("Files"));
  SetUpGrid(grid_, {tr("File Name"), tr("File Size")}, {361, 71});
  splitter_->addWidget(tree_);
  splitter_->addWidget(grid_);
  // Extra width goes to the grid; the tree starts at 200 pixels.
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({200, 440});
  column->addWidget(splitter_, 1);

  // The status bar is a button: clicking it extracts everything listed.
  status_ = new QPushButton(IdleStatus(), this);
  status_->setObjectName(QStringLiteral("StatusBar1"));
  status_->setAccessibleName(tr("Extract all files"));
  status_->setToolTip(tr("Extracts every file of the list into a folder you choose"));
  status_->setFlat(true);
  status_->setAutoDefault(false);
  status_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 3px 6px; }"));
  column->addWidget(status_);

  // A click relists even the node that is already current; the current-item signal also covers
  // keyboard moves and passes null when the tree is cleared, hence the guard.
  connect(tree_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* node) { ListFolder(NodeDirectory(node)); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    if (node) ListFolder(NodeDirectory(node));
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ExtractRow(row); });
  connect(status_, &QPushButton::clicked, this, &TfrmTree::ExtractAll);

  resize(660, 420);
  // Built in the constructor, so the dialog opens on the root folder.
  Rebuild();
}

void TfrmTree::Rebuild() {
  FillFolderTree(tree_, burner_.RootDir());
  ListFolder(burner_.RootDir());
}

// listed_ follows every call, null included; a null folder leaves the grid empty.
void TfrmTree::ListFolder(TDEntry* dir) {
  listed_ = dir;
  grid_->clearContents();
  grid_->setRowCount(0);
  if (!dir) return;
  int row = 0;
  // Walks the folder's linked entries; the row number is padded to two characters, so entry 1
  // reads " 1 NAME" and entry 12 reads "12 NAME".
  for (TFEntry* e = dir->FirstEntry; e; e = e->Next, ++row) {
    grid_->insertRow(row);
    SetCell(grid_, row, 0,
            QString::number(row + 1).rightJustified(2, QLatin1Char(' ')) + QLatin1Char(' ') +
                QString::fromStdString(e->LongName));
    SetCell(grid_, row, 1, SizeCell(*e), Qt::AlignRight | Qt::AlignVCenter);
    // Attaches the entry to the row; the extraction methods use it rather than the cell text.
    SetRowEntry(grid_, row, e);
  }
  if (row == 0) grid_->setRowCount(1);  // an empty folder keeps one empty row
}

void TfrmTree::ExtractRow(int row) {
  const TFEntry* entry = RowEntry(grid_, row);
  if (!entry) return;  // the empty row of an empty folder
  const QString name = QString::fromStdString(entry->LongName);
  if (entry->IsDirectory()) {
    Prompter().MessageBox(this,
                          QStringLiteral("You can not extract directory, ") + name +
                              QStringLiteral(" is a directory"),
                          tr("Information"));
    return;
  }
  // A cancelled or blank answer does nothing; the offered path starts as the entry's name.
  const auto answer = Prompter().InputText(this, QStringLiteral("Extract File"),
                                           QStringLiteral("Enter Filename and Path"), name);
  if (!answer || answer->trimmed().isEmpty()) return;
  ShowStatus(QStringLiteral("Extracting ") + name);
  const TExtractResult result = ExtractEntry(burner_, *entry, *answer, this);
  // On success the status shows the path ExtractionPath resolved from the answer, in native
  // separators.
  ShowStatus(
      result == TExtractResult::Extracted
          ? tr("%1 extracted to %2").arg(name, QDir::toNativeSeparators(ExtractionPath(*answer)))
          : IdleStatus());
}

// Files are gathered first, skipping folders and the entry-less row of an empty folder; with no
// files, no folder is asked for.
void TfrmTree::ExtractAll() {
  std::vector<const TFEntry*> files;
  for (int row = 0; row < grid_->rowCount(); ++row)
    if (const TFEntry* e = RowEntry(grid_, row); e && !e->IsDirectory()) files.push_back(e);
  if (files.empty()) return;
  const QString folder = Prompter().FolderName(this, tr("Extract all files to"), QDir::homePath());
  if (folder.isEmpty()) return;
  int extracted = 0;
  for (const TFEntry* e : files) {
    const QString name = QString::fromStdString(e->LongName);
    ShowStatus(QStringLiteral("Extracting ") + name);
    // Each file goes to the chosen folder under its own name, and the user may cancel. Only
    // Extracted results are counted; a failure or a cancel stops the loop, and any other result
    // moves on to the next file.
    const TExtractResult result =
        ExtractEntry(burner_, *e, QDir(folder).filePath(name), this, {.mayCancel = true});
    if (result == TExtractResult::Extracted) ++extracted;
    if (result == TExtractResult::Failed || result == TExtractResult::Cancelled) break;
  }
  // The count uses the plural form, for example "3 file(s) extracted to /home/me".
  ShowStatus(
      tr("%n file(s) extracted to %1", nullptr, extracted).arg(QDir::toNativeSeparators(folder)));
}

// repaint() paints the new text at once instead of waiting for the event loop, so it shows before
// the work that follows in the same call.
void TfrmTree::ShowStatus(const QString& text) {
  status_->setText(text);
  status_->repaint();
}

}  // namespace melvaro
