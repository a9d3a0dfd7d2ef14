#include "TextListPrinter.h"

#include "AppError.h"
#include "TextList.h"
#include "TextListLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <cmath>

namespace {

constexpr qreal kMinimumMarginMillimeters = 10;

struct Position
{
    qsizetype row = 0;
    int part = 0; // printed line within a wrapped list line
};

// Lines are laid out as the text window lays them out on the screen, in the screen's units,
// and the page is drawn scaled from those units to the printer's: the tab columns and the
// widths of the texts between them stand on paper as they stand on the screen.
class PagePainter
{
public:
    PagePainter(QPrinter& printer, QPainter& painter, const TextList& list, const QFont& font)
        : m_painter(painter), m_list(list), m_font(font)
    {
        const QFontMetricsF metrics(m_font);
        const qreal screenDpi = QFontMetricsF(m_font).fontDpi();
        const qreal scaleX = printer.logicalDpiX() / screenDpi;
        const qreal scaleY = printer.logicalDpiY() / screenDpi;
        m_rowHeight = std::max(1.0, std::ceil(metrics.lineSpacing()));
        m_tabStop = textListTabStop(metrics, screenDpi);
        m_width = printer.width() / scaleX;
        m_rowsPerPage =
            std::max(1, static_cast<int>(std::floor(printer.height() / (m_rowHeight * scaleY))));
        m_painter.scale(scaleX, scaleY);
        m_painter.setFont(m_font);
        m_painter.setPen(Qt::black);
    }

    bool atEnd(const Position& position) const { return position.row >= m_list.count(); }

    // Paints one page from `from` and returns where the next page starts.
    Position paintPage(Position from)
    {
        Position at = from;
        int rowOnPage = 0;
        while (rowOnPage < m_rowsPerPage && !atEnd(at)) {
            QTextLayout layout(m_list.at(at.row), m_font);
            layoutTextListLine(layout, m_tabStop, m_width);
            const int parts = layout.lineCount();
            while (at.part < parts && rowOnPage < m_rowsPerPage) {
                layout.lineAt(at.part).draw(&m_painter, QPointF(0, rowOnPage * m_rowHeight));
                ++at.part;
                ++rowOnPage;
            }
            if (at.part >= parts) {
                ++at.row;
                at.part = 0;
                if (parts == 0)
                    ++rowOnPage; // an empty line still takes its row
            }
        }
        return at;
    }

private:
    QPainter& m_painter;
    const TextList& m_list;
    QFont m_font;
    qreal m_rowHeight = 1;
    qreal m_tabStop = 1;
    qreal m_width = 1;
    int m_rowsPerPage = 1;
};

QString printerLabel(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("the file \"%1\"").arg(printer.outputFileName());
    return QStringLiteral("the printer \"%1\"").arg(printer.printerName());
}

} // namespace

void printTextList(QPrinter& printer, const TextList& list, const QFont& font)
{
    // A real printer cuts what comes nearer to the paper's edge than its hardware allows.
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    const QMarginsF atLeast(std::max(margins.left(), kMinimumMarginMillimeters),
                            std::max(margins.top(), kMinimumMarginMillimeters),
                            std::max(margins.right(), kMinimumMarginMillimeters),
                            std::max(margins.bottom(), kMinimumMarginMillimeters));
    if (atLeast != margins)
        printer.setPageMargins(atLeast, QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        throw AppError(
            QStringLiteral("Printing on %1 could not start.").arg(printerLabel(printer)));
    try {
        PagePainter pages(printer, painter, list, font);
        const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
        bool firstPage = true;
        auto startPage = [&] {
            if (!firstPage && !printer.newPage())
                throw AppError(QStringLiteral("Printing on %1 failed: no new page could be "
                                              "started.")
                                   .arg(printerLabel(printer)));
            firstPage = false;
        };
        if (printer.collateCopies() || copies == 1) {
            for (int copy = 0; copy < copies; ++copy) {
                Position at;
                do {
                    startPage();
                    at = pages.paintPage(at);
                } while (!pages.atEnd(at));
            }
        } else {
            Position at;
            do {
                Position next;
                for (int copy = 0; copy < copies; ++copy) {
                    startPage();
                    next = pages.paintPage(at);
                }
                at = next;
            } while (!pages.atEnd(at));
        }
    } catch (...) {
        printer.abort();
        throw;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw AppError(QStringLiteral("Printing on %1 failed.").arg(printerLabel(printer)));
}
