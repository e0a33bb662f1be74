/*
 * Builds the explorer from two file system models: folders_ gives the tree directories only, and
 * files_ feeds the list through TExplorerFilesModel, which filters files by the mask and formats
 * sizes. The tree and the list keep separate folders. ShowInList sets current_ and moves files_
 * and the list's root to it. FolderReady is emitted once directoryLoaded reports that folder, or
 * at once for the drives. SetFolder moves both views, and a press in the list brings the tree back
 * to the list's folder. Items, SelectedFiles and SelectCaptions read and set the rows under the
 * list's root.
 */
#include "main/explorer_panel.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace melvaro {

namespace {

// QFileSystemModel's columns: name, size, type, date modified.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;

QString WithoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

}  // namespace

void TExplorerFilesModel::SetMask(const QString& mask) {
  mask_ = mask;
  patterns_.clear();
  all_ = false;
  for (const QString& piece : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString p = piece.trimmed();
    // A catch-all pattern is still stored, but all_ makes filterAcceptsRow accept every row before
    // the patterns are tried.
    if (p == QLatin1String("*.*") || p == QLatin1String("*")) all_ = true;
    patterns_ << QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                    QRegularExpression::CaseInsensitiveOption);
  }
  // A mask with no pieces, such as "" or ";;", shows every file.
  if (patterns_.isEmpty()) all_ = true;
  // Runs the new mask over the rows already in the model.
  invalidateFilter();
}

bool TExplorerFilesModel::filterAcceptsRow(int row, const QModelIndex& parent) const {
  const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
  const QModelIndex index = model->index(row, kNameColumn, parent);
  // Folders, ".." among them, pass any mask so the user can still move between folders.
  if (model->isDir(index) || all_) return true;
  const QString name = model->fileName(index);
  for (const QRegularExpression& p : patterns_)
    if (p.match(name).hasMatch()) return true;
  return false;
}

bool TExplorerFilesModel::filterAcceptsColumn(int column, const QModelIndex&) const {
  // Removing the type column shifts the date to proxy column 2, which the constructor hides.
  return column != kTypeColumn;
}

QVariant TExplorerFilesModel::data(const QModelIndex& index, int role) const {
  const QModelIndex source = mapToSource(index);
  if (source.column() == kSizeColumn &&
      (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)) {
    const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
    const QModelIndex name = source.siblingAtColumn(kNameColumn);
    // A single space marks a folder; SelectedFiles skips items by this text.
    if (model->isDir(name)) return QStringLiteral(" ");
    // Rounds up to whole kilobytes: 0 bytes gives 0 KB, 1 to 1024 give 1 KB, and 1025 gives 2 KB.
    const qint64 kb = (model->size(name) + 1023) / 1024;
    return QStringLiteral("%1 KB").arg(QLocale().toString(kb));
  }
  if (source.column() == kSizeColumn && role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return QSortFilterProxyModel::data(index, role);
}

TExplorerPanel::TExplorerPanel(QWidget* parent) : QWidget(parent) {
  folders_ = new QFileSystemModel(this);
  folders_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
  folders_->setRootPath(QString());
  files_ = new QFileSystemModel(this);
  // NoDot without NoDotDot keeps the ".." entry, which ListItemOpened uses to go up.
  files_->setFilter(QDir::AllDirs | QDir::Files | QDir::Drives | QDir::NoDot);
  files_->setReadOnly(true);
  filtered_ = new TExplorerFilesModel(this);
  filtered_->setSourceModel(files_);
  // Rows the model reads later are filtered and sorted as they arrive.
  filtered_->setDynamicSortFilter(true);

  tree_ = new QTreeView(this);
  tree_->setObjectName(QStringLiteral("tvFolders"));
  tree_->setAccessibleName(tr("Source - Directory list"));
  tree_->setToolTip(tr("Source - Directory list"));
  tree_->setModel(folders_);
  for (int c = 1; c < folders_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->setHeaderHidden(true);
  tree_->setDragEnabled(true);
  tree_->setDragDropMode(QAbstractItemView::DragOnly);
  tree_->setAnimated(true);
  // Whole rows only: the folders arrive while the tree is scrolled to the chosen one, and
  // scrolling by pixels would leave the top row half hidden.
  tree_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

  list_ = new QTreeView(this);
  list_->setObjectName(QStringLiteral("lbFiles"));
  list_->setAccessibleName(tr("Files"));
  list_->setModel(filtered_);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setDragEnabled(true);
  list_->setDragDropMode(QAbstractItemView::DragOnly);
  list_->setDefaultDropAction(Qt::CopyAction);
  list_->setUniformRowHeights(true);
  list_->setAlternatingRowColors(true);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->setColumnWidth(1, 70);
  list_->hideColumn(2);  // the date: the panel is narrow
  // A press anywhere in the list, on an item or not, brings the tree back to its folder.
  list_->viewport()->installEventFilter(this);

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(tree_);
  split->addWidget(list_);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  split->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);

  connect(tree_, &QTreeView::clicked, this, &TExplorerPanel::TreeFolderChosen);
  connect(tree_, &QTreeView::activated, this, &TExplorerPanel::TreeFolderChosen);
  connect(list_, &QTreeView::doubleClicked, this, &TExplorerPanel::ListItemOpened);
  connect(list_, &QTreeView::activated, this, &TExplorerPanel::ListItemOpened);
  connect(files_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
    // directoryLoaded fires for each folder the model reads; only the list's folder counts, with
    // trailing slashes removed from both sides before the comparison.
    if (WithoutTrailingSlash(path) != WithoutTrailingSlash(current_)) return;
    loaded_ = true;
    files_->sort(kNameColumn);
    Q_EMIT FolderReady(CurrentFolder());
  });
  // Folders that arrive later above the chosen one move it down: keep it in view (folders
  // the user opens elsewhere do not pull the tree back). Rows come in batches; one scroll
  // after each batch.
  auto follow = [this](const QString& folder) {
    const QModelIndex current = tree_->currentIndex();
    // At most one scroll is pending; later batches before it runs add nothing.
    if (!current.isValid() || scrollQueued_) return;
    const QString chosen = folders_->filePath(current);
    const QString above = WithoutTrailingSlash(folder);
    // Follows only when the loaded folder is the chosen one or one of its ancestors; "/" is not
    // given a second slash, so "/x" counts as under "/".
    if (chosen != above &&
        !chosen.startsWith(above == QLatin1String("/") ? above : above + QLatin1Char('/')))
      return;
    scrollQueued_ = true;
    // The zero-delay timer runs after the current batch of rows has been handled, so the scroll
    // sees them laid out.
    QTimer::singleShot(0, this, [this] {
      scrollQueued_ = false;
      if (tree_->currentIndex().isValid())
        RevealInTree(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
  };
  connect(folders_, &QFileSystemModel::directoryLoaded, this, follow);
  connect(folders_, &QAbstractItemModel::rowsInserted, this,
          [this, follow](const QModelIndex& parent) { follow(folders_->filePath(parent)); });
  SetFolder(QDir::homePath());
}

void TExplorerPanel::SetMask(const QString& mask) {
  filtered_->SetMask(mask);
}
QString TExplorerPanel::Mask() const {
  return filtered_->Mask();
}

void TExplorerPanel::SetFolder(const QString& folder) {
  // Empty stays empty (the drives); other paths are cleaned, for example "/home/x/../y/" becomes
  // "/home/y".
  const QString path = folder.isEmpty() ? QString() : WithoutTrailingSlash(QDir::cleanPath(folder));
  SelectInTree(folders_->index(path));
  ShowInList(path);
}

void TExplorerPanel::ShowInList(const QString& folder) {
  current_ = folder;
  // The drives need no read, so they are ready at once; any other folder waits for directoryLoaded
  // to set loaded_.
  loaded_ = folder.isEmpty();
  files_->setRootPath(folder);
  const QModelIndex root = filtered_->mapFromSource(files_->index(folder));
  list_->setRootIndex(root);
  list_->clearSelection();
  files_->sort(kNameColumn);
  if (loaded_) Q_EMIT FolderReady(CurrentFolder());
}

QString TExplorerPanel::CurrentFolder() const {
  return current_.isEmpty() ? kDrives : current_;
}

QString TExplorerPanel::TreeFolder() const {
  return WithoutTrailingSlash(folders_->filePath(tree_->currentIndex()));
}

void TExplorerPanel::SelectListFolderInTree() {
  // With the drives shown, the tree gets no current index. The comparison avoids reselecting and
  // scrolling on every press.
  const QModelIndex index = current_.isEmpty() ? QModelIndex() : folders_->index(current_);
  if (index != tree_->currentIndex()) SelectInTree(index);
}

void TExplorerPanel::SelectInTree(const QModelIndex& index) {
  tree_->setCurrentIndex(index);
  if (index.isValid()) RevealInTree(index);
}

void TExplorerPanel::RevealInTree(const QModelIndex& index, QAbstractItemView::ScrollHint hint) {
  for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
    tree_->expand(above);
  tree_->scrollTo(index, hint);
}

bool TExplorerPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress)
    SelectListFolderInTree();
  return QWidget::eventFilter(watched, event);
}

void TExplorerPanel::Refresh() {
  const QString folder = current_;
  // The root path is moved away and back, so ShowInList sets it to the same folder again.
  files_->setRootPath(QString());
  ShowInList(folder);
}

void TExplorerPanel::TreeFolderChosen(const QModelIndex& index) {
  ShowInList(WithoutTrailingSlash(folders_->filePath(index)));
}

void TExplorerPanel::ListItemOpened(const QModelIndex& index) {
  const QModelIndex source = filtered_->mapToSource(index.siblingAtColumn(0));
  if (!files_->isDir(source)) return;
  QString target;
  if (files_->fileName(source) == QLatin1String("..")) {
    // Above the top folder come the drives.
    target = current_ == QLatin1String("/") ? QString() : QFileInfo(current_).path();
  } else {
    target = WithoutTrailingSlash(files_->filePath(source));
  }
  SetFolder(target);
}

std::vector<TExplorerPanel::TItem> TExplorerPanel::Items() const {
  std::vector<TItem> items;
  const QModelIndex root = list_->rootIndex();
  const QItemSelectionModel* selection = list_->selectionModel();
  for (int row = 0; row < filtered_->rowCount(root); ++row) {
    const QModelIndex name = filtered_->index(row, 0, root);
    TItem item;
    item.caption = filtered_->data(name, Qt::DisplayRole).toString();
    // In the drives view the caption is the root's full path rather than its display text.
    if (current_.isEmpty()) item.caption = files_->filePath(filtered_->mapToSource(name));
    item.sizeText = filtered_->data(filtered_->index(row, 1, root), Qt::DisplayRole).toString();
    item.selected = selection->isRowSelected(row, root);
    items.push_back(item);
  }
  return items;
}

QStringList TExplorerPanel::SelectedFiles() const {
  QStringList paths;
  // The folder the list shows, never the tree's: moving in the tree with the keys changes
  // its current folder without reading that folder into the list.
  const QString folder = current_;
  for (const TItem& item : Items()) {
    if (!item.selected) continue;
    // Folders and ".." carry the single-space size text.
    if (item.sizeText.startsWith(QLatin1Char(' '))) continue;
    if (CurrentFolder() == kDrives) continue;
    // Joins with one slash; a folder that already ends in "/" (the root) gets none added, so "/"
    // and "a.wav" give "/a.wav".
    paths << (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) +
                 item.caption;
  }
  return paths;
}

void TExplorerPanel::SelectCaptions(const QStringList& captions) {
  const QModelIndex root = list_->rootIndex();
  QItemSelection selection;
  for (int row = 0; row < filtered_->rowCount(root); ++row) {
    const QModelIndex name = filtered_->index(row, 0, root);
    if (captions.contains(filtered_->data(name, Qt::DisplayRole).toString()))
      selection.select(name, name.siblingAtColumn(filtered_->columnCount(root) - 1));
  }
  // ClearAndSelect also unselects every row whose caption is not listed; an empty list clears the
  // selection.
  list_->selectionModel()->select(selection,
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace melvaro
