/*
 * Accepts only drags that carry a column number under its own MIME type, and shows the grouped
 * columns as chips with remove buttons. mimeDataForColumn builds that payload for the drag source,
 * and drag enter, move and drop all decode it with columnFromMimeData, accepting only a column of
 * 0 or more. A drop emits columnDropped with a slot found from the chip centres, and a chip's
 * button emits removeRequested. The chips change only through setGroupedColumns; neither signal
 * changes them here.
 */
#include "GroupByArea.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

// A drag carrying any other format, such as plain text, is ignored.
const QString GroupByArea::mimeType = QStringLiteral("application/x-pqrs-grid-column");

QString GroupByArea::placeholderText()
{
    return tr("Drag a column header here to group by that column");
}

GroupByArea::GroupByArea(QWidget* parent) : QFrame(parent)
{
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::Mid);
    setAutoFillBackground(true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(6, 4, 6, 4);
    m_placeholder = new QLabel(placeholderText(), this);
    m_placeholder->setObjectName(QStringLiteral("groupByPlaceholder"));
    m_placeholder->setForegroundRole(QPalette::Light);
    m_layout->addWidget(m_placeholder);
    // Keeps the chips packed to the left; each chip is inserted just before this stretch.
    m_layout->addStretch(1);
    // The extra 16 pixels cover the layout's 4 + 4 vertical margins and leave room beyond them.
    setMinimumHeight(m_placeholder->sizeHint().height() + 16);
}

void GroupByArea::setGroupedColumns(const QList<int>& columns, const QStringList& titles)
{
    // A chip's own remove button may be what brought us here: let it finish first.
    for (QWidget* chip : std::as_const(m_chips)) {
        // Hidden, the old chip leaves the screen and the layout at once, although deletion comes
        // later.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    m_placeholder->setVisible(columns.isEmpty());
    for (int i = 0; i < columns.size(); ++i) {
        const int column = columns[i];
        // An empty title is used when titles is shorter than columns.
        const QString title = titles.value(i);
        auto* chip = new QFrame(this);
        chip->setObjectName(QStringLiteral("groupChip_%1").arg(title));
        chip->setFrameShape(QFrame::Panel);
        chip->setFrameShadow(QFrame::Raised);
        chip->setAutoFillBackground(true);
        chip->setBackgroundRole(QPalette::Button);
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(6, 2, 2, 2);
        chipLayout->addWidget(new QLabel(title, chip));
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("removeGrouping"));
        remove->setText(QStringLiteral("\u00d7"));
        remove->setAutoRaise(true);
        remove->setToolTip(tr("Remove grouping by %1").arg(title));
        connect(remove, &QToolButton::clicked, this,
                [this, column] { emit removeRequested(column); });
        chipLayout->addWidget(remove);
        // count() - 1 is the stretch, so chips line up in grouping order ahead of it.
        m_layout->insertWidget(m_layout->count() - 1, chip);
        m_chips.append(chip);
    }
}

QMimeData* GroupByArea::mimeDataForColumn(int column)
{
    auto* data = new QMimeData;
    // Column 3 is carried as the text "3".
    data->setData(mimeType, QByteArray::number(column));
    return data;
}

int GroupByArea::columnFromMimeData(const QMimeData* data)
{
    if (!data || !data->hasFormat(mimeType))
        return -1;
    bool ok = false;
    const int column = data->data(mimeType).toInt(&ok);
    // Text that is not a number, or a negative number such as "-2", yields -1.
    return ok && column >= 0 ? column : -1;
}

void GroupByArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (columnFromMimeData(event->mimeData()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void GroupByArea::dragMoveEvent(QDragMoveEvent* event)
{
    // The payload is checked again on every move, with the same rule as on entering.
    if (columnFromMimeData(event->mimeData()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void GroupByArea::dropEvent(QDropEvent* event)
{
    const int column = columnFromMimeData(event->mimeData());
    if (column < 0) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit columnDropped(column, dropPosition(event->position().toPoint().x()));
}

// Returns the index of the first chip whose centre lies right of x. For example, with chips
// centred at 50 and 150, x = 100 gives 1 and x = 200 gives 2, which is after every chip.
int GroupByArea::dropPosition(int x) const
{
    for (int i = 0; i < m_chips.size(); ++i) {
        const QRect r = m_chips[i]->geometry();
        if (x < r.center().x())
            return i;
    }
    return int(m_chips.size());
}
