/*
 * Shows a text list in a scroll area by painting only the rows the vertical scroll bar brings into
 * view, each laid out as a single line. Scroll bar ranges are rebuilt from the row count, the
 * viewport size and a content width. That width is the larger of an estimate and the widest line
 * painted so far. A selection is kept as an anchor and a cursor, each a row and a column. Mouse
 * presses, drags and Select All move them. Painting, copying and the context menu read them. The
 * list's cleared and linesAdded signals reset the view or extend its scroll range.
 */
#include "TextListView.h"

#include "TextList.h"
#include "TextListLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <cmath>

namespace {
// Pixels of space before the text; the content width counts it on both sides.
constexpr int Margin = 2;
}

TextListView::TextListView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
}

void TextListView::setTextList(TextList* list)
{
    // Drops every connection from the previous list to this view, so its signals no longer reach
    // here.
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    if (m_list) {
        connect(m_list, &TextList::cleared, this, &TextListView::listCleared);
        connect(m_list, &TextList::linesAdded, this, &TextListView::updateScrollBars);
    }
    // A new list, or none, starts with no selection, no measured width and fresh scroll ranges.
    listCleared();
}

int TextListView::rowCount() const
{
    return m_list ? static_cast<int>(m_list->count()) : 0;
}

int TextListView::rowHeight() const
{
    // Rounded up and kept at least 1, so the divisions by the row height elsewhere never divide by
    // zero.
    return std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing())));
}

int TextListView::fullRowsPerPage() const
{
    // At least one, so a viewport shorter than a row still scrolls and pages by a row.
    return std::max(1, viewport()->height() / rowHeight());
}

int TextListView::firstVisibleRow() const
{
    // Clamped to the last row; an empty list gives 0.
    return std::min(verticalScrollBar()->value(), std::max(0, rowCount() - 1));
}

int TextListView::lastVisibleRow() const
{
    if (rowCount() == 0)
        return -1;
    // For example, with the scroll bar at 10, 20 whole rows in view and 100 rows, this gives row
    // 29; with 25 rows it stops at row 24.
    return std::min(rowCount() - 1, firstVisibleRow() + fullRowsPerPage() - 1);
}

void TextListView::scrollToBottom()
{
    // Refreshes the range first, so the maximum covers rows added since the last update.
    updateScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TextListView::listCleared()
{
    m_widestPainted = 0;
    m_anchor = m_cursor = Position();
    updateScrollBars();
    viewport()->update();
}

void TextListView::updateScrollBars()
{
    // The list grows by a line or so per event-loop turn during a run, mostly while the window
    // is hidden; a hidden view catches up when it is shown.
    if (!isVisible())
        return;
    const int pageRows = fullRowsPerPage();
    // The range ends where the last page is full: 100 rows with 20 to a page gives 0 to 80.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - pageRows));
    verticalScrollBar()->setPageStep(pageRows);
    verticalScrollBar()->setSingleStep(1);

    const QFontMetricsF metrics(font());
    // Lines not yet painted are estimated as their widest cell count times the average character
    // width. The larger of this and the measured width sets the content width.
    const qreal estimate = m_list ? m_list->widestCells() * metrics.averageCharWidth() : 0;
    const int contentWidth =
        static_cast<int>(std::ceil(std::max(estimate, m_widestPainted))) + 2 * Margin;
    // For example, content 1000 pixels wide in a 600-pixel viewport scrolls from 0 to 400.
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(static_cast<int>(metrics.averageCharWidth()) * 2);
    viewport()->update();
}

void TextListView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (!m_list)
        return;
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetricsF metrics(font());
    const qreal tabStop = textListTabStop(metrics, *viewport());
    const int height = rowHeight();
    const int first = verticalScrollBar()->value();
    // One more than the rows that fit whole, so a part row at the bottom is painted too. A
    // 100-pixel viewport with 16-pixel rows paints 7 rows.
    const int end = std::min(rowCount(), first + viewport()->height() / height + 1);
    const qreal left = Margin - horizontalScrollBar()->value();
    qreal widest = m_widestPainted;
    // The anchor may lie after the cursor, so the two are put in order before the rows are
    // compared with them.
    const Position selStart = std::min(m_anchor, m_cursor);
    const Position selEnd = std::max(m_anchor, m_cursor);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    for (int row = first; row < end; ++row) {
        const QString& text = m_list->at(row);
        QTextLayout layout(text, font(), viewport());
        layoutTextListLine(layout, tabStop, 0);
        if (layout.lineCount() == 0)
            continue;
        const QTextLine line = layout.lineAt(0);
        QList<QTextLayout::FormatRange> selections;
        // On every selected row but the last, the range runs one past the text, so the whole line
        // is highlighted.
        if (hasSelection() && row >= selStart.row && row <= selEnd.row) {
            selected.start = row == selStart.row ? selStart.column : 0;
            selected.length =
                (row == selEnd.row ? selEnd.column : int(text.size()) + 1) - selected.start;
            if (selected.length > 0)
                selections << selected;
        }
        layout.draw(&painter, QPointF(left, (row - first) * height), selections);
        // Rows before the selection's last row have their line break selected as well.
        if (hasSelection() && row >= selStart.row && row < selEnd.row) {
            // The line's end is selected too: a little of the background after the text.
            const qreal x = left + line.naturalTextWidth();
            painter.fillRect(
                QRectF(x, (row - first) * height, QFontMetricsF(font()).averageCharWidth(), height),
                palette().brush(QPalette::Highlight));
        }
        // Only the first layout line is measured; the widest width seen only grows until the list
        // is cleared or the font changes.
        widest = std::max(widest, line.naturalTextWidth());
    }
    if (widest > m_widestPainted) {
        m_widestPainted = widest;
        // Queued, so the scroll ranges change after this paint has finished rather than during it.
        QMetaObject::invokeMethod(this, &TextListView::updateScrollBars, Qt::QueuedConnection);
    }
}

void TextListView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // A hidden view skips its scroll bar updates, so it catches up here.
    updateScrollBars();
}

void TextListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TextListView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Widths measured with the old font no longer hold.
        m_widestPainted = 0;
        updateScrollBars();
    }
}

void TextListView::scrollContentsBy(int, int)
{
    // The whole viewport is repainted instead of scrolled, because paintEvent draws from the
    // scroll bars' current values.
    viewport()->update();
}

TextListView::Position TextListView::positionAt(const QPoint& point) const
{
    if (rowCount() == 0)
        return {};
    // Clamped, so a point above the viewport or below the last row still maps to a real row while
    // dragging.
    const int row =
        std::clamp(verticalScrollBar()->value() + point.y() / rowHeight(), 0, rowCount() - 1);
    QTextLayout layout(m_list->at(row), font(), viewport());
    layoutTextListLine(layout, textListTabStop(QFontMetricsF(font()), *viewport()), 0);
    if (layout.lineCount() == 0)
        return {row, 0};
    // Undoes the margin and the horizontal scroll, so x is measured from the start of the line's
    // text.
    const qreal x = point.x() - (Margin - horizontalScrollBar()->value());
    return {row, layout.lineAt(0).xToCursor(x)};
}

QString TextListView::selectedText() const
{
    if (!m_list || !hasSelection())
        return {};
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    QString text;
    // Stops at the list's end even if the selection reaches further.
    for (int row = from.row; row <= to.row && row < rowCount(); ++row) {
        const QString& line = m_list->at(row);
        const int start = row == from.row ? from.column : 0;
        const int end = row == to.row ? to.column : int(line.size());
        text += line.mid(start, end - start);
        if (row < to.row)
            text += QLatin1Char('\n');
    }
    return text;
}

void TextListView::selectAll()
{
    if (rowCount() == 0)
        return;
    m_anchor = Position();
    // Selects from the start of the first line to the end of the last one.
    m_cursor = {rowCount() - 1, int(m_list->at(rowCount() - 1).size())};
    viewport()->update();
}

void TextListView::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void TextListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_cursor = positionAt(event->position().toPoint());
    // With Shift the anchor stays put, so the press extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    viewport()->update();
}

void TextListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Dragging past an edge scrolls that way.
    const QPoint at = event->position().toPoint();
    // Each move event past the top or bottom edge scrolls one row, and the cursor then follows the
    // point.
    if (at.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    m_cursor = positionAt(at);
    viewport()->update();
}

void TextListView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TextListView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    // Copy is offered but disabled when nothing is selected.
    copyAction->setEnabled(hasSelection());
    menu.addAction(tr("Select &All"), this, &TextListView::selectAll)
        ->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

void TextListView::keyPressEvent(QKeyEvent* event)
{
    // The copy and select-all key sequences are checked before the navigation keys, so they are
    // never taken as scrolling.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Left:
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    // Ctrl+Home also goes to the top row, and Home alone scrolls only to the left edge. Ctrl+End
    // goes to the bottom row without moving sideways.
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier)
            vertical->triggerAction(QAbstractSlider::SliderToMinimum);
        horizontal->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier)
            vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        else
            horizontal->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        // Keys not handled here go to the scroll area, which leaves them unaccepted.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}
