/*
 * Holds back left presses made away from section edges so the header can tell a drag from a click.
 * A press is remembered instead of passed on. A move past the drag distance starts a drag carrying
 * the pressed column, while a release without such a move first replays the stored press to
 * QHeaderView, so the base class sees an ordinary click and sorts. m_pressedSection is -1 whenever
 * no press is being held.
 */
#include "GridHeaderView.h"

#include "GroupByArea.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

GridHeaderView::GridHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

bool GridHeaderView::nearSectionEdge(const QPoint& pos) const
{
    const int section = logicalIndexAt(pos);
    // A point outside every section counts as an edge, so the base class handles it unchanged.
    if (section < 0)
        return true;
    const int left = sectionViewportPosition(section);
    const int right = left + sectionSize(section);
    // The margin is the style's grip margin plus 2 pixels, measured from both the left and right
    // edges of the section.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this) + 2;
    return pos.x() - left < margin || right - pos.x() < margin;
}

void GridHeaderView::mousePressEvent(QMouseEvent* event)
{
    m_pressedSection = -1;
    if (event->button() == Qt::LeftButton && !nearSectionEdge(event->position().toPoint())) {
        // Hold the press back until it is clear whether it becomes a click or a drag.
        m_pressedSection = logicalIndexAt(event->position().toPoint());
        m_pressPos = event->position().toPoint();
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeaderView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedSection < 0) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    if ((event->position().toPoint() - m_pressPos).manhattanLength() <
        QApplication::startDragDistance())
        return;
    // The held press is cleared before exec, which runs its own event loop, so any later release
    // goes straight to the base class instead of replaying a click.
    const int section = std::exchange(m_pressedSection, -1);
    auto* drag = new QDrag(this);
    drag->setMimeData(GroupByArea::mimeDataForColumn(section));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void GridHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedSection < 0) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    m_pressedSection = -1;
    // Rebuilds the press at its original position, so the base class sorts by the section first
    // pressed, wherever the release happens.
    QMouseEvent press(QEvent::MouseButtonPress, m_pressPos, mapToGlobal(m_pressPos), Qt::LeftButton,
                      Qt::LeftButton, event->modifiers());
    QHeaderView::mousePressEvent(&press);
    QHeaderView::mouseReleaseEvent(event);
}
