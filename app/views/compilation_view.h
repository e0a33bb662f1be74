// The pieces the session browser and the layout window share: the folder tree of a
// compilation ("CDROOT" and the folders below it) and the cells of its grid rows.
#pragma once

#include <QString>

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace melvaro {

struct TDEntry;
struct TFEntry;

// Empties the tree and fills it with the root node "CDROOT" for `root` and, under each
// node, one child per entry of that directory whose attributes are exactly 16 (a folder
// with no other attribute), in the directory's order. The root node is made current.
void FillFolderTree(QTreeWidget* tree, TDEntry* root);
// The directory a node stands for; null for none.
TDEntry* NodeDirectory(const QTreeWidgetItem* node);

// " < DIR > " for a folder, else the size right-aligned in 9 characters.
QString SizeCell(const TFEntry& entry);
// The entry's date as "mm-dd-yyyy hh:nn:ss".
QString DateCell(const TFEntry& entry);

// The grid: one fixed header row, whole rows selected, resizable columns of the given
// widths, read-only cells.
void SetUpGrid(QTableWidget* grid, const QStringList& headers, const QList<int>& widths);
// Keeps `entry` with the row (in its column 1 cell, as the commands read it back).
void SetRowEntry(QTableWidget* grid, int row, TFEntry* entry);
// The entry of a row; null for the empty row of an empty folder.
TFEntry* RowEntry(const QTableWidget* grid, int row);
// A read-only cell.
void SetCell(QTableWidget* grid, int row, int column, const QString& text,
             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

}  // namespace melvaro
