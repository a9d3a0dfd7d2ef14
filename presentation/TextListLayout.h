#pragma once

#include <QtGlobal>

class QFontMetricsF;
class QPaintDevice;
class QTextLayout;

// Tab stops of the text list, on screen and on paper: every eight average characters of the
// font as measured on the device. The result is in the units QTextOption takes tab stops in.
qreal textListTabStop(const QFontMetricsF& metrics, const QPaintDevice& device);
// The same for a device of the given logical resolution (dots per inch, vertically).
qreal textListTabStop(const QFontMetricsF& metrics, qreal logicalDpiY);

// Lays out one line of the list, already given to the layout with its font. Every resulting
// line sits at the origin; the caller places it. With wrapWidth above 0 a line wider than that
// continues on further lines; otherwise it stays one line.
void layoutTextListLine(QTextLayout& layout, qreal tabStop, qreal wrapWidth);
