/*
 * Holds the tab-stop and line-layout rules shared by the window and the printer, so a line wraps
 * and aligns the same way on screen and on paper. textListTabStop gives the stop distance, and
 * layoutTextListLine uses it to build the layout's lines.
 */
#include "TextListLayout.h"

#include "TextList.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextLayout>
#include <QTextOption>

qreal textListTabStop(const QFontMetricsF& metrics, const QPaintDevice& device)
{
    return textListTabStop(metrics, device.logicalDpiY());
}

qreal textListTabStop(const QFontMetricsF& metrics, qreal logicalDpiY)
{
    // Text layouts scale tab stops from 96 dots per inch to the font's resolution.
    constexpr qreal layoutDpi = 96;
    // For an average character of 10 units on a 300 dpi device: 8 × 10 × 96 / 300 = 25.6.
    return TextList::TabCells * metrics.averageCharWidth() * layoutDpi / logicalDpiY;
}

void layoutTextListLine(QTextLayout& layout, qreal tabStop, qreal wrapWidth)
{
    QTextOption option;
    option.setTabStopDistance(tabStop);
    // WrapAtWordBoundaryOrAnywhere also breaks inside a word that is too long for the width.
    option.setWrapMode(wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                     : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (wrapWidth > 0)
            line.setLineWidth(wrapWidth);
        else
            line.setNumColumns(layout.text().size());
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}
