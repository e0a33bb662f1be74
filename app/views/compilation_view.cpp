/*
 * Shows a compilation's entries in Qt views. Tree nodes and grid rows store raw entry pointers as
 * integers under one custom role, and NodeDirectory and RowEntry turn them back into pointers. The
 * items do not own these pointers, so the entries must outlive the items. SetUpGrid fixes the
 * columns and fonts before rows are filled through SetCell, SizeCell and DateCell, and SetRowEntry
 * keeps each row's entry on its column 1 item.
 */
#include "views/compilation_view.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "compilation/entries.h"

namespace melvaro {

namespace {

constexpr int kEntryRole = Qt::UserRole + 1;

}  // namespace

void FillFolderTree(QTreeWidget* tree, TDEntry* root) {
  tree->clear();
  if (!root) return;
  auto* top = new QTreeWidgetItem(tree, {QStringLiteral("CDROOT")});
  top->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(root)));
  // std::function lets the lambda call itself recursively. It captures itself by reference, so it
  // is only valid while FillFolderTree runs.
  std::function<void(QTreeWidgetItem*, const TDEntry*, int)> add = [&](QTreeWidgetItem* node,
                                                                       const TDEntry* dir,
                                                                       int depth) {
    if (depth > 200) return;  // the tree is the engine's; a loop in it ends here
    for (const TFEntry* e = dir->FirstEntry; e; e = e->Next) {
      // Only entries whose attribute value is exactly 16 and that carry a Directory pointer become
      // nodes. Entries with any other attribute value, or with no Directory pointer, are skipped.
      if (e->Attributes != 16 || !e->Directory) continue;
      auto* child = new QTreeWidgetItem(node, {QString::fromStdString(e->LongName)});
      child->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(e->Directory)));
      add(child, e->Directory, depth + 1);
    }
  };
  add(top, root, 0);
  top->setExpanded(true);
  tree->setCurrentItem(top);
}

TDEntry* NodeDirectory(const QTreeWidgetItem* node) {
  if (!node) return nullptr;
  return reinterpret_cast<TDEntry*>(node->data(0, kEntryRole).value<quintptr>());
}

QString SizeCell(const TFEntry& entry) {
  if (entry.IsDirectory()) return QStringLiteral(" < DIR > ");
  // A length of 2048 gives five spaces and then "2048"; numbers longer than nine digits are not
  // cut.
  return QString::number(entry.IsoLength).rightJustified(9, QLatin1Char(' '));
}

QString DateCell(const TFEntry& entry) {
  const TDateFields f = DecodeDateTime(entry.DateTime);
  // Each field is zero-padded to a fixed width, giving 19 characters in all, which is the width
  // SetUpGrid sizes column 2 for.
  return QStringLiteral("%1-%2-%3 %4:%5:%6")
      .arg(f.month, 2, 10, QLatin1Char('0'))
      .arg(f.day, 2, 10, QLatin1Char('0'))
      .arg(f.year, 4, 10, QLatin1Char('0'))
      .arg(f.hour, 2, 10, QLatin1Char('0'))
      .arg(f.minute, 2, 10, QLatin1Char('0'))
      .arg(f.second, 2, 10, QLatin1Char('0'));
}

void SetUpGrid(QTableWidget* grid, const QStringList& headers, const QList<int>& widths) {
  grid->setColumnCount(static_cast<int>(headers.size()));
  grid->setHorizontalHeaderLabels(headers);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->horizontalHeader()->setStretchLastSection(false);
  grid->verticalHeader()->hide();
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setShowGrid(true);
  grid->setWordWrap(false);
  // The cells line names and sizes up in columns of characters.
  grid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  // The widths are the narrowest a column gets; the size and date columns hold their
  // cells (9 and 19 characters) and every column its header, whatever the fonts.
  const QFontMetrics cells = grid->fontMetrics();
  const QFontMetrics header = grid->horizontalHeader()->fontMetrics();
  for (int c = 0; c < widths.size(); ++c) {
    int width = std::max(widths[c], header.horizontalAdvance(headers.value(c)) + 24);
    if (c == 1) width = std::max(width, cells.horizontalAdvance(QString(9, QLatin1Char('0'))) + 16);
    if (c == 2)
      width = std::max(width, cells.horizontalAdvance(QString(19, QLatin1Char('0'))) + 16);
    grid->setColumnWidth(c, width);
  }
}

void SetCell(QTableWidget* grid, int row, int column, const QString& text,
             Qt::Alignment alignment) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setTextAlignment(alignment);
  grid->setItem(row, column, item);
}

void SetRowEntry(QTableWidget* grid, int row, TFEntry* entry) {
  QTableWidgetItem* item = grid->item(row, 1);
  // An empty column 1 cell is created so the entry has an item to be stored on.
  if (!item) {
    SetCell(grid, row, 1, QString());
    item = grid->item(row, 1);
  }
  item->setData(kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
}

TFEntry* RowEntry(const QTableWidget* grid, int row) {
  const QTableWidgetItem* item = grid->item(row, 1);
  if (!item) return nullptr;
  return reinterpret_cast<TFEntry*>(item->data(kEntryRole).value<quintptr>());
}

}  // namespace melvaro
