/*
 * Fits each line-edit editor to the grouping proxy's roles, giving it a maximum length and an
 * integer validator where those roles ask for them. It also turns Ctrl+Tab and Ctrl+Shift+Tab
 * inside an editor into a commit when the input is acceptable, a close, and a leaveRequested
 * signal carrying the direction.
 */
#include "GridItemDelegate.h"

#include "GroupingProxyModel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>
#include <limits>

namespace {
// An integer of the results table's Integer fields, or nothing (an empty field).
class IntegerFieldValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        if (input.isEmpty())
            return Acceptable;
        // A lone minus sign is Intermediate so that a negative number can be typed, but it cannot
        // be committed as it stands.
        if (input == QLatin1String("-"))
            return Intermediate;
        bool ok = false;
        const qlonglong value = input.toLongLong(&ok);
        // A leading '+' or any space is refused outright, whatever toLongLong would make of it.
        if (!ok || input.startsWith(QLatin1Char('+')) || input.contains(QLatin1Char(' ')))
            return Invalid;
        // Limited to 32-bit values: "2147483647" is accepted, but "2147483648" parses as a
        // qlonglong and is still refused.
        return value >= std::numeric_limits<qint32>::min() &&
                       value <= std::numeric_limits<qint32>::max()
                   ? Acceptable
                   : Invalid;
    }
};
} // namespace

QWidget* GridItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // A missing or zero length leaves the line edit's own limit in place.
        const int width = index.data(GroupingProxyModel::MaxLengthRole).toInt();
        if (width > 0)
            line->setMaxLength(width);
        if (index.data(GroupingProxyModel::IntegerFieldRole).toBool())
            line->setValidator(new IntegerFieldValidator(line));
    }
    return editor;
}

bool GridItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (key->modifiers() & Qt::ControlModifier)) {
            const bool forward =
                key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            auto* line = qobject_cast<QLineEdit*>(editor);
            // Input that is not acceptable, such as a lone "-", is not committed, but the editor
            // still closes.
            if (!line || line->hasAcceptableInput())
                emit commitData(editor);
            emit closeEditor(editor, NoHint);
            emit leaveRequested(forward);
            // The key is consumed so the base delegate does not also act on the tab.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
