/*
 * Prints a TextList as numbered pages. layOut must run before print with the same printer. It
 * widens the margins, takes font metrics in printer units and fits tab-separated columns to the
 * page width. Then it counts the printed lines each list line needs and records where each page
 * starts. print paints every page with a heading line, page numbers and, when the first line has
 * tabs, that line repeated in bold as a column header. It also handles copies and collation. A
 * progress callback may cancel either step, and a cancelled print aborts the printer.
 */
#include "TextListPrinter.h"

#include "AppError.h"
#include "TextList.h"
#include "TextListLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Each margin is raised to at least this much.
constexpr qreal kMinimumMarginMillimeters = 10;
// Rows between two calls of the progress: a few milliseconds of work.
constexpr qsizetype kRowsPerStep = 512;
// Values of a column remembered as measured.
constexpr qsizetype kRememberedValues = 4096;
// The heading's line and the blank line under it, in rows.
constexpr int kHeadingRows = 2;

struct Position
{
    qsizetype row = 0;
    int part = 0; // printed line within a list line that takes several
};

QString printerLabel(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("the file \"%1\"").arg(printer.outputFileName());
    return QStringLiteral("the printer \"%1\"").arg(printer.printerName());
}

void setMinimumMargins(QPrinter& printer)
{
    // A real printer cuts what comes nearer to the paper's edge than its hardware allows.
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    const QMarginsF atLeast(std::max(margins.left(), kMinimumMarginMillimeters),
                            std::max(margins.top(), kMinimumMarginMillimeters),
                            std::max(margins.right(), kMinimumMarginMillimeters),
                            std::max(margins.bottom(), kMinimumMarginMillimeters));
    // The page layout is set only when some side actually grows.
    if (atLeast != margins)
        printer.setPageMargins(atLeast, QPageLayout::Millimeter);
}

// Narrows the widest columns, all to the same width, until they fit `available`.
std::vector<qreal> fitColumns(const std::vector<qreal>& natural, qreal available)
{
    // Columns are handled narrowest first, each taking the smaller of its natural width and an
    // equal share of what is left. So narrow columns keep their width and pass spare room to wider
    // ones: natural 100, 300 and 500 in 600 give 100 (share 200), then 250 (share 250) and 250.
    if (std::accumulate(natural.begin(), natural.end(), 0.0) <= available)
        return natural;
    std::vector<size_t> order(natural.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return natural[a] < natural[b]; });
    std::vector<qreal> widths(natural.size());
    qreal left = available;
    size_t remaining = natural.size();
    for (size_t column : order) {
        // A share never falls below one device unit, so no column gets zero width even if the
        // total then exceeds available.
        const qreal share = std::max<qreal>(1, left / qreal(remaining));
        widths[column] = std::min(natural[column], share);
        left -= widths[column];
        --remaining;
    }
    return widths;
}

} // namespace

struct TextListPages::Private
{
    const TextList& list;
    QFont font;
    PrintHeading heading;

    // Set by layOut, in the printer's device units.
    QPrinter* printer = nullptr;
    qreal rowHeight = 1;
    qreal ascent = 0;
    qreal gap = 0;
    qreal pageWidth = 1;
    qreal tabStop = 1;
    // Rows left on a page for list lines once the heading and the column header are taken.
    int bodyRows = 1;
    bool hasHeader = false;
    std::vector<qreal> columnWidths;
    std::vector<int> heights;     // printed lines per list line
    std::vector<Position> starts; // where each page's rows start

    Private(const TextList& l, const QFont& f, const PrintHeading& h) : list(l), font(f), heading(h)
    {
    }

    static bool step(const PrintProgress& progress, qint64 done, qint64 total)
    {
        // Without a callback the work always goes on; a callback returning false cancels.
        return !progress || progress(done, total);
    }

    qreal columnLeft(size_t column) const
    {
        qreal x = 0;
        for (size_t c = 0; c < column && c < columnWidths.size(); ++c)
            x += columnWidths[c] + gap;
        return x;
    }

    qreal cellWidth(size_t column, size_t cells) const
    {
        // A line without tabs is a single cell spanning the whole page width.
        if (cells == 1)
            return pageWidth;
        return column < columnWidths.size() ? columnWidths[column] : pageWidth;
    }

    // The column header prints bold.
    QFont fontOf(qsizetype row) const
    {
        if (row != 0 || !hasHeader)
            return font;
        QFont bold = font;
        bold.setBold(true);
        return bold;
    }

    int linesOf(const QString& text, qreal width, const QFont& lineFont) const
    {
        QTextLayout layout(text, lineFont, printer);
        layoutTextListLine(layout, tabStop, width);
        // At least one, so an empty line still takes a row.
        return std::max(1, layout.lineCount());
    }

    bool measure(const PrintProgress& progress)
    {
        const qsizetype count = list.count();
        const QFontMetricsF plain(font, printer);
        const QFontMetricsF header(fontOf(0), printer);
        std::vector<qreal> natural;
        std::vector<QSet<QString>> seen;
        for (qsizetype row = 0; row < count; ++row) {
            // Both passes report against 2 × count: the first from 0 to count, the second from
            // count to 2 × count.
            if (row % kRowsPerStep == 0 && !step(progress, row, 2 * count))
                return false;
            const QString& line = list.at(row);
            // Lines without tabs take no part in column widths.
            if (!line.contains(QLatin1Char('\t')))
                continue;
            const QFontMetricsF& metrics = row == 0 ? header : plain;
            const QStringList cells = line.split(QLatin1Char('\t'));
            if (natural.size() < size_t(cells.size()))
                natural.resize(size_t(cells.size()), 0);
            if (seen.size() < natural.size())
                seen.resize(natural.size());
            for (qsizetype c = 0; c < cells.size(); ++c) {
                // Topics, measures and carriers repeat: a value measured once is not again.
                QSet<QString>& known = seen[size_t(c)];
                // Row 0 is always measured and never remembered, since it may be in the bold
                // header font.
                if (row != 0 && known.contains(cells.at(c)))
                    continue;
                // Each column remembers at most kRememberedValues values; beyond that, new values
                // are still measured but not stored, which bounds memory.
                if (known.size() < kRememberedValues && row != 0)
                    known.insert(cells.at(c));
                natural[size_t(c)] =
                    std::max(natural[size_t(c)], metrics.horizontalAdvance(cells.at(c)));
            }
        }
        // n columns have n − 1 gaps between them; with no columns, max(1, 0) − 1 leaves no gap.
        const qreal available = pageWidth - gap * qreal(std::max<size_t>(1, natural.size()) - 1);
        columnWidths = fitColumns(natural, available);

        // Only a line too wide for the page, or a field of a narrowed column, can take more
        // than one printed line.
        std::vector<bool> narrowed(natural.size());
        bool anyNarrowed = false;
        for (size_t c = 0; c < natural.size(); ++c) {
            narrowed[c] = columnWidths[c] < natural[c];
            anyNarrowed = anyNarrowed || narrowed[c];
        }
        heights.assign(size_t(count), 1);
        for (qsizetype row = 0; row < count; ++row) {
            if (row % kRowsPerStep == 0 && !step(progress, count + row, 2 * count))
                return false;
            const QString& line = list.at(row);
            const QFontMetricsF& metrics = row == 0 ? header : plain;
            if (!line.contains(QLatin1Char('\t'))) {
                if (metrics.horizontalAdvance(line) > pageWidth)
                    heights[size_t(row)] = linesOf(line, pageWidth, fontOf(row));
                continue;
            }
            // When no column was narrowed every cell fits its column, so a tabbed line stays one
            // printed line.
            if (!anyNarrowed)
                continue;
            const QStringList cells = line.split(QLatin1Char('\t'));
            int lines = 1;
            for (qsizetype c = 0; c < cells.size(); ++c) {
                if (narrowed[size_t(c)] &&
                    metrics.horizontalAdvance(cells.at(c)) > columnWidths[size_t(c)])
                    lines =
                        std::max(lines, linesOf(cells.at(c), columnWidths[size_t(c)], fontOf(row)));
            }
            heights[size_t(row)] = lines;
        }
        return true;
    }

    void paginate()
    {
        starts.clear();
        const qsizetype count = list.count();
        Position at;
        // The header line is painted at the top of every page, so the body starts at row 1.
        if (hasHeader)
            at.row = 1;
        // A do-while gives even an empty list, or one holding only the header, a single page.
        do {
            starts.push_back(at);
            int used = 0;
            while (used < bodyRows && at.row < count) {
                const int left = heights[size_t(at.row)] - at.part;
                // With 50 body rows, 48 used and a line of 3 printed lines, the line goes to the
                // next page. A line of 120 printed lines fills pages at parts 0 and 50, then its
                // last 20 lines start a third page.
                if (left <= bodyRows - used) {
                    used += left;
                    ++at.row;
                    at.part = 0;
                } else if (used == 0) {
                    // Taller than a page: it goes on over the next.
                    at.part += bodyRows;
                    used = bodyRows;
                } else {
                    break;
                }
            }
        } while (at.row < count);
    }

    // Draws the printed lines [fromPart, toPart) of a list line with their top at y.
    void paintLine(QPainter& painter, qsizetype row, int fromPart, int toPart, qreal y) const
    {
        const QString& line = list.at(row);
        const QStringList cells = line.split(QLatin1Char('\t'));
        const size_t count = size_t(cells.size());
        for (size_t c = 0; c < count; ++c) {
            // A single cell starts at the left edge and uses the whole page width.
            const qreal x = count == 1 ? 0 : columnLeft(c);
            const QString& cell = cells.at(qsizetype(c));
            // A one-line row is drawn straight at its baseline in the painter's current font,
            // which paintPage has set; no layout is built.
            if (heights[size_t(row)] == 1) {
                painter.drawText(QPointF(x, y + ascent), cell);
                continue;
            }
            QTextLayout layout(cell, fontOf(row), printer);
            layoutTextListLine(layout, tabStop, cellWidth(c, count));
            // Only the requested slice is drawn; a cell with fewer lines than its row stops early
            // and leaves blank space below.
            for (int part = fromPart; part < toPart && part < layout.lineCount(); ++part)
                layout.lineAt(part).draw(&painter, QPointF(x, y + (part - fromPart) * rowHeight));
        }
    }

    void paintPage(QPainter& painter, int page) const
    {
        QFont bold = font;
        bold.setBold(true);
        painter.setFont(bold);
        const QLocale locale;
        QStringList left;
        if (!heading.title.isEmpty())
            left << heading.title;
        if (heading.date.isValid())
            left << locale.toString(heading.date, QLocale::ShortFormat);
        // Title and date go on the left and the page number on the right, within the same first
        // row.
        const QRectF headingLine(0, 0, pageWidth, rowHeight);
        painter.drawText(headingLine, Qt::AlignLeft | Qt::AlignVCenter,
                         left.join(QStringLiteral("   ")));
        painter.drawText(headingLine, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Page %1 of %2")
                             .arg(locale.toString(page + 1), locale.toString(int(starts.size()))));

        // The body starts below the heading line and one blank row.
        qreal y = kHeadingRows * rowHeight;
        if (hasHeader) {
            painter.setFont(fontOf(0));
            // The header's printed lines, heights[0], were already subtracted from bodyRows in
            // layOut.
            paintLine(painter, 0, 0, heights[0], y);
            y += heights[0] * rowHeight;
            painter.drawLine(QPointF(0, y), QPointF(pageWidth, y));
        }
        painter.setFont(font);

        Position at = starts[size_t(page)];
        const Position end =
            size_t(page) + 1 < starts.size() ? starts[size_t(page) + 1] : Position{list.count(), 0};
        qreal top = y;
        // A page can end partway through end.row, when end.part is above 0.
        while (at.row < end.row || (at.row == end.row && at.part < end.part)) {
            const int toPart = at.row == end.row ? end.part : heights[size_t(at.row)];
            paintLine(painter, at.row, at.part, toPart, top);
            top += (toPart - at.part) * rowHeight;
            ++at.row;
            at.part = 0;
        }
    }
};

TextListPages::TextListPages(const TextList& list, const QFont& font, const PrintHeading& heading)
    : d(std::make_unique<Private>(list, font, heading))
{
}

TextListPages::~TextListPages() = default;

bool TextListPages::layOut(QPrinter& printer, const PrintProgress& progress)
{
    setMinimumMargins(printer);
    d->printer = &printer;
    const QFontMetricsF metrics(d->font, &printer);
    // Rounded up to a whole device unit, so rows never overlap.
    d->rowHeight = std::max(1.0, std::ceil(metrics.lineSpacing()));
    d->ascent = metrics.ascent();
    d->gap = 2 * metrics.averageCharWidth();
    d->tabStop = textListTabStop(metrics, printer);
    d->pageWidth = std::max(1, printer.width());
    // A header needs at least two lines and a tab in the first.
    d->hasHeader = d->list.count() > 1 && d->list.at(0).contains(QLatin1Char('\t'));
    if (!d->measure(progress))
        return false;
    const int rowsPerPage = std::max(1, int(std::floor(printer.height() / d->rowHeight)));
    const int headerRows = d->hasHeader ? d->heights[0] : 0;
    // Kept at least 1 even when the heading and header fill the page, so pagination always
    // advances.
    d->bodyRows = std::max(1, rowsPerPage - kHeadingRows - headerRows);
    d->paginate();
    return true;
}

int TextListPages::pageCount() const
{
    return int(d->starts.size());
}

bool TextListPages::print(QPrinter& printer, const PrintProgress& progress)
{
    Q_ASSERT(d->printer == &printer && !d->starts.empty());
    QPainter painter;
    if (!painter.begin(&printer))
        throw AppError(
            QStringLiteral("Printing on %1 could not start.").arg(printerLabel(printer)));
    painter.setPen(Qt::black);
    const int pages = pageCount();
    // A printer that makes copies itself gets one copy; otherwise each page is sent copyCount
    // times.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const qint64 total = qint64(pages) * copies;
    qint64 done = 0;
    bool firstPage = true;
    auto printPage = [&](int page) {
        if (!Private::step(progress, done, total))
            return false;
        if (!firstPage && !printer.newPage())
            throw AppError(QStringLiteral("Printing on %1 failed: no new page could be started.")
                               .arg(printerLabel(printer)));
        firstPage = false;
        d->paintPage(painter, page);
        ++done;
        return true;
    };
    try {
        bool finished = true;
        // Collated copies print the whole document each time (1 2 3, 1 2 3); uncollated copies
        // repeat each page (1 1, 2 2, 3 3).
        if (printer.collateCopies() || copies == 1) {
            for (int copy = 0; copy < copies && finished; ++copy)
                for (int page = 0; page < pages && finished; ++page)
                    finished = printPage(page);
        } else {
            for (int page = 0; page < pages && finished; ++page)
                for (int copy = 0; copy < copies && finished; ++copy)
                    finished = printPage(page);
        }
        if (!finished) {
            // A cancel discards what was sent rather than printing part of the document.
            printer.abort();
            return false;
        }
    } catch (...) {
        printer.abort();
        throw;
    }
    // A failure the painter reports only when it ends is also raised as an AppError.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw AppError(QStringLiteral("Printing on %1 failed.").arg(printerLabel(printer)));
    return true;
}

void printTextList(QPrinter& printer, const TextList& list, const QFont& font,
                   const PrintHeading& heading)
{
    TextListPages pages(list, font, heading);
    pages.layOut(printer);
    pages.print(printer);
}
