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

struct Position
{
    qsizetype row = 0;
    int part = 0; // printed line within a wrapped list line
};

class PagePainter
{
public:
    PagePainter(QPrinter& printer, QPainter& painter, const TextList& list, const QFont& font)
        : m_printer(printer), m_painter(painter), m_list(list), m_font(font, &printer)
    {
        const QFontMetricsF metrics(m_font, &printer);
        m_rowHeight = metrics.lineSpacing();
        m_tabStop = textListTabStop(metrics, printer);
        m_width = printer.width();
        m_rowsPerPage = std::max(1, static_cast<int>(std::floor(printer.height() / m_rowHeight)));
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
            QTextLayout layout(m_list.at(at.row), m_font, &m_printer);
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
    QPrinter& m_printer;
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
