#pragma once

#include <QTreeView>

// The tree of the results grid. Tab and Shift+Tab, in a cell editor or on a cell, move along
// the row as in any data grid, continuing on the next (previous) data row at the row's end;
// group and footer rows are passed over.
class GridTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit GridTreeView(QWidget* parent = nullptr);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    QModelIndex nextDataRow(const QModelIndex& from, bool forward) const;
};
