/*
 * Moves the keyboard through the results grid's data cells and out of the grid. The constructor
 * turns off the view's own Tab stepping and routes the delegate's leaveRequested to leaveGrid, so
 * Ctrl+Tab inside an editor ends where Ctrl+Tab on the tree ends. moveCursor handles only next and
 * previous moves, stepping over hidden columns and using nextDataRow to step over group and footer
 * rows.
 */
#include "GridTreeView.h"

#include "GridItemDelegate.h"
#include "GroupingProxyModel.h"

#include <QKeyEvent>

GridTreeView::GridTreeView(QWidget* parent) : QTreeView(parent)
{
    // With this off, Tab pressed on the tree itself goes through the window's focus chain.
    setTabKeyNavigation(false);
    auto* delegate = new GridItemDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &GridItemDelegate::leaveRequested, this, &GridTreeView::leaveGrid);
}

void GridTreeView::leaveGrid(bool forward)
{
    // The widget's own focus chain, not the view's move from cell to cell.
    QWidget::focusNextPrevChild(forward);
}

void GridTreeView::keyPressEvent(QKeyEvent* event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        // Ctrl+Shift+Tab mostly arrives as Key_Backtab, so only an unshifted Key_Tab counts as
        // forward.
        leaveGrid(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QTreeView::keyPressEvent(event);
}

QModelIndex GridTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction != MoveNext && cursorAction != MovePrevious)
        return QTreeView::moveCursor(cursorAction, modifiers);
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model())
        return QTreeView::moveCursor(cursorAction, modifiers);
    const bool forward = cursorAction == MoveNext;
    const int columns = model()->columnCount(current.parent());
    const QModelIndex rowStart = current.siblingAtColumn(0);
    // From a group or footer row no column is tried; the move goes straight to the next data row.
    if (rowStart.data(GroupingProxyModel::RowKindRole).toInt() == GroupingProxyModel::DataRow) {
        // In a row of four columns with column 2 hidden, a forward move from column 1 lands on
        // column 3.
        for (int column = current.column() + (forward ? 1 : -1); column >= 0 && column < columns;
             column += forward ? 1 : -1) {
            if (!isColumnHidden(column))
                return current.siblingAtColumn(column);
        }
    }
    const QModelIndex row = nextDataRow(rowStart, forward);
    if (!row.isValid())
        return current; // the first or last cell stays current
    // A row entered forward starts at its first shown column, and one entered backward at its
    // last.
    int column = forward ? 0 : model()->columnCount(row.parent()) - 1;
    while (isColumnHidden(column) && column >= 0 && column < columns)
        column += forward ? 1 : -1;
    return row.siblingAtColumn(column);
}

// The data row shown after (before) from, over group and footer rows.
QModelIndex GridTreeView::nextDataRow(const QModelIndex& from, bool forward) const
{
    // indexBelow and indexAbove follow the rows as shown, so rows inside collapsed groups are not
    // visited.
    QModelIndex at = from;
    for (;;) {
        at = forward ? indexBelow(at) : indexAbove(at);
        if (!at.isValid())
            return {};
        if (at.data(GroupingProxyModel::RowKindRole).toInt() == GroupingProxyModel::DataRow)
            return at;
    }
}
