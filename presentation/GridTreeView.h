#pragma once

#include <QTreeView>

// The tree of the results grid. In a cell editor Tab and Shift+Tab move along the row as in any
// data grid, continuing on the next (previous) data row at the row's end; group and footer
// rows are passed over. Outside an editor Tab moves on to the window's next control, as it
// does everywhere else, and Ctrl+Tab leaves the grid from anywhere.
class GridTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit GridTreeView(QWidget* parent = nullptr);

    // Gives the focus to the control after (before) the grid.
    void leaveGrid(bool forward);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QModelIndex nextDataRow(const QModelIndex& from, bool forward) const;
};
