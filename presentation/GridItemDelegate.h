#pragma once

#include <QStyledItemDelegate>

// The cell editors of the results grid: an editor takes no more characters than its field
// holds and, in an integer field, nothing but an integer that fits it, so a value is refused
// while it is typed instead of after Enter, when the typing would be lost. Ctrl+Tab (with
// Shift: backwards) leaves the grid from inside an editor too, keeping what was typed.
class GridItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

signals:
    void leaveRequested(bool forward);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};
