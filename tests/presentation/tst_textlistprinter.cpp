/*
 * Checks the printed form of a text list by printing it to PDF files in a temporary folder and
 * reading them back with pdftotext. The layout mode gives each page's lines, which are compared as
 * text, and the bounding-box mode gives each word's position on the first page, which is used to
 * check columns and margins. printToPdf gives each print its own numbered file. initTestCase must
 * pass first, because every test needs both the folder and the tool. The tests cover page headings
 * and line order, wrapping of wide lines, copies the printer cannot make itself, column alignment,
 * stopping through a progress callback, and a printer that fails to start.
 */
#include "AppError.h"
#include "TextList.h"
#include "TextListLayout.h"
#include "TextListPrinter.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The text of each page of a PDF, one string per printed line, blanks collapsed.
QList<QStringList> pdfPages(const QString& path)
{
    // The pdftotext process is waited on for at most 60 seconds. A timeout or a non-zero exit
    // yields no pages, and the callers' page-count checks then fail.
    QProcess pdftotext;
    // -layout keeps columns apart with runs of spaces, and "-" sends the text to standard output
    // instead of a file.
    pdftotext.start("pdftotext", {"-layout", path, "-"});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    QList<QStringList> pages;
    // pdftotext ends every page with a form feed, so splitting on it leaves an empty piece after
    // the last page, which is removed next.
    QStringList pageTexts = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f');
    if (!pageTexts.isEmpty() && pageTexts.last().trimmed().isEmpty())
        pageTexts.removeLast();
    for (const QString& page : pageTexts) {
        QStringList lines;
        for (const QString& line : page.split('\n')) {
            // Blank lines are dropped and runs of blanks collapse to one space, so comparisons
            // ignore how far apart pdftotext placed the columns.
            if (!line.trimmed().isEmpty())
                lines << line.simplified();
        }
        pages << lines;
    }
    return pages;
}

// Makes source lines comparable with pdfPages output: tabs become spaces and runs of blanks
// collapse, so "Topic\tMeasure" becomes "Topic Measure".
QStringList simplified(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines)
        result << QString(line).replace('\t', ' ').simplified();
    return result;
}

// One heading is shared by every print in this file, so headingLine can rebuild what each page
// must show.
const PrintHeading heading{"Candidates", QDate(2016, 12, 31)};

// The heading each page should carry, as pdftotext reads it.
QString headingLine(int page, int pages)
{
    // Builds the title, the date in the current locale's short format, then "Page n of m". The
    // result is simplified to match the collapsed spacing of pdfPages; page 2 of 3, for example,
    // ends in "Page 2 of 3".
    return QStringLiteral("%1 %2 Page %3 of %4")
        .arg(heading.title, QLocale().toString(heading.date, QLocale::ShortFormat))
        .arg(page)
        .arg(pages)
        .simplified();
}

// A word of a PDF page with its box, in points from the page's top left corner.
struct Word
{
    // Coordinates in points as pdftotext reports them, with y growing downwards.
    qreal xMin, yMin, xMax, yMax;
    QString text;
};

// The words of the first page of a PDF, and the page's size.
QList<Word> pdfWords(const QString& pdf, QSizeF* pageSize)
{
    QProcess pdftotext;
    // -bbox writes HTML with one element per word and its box, and "-l 1" stops after page 1, so
    // only that page's words come back.
    pdftotext.start("pdftotext", {"-bbox", "-l", "1", pdf, "-"});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // The page element gives the size in points. Without it the function returns nothing and
    // leaves pageSize unchanged.
    const QRegularExpression page("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"");
    const QRegularExpressionMatch size = page.match(html);
    if (!size.hasMatch())
        return {};
    *pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    QList<Word> words;
    // The word's text is whatever lies between the tags, taken as written in the HTML.
    const QRegularExpression word("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                  "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble(), m.captured(5)});
    }
    return words;
}

} // namespace

class TestTextListPrinter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void printsEveryLineOnceUnderHeadings();
    void continuesLinesWiderThanThePage();
    void makesTheCopiesThePrinterCannot_data();
    void makesTheCopiesThePrinterCannot();
    void columnsLineUpInsideTheMargins_data();
    void columnsLineUpInsideTheMargins();
    void stopsWhenProgressSaysSo();
    void reportsAPrinterThatCannotStart();

private:
    QString printToPdf(const QStringList& lines, int copies = 1, bool collate = true);

    // Holds every PDF of the run. It is kept after the run when the KEEP_PDF environment variable
    // is set.
    QTemporaryDir m_dir;
    // Counter that gives each printToPdf call its own file: print1.pdf, print2.pdf, and so on.
    int m_files = 0;
};

void TestTextListPrinter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (qEnvironmentVariableIsSet("KEEP_PDF"))
        m_dir.setAutoRemove(false);
    // Every test reads its output through pdftotext, so the run stops here, once, when the tool is
    // not on the path.
    QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(),
             "pdftotext (Debian package poppler-utils) is needed to read the printed pages");
}

// Gives every print the same PDF output, Letter paper, copy count and collation, so page breaks
// can be compared between prints.
static void setUp(QPrinter& printer, const QString& path, int copies = 1, bool collate = true)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
}

QString TestTextListPrinter::printToPdf(const QStringList& lines, int copies, bool collate)
{
    TextList list;
    for (const QString& line : lines)
        list.addLine(line);
    const QString path = m_dir.filePath(QStringLiteral("print%1.pdf").arg(++m_files));
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, path, copies, collate);
    // An 8-point font and the shared heading; the page-count checks in the tests assume this size.
    printTextList(printer, list, QFont("MS Sans Serif", 8), heading);
    return path;
}

// A header line plus the given number of tab-separated data rows. The measure is i % 7 + 1, padded
// to three digits, so row 1 gives measure "002", chart "CHART00001", case 101 and claim 5001.
static QStringList tableOf(int rows)
{
    QStringList lines{"Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance Name"};
    for (int i = 1; i <= rows; ++i)
        lines << QStringLiteral("Diabetes\t%1\tCHART%2\t%3\t%4\tKestrowan Mutual")
                     .arg(i % 7 + 1, 3, 10, QLatin1Char('0'))
                     .arg(i, 5, 10, QLatin1Char('0'))
                     .arg(100 + i)
                     .arg(5000 + i);
    return lines;
}

// Every page: the heading with its number, the column header, then the next lines of the list.
void TestTextListPrinter::printsEveryLineOnceUnderHeadings()
{
    const QStringList lines = tableOf(250);
    const QList<QStringList> pages = pdfPages(printToPdf(lines));
    // 250 lines at 8 points are expected to need at least two pages.
    QVERIFY2(pages.size() >= 2, "250 lines at 8 points should need more than one page");
    const QStringList expected = simplified(lines);
    QStringList printed;
    for (int page = 0; page < pages.size(); ++page) {
        const QStringList& text = pages.at(page);
        QVERIFY(text.size() > 2);
        // Page numbers count from one, and the total is the number of pages pdftotext found.
        QCOMPARE(text.at(0), headingLine(page + 1, int(pages.size())));
        // The list's first line is repeated under the heading of each page as a column header.
        QCOMPARE(text.at(1), expected.first());
        printed << text.mid(2);
    }
    // The rest of every page, joined in page order, must equal the data lines, so no line is lost
    // or repeated across a page break.
    QCOMPARE(printed, expected.mid(1));
}

void TestTextListPrinter::continuesLinesWiderThanThePage()
{
    QStringList words;
    for (int i = 0; i < 150; ++i)
        words << QStringLiteral("word%1").arg(i);
    // 150 words joined by spaces make one line too wide for the page, placed between two short
    // lines.
    const QList<QStringList> pages = pdfPages(printToPdf({"before", words.join(' '), "after"}));
    QCOMPARE(pages.size(), 1);
    const QStringList page = pages.first().mid(1); // under the heading
    QVERIFY2(page.size() > 3, "the wide line should take more than one printed line");
    QCOMPARE(page.first(), QString("before"));
    QCOMPARE(page.last(), QString("after"));
    // Joining the continuation lines with spaces must rebuild the long line exactly, so the wrap
    // may break only at spaces and may drop no word.
    QCOMPARE(page.mid(1, page.size() - 2).join(' '), words.join(' '));
}

void TestTextListPrinter::makesTheCopiesThePrinterCannot_data()
{
    QTest::addColumn<bool>("collate");
    QTest::newRow("collated") << true;
    QTest::newRow("not collated") << false;
}

void TestTextListPrinter::makesTheCopiesThePrinterCannot()
{
    QFETCH(bool, collate);
    {
        // A throwaway printer is used only to ask whether Qt's PDF output makes copies itself. If
        // it does, the printing code has nothing to repeat, so the case is skipped.
        QPrinter pdf;
        pdf.setOutputFormat(QPrinter::PdfFormat);
        if (pdf.supportsMultipleCopies())
            QSKIP("this Qt makes PDF copies itself");
    }
    const QStringList lines = tableOf(250);
    const QList<QStringList> single = pdfPages(printToPdf(lines));
    QVERIFY(single.size() >= 2);
    QList<QStringList> expected;
    // Collated copies repeat the whole document, giving pages 1 2 1 2. Uncollated copies repeat
    // each page in place, giving 1 1 2 2.
    if (collate) {
        expected << single << single;
    } else {
        for (const QStringList& page : single)
            expected << page << page;
    }
    // The two-copy print must equal the single print arranged as above, page by page and line by
    // line.
    QCOMPARE(pdfPages(printToPdf(lines, 2, collate)), expected);
}

void TestTextListPrinter::columnsLineUpInsideTheMargins_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("fields of different widths")
        << QStringList{"Topic\tMeasure\tChart Number\tCase Number",
                       "Controlling High Blood Pressure\t236\tPARVE000\t12",
                       "Diabetes\t001\tWWWWWWWWWWWWWWWWW\t3"};
    // Too wide for the page together: the widest column narrows and its field goes on within it.
    QTest::newRow("a field wider than its share of the page")
        << QStringList{"Topic\tMeasure\tChart Number",
                       "Diabetes " + QString("Glycated Haemoglobin ").repeated(12) + "\t001\tP1",
                       "Eye Exam\t117\tP2"};
}

// Where every field's first word starts on paper: each column at one place on every line, in
// the order of the fields, no word of a field reaching into the next column, and no word nearer
// than 10 mm to an edge of the page.
void TestTextListPrinter::columnsLineUpInsideTheMargins()
{
    QFETCH(QStringList, lines);
    QSizeF page;
    const QList<Word> words = pdfWords(printToPdf(lines), &page);
    QVERIFY(!words.isEmpty());

    // 10 mm in points is 10 / 25.4 inches times 72 points per inch, about 28.35. Each bound gets
    // half a point of slack for rounding in pdftotext's boxes.
    const qreal margin = 10 / 25.4 * 72;
    for (const Word& w : words) {
        QVERIFY2(w.xMin >= margin - 0.5 && w.yMin >= margin - 0.5 &&
                     w.xMax <= page.width() - margin + 0.5 &&
                     w.yMax <= page.height() - margin + 0.5,
                 qPrintable(w.text));
    }

    // Each field's first word on the line's own printed line, at its column's place.
    const auto findWord = [&](const QString& text, qreal x, qreal y) {
        // A negative x or y means any position is accepted. Otherwise the word's left or top edge
        // must lie within half a point of it.
        return std::find_if(words.cbegin(), words.cend(), [&](const Word& w) {
            return w.text == text && (x < 0 || std::abs(w.xMin - x) < 0.5) &&
                   (y < 0 || std::abs(w.yMin - y) < 0.5);
        });
    };
    QList<qreal> columnLeft;
    qreal previousTop = 0;
    for (const QString& line : lines) {
        const QStringList fields = line.split('\t');
        qreal top = -1;
        for (int c = 0; c < fields.size(); ++c) {
            // Only the field's first word is located, because a field that wraps continues on
            // later printed lines within its column.
            const QString first = fields.at(c).section(' ', 0, 0);
            // The first line's fields set each column's left edge. Later lines must find their
            // first words at those same edges.
            const qreal x = c < columnLeft.size() ? columnLeft.at(c) : -1;
            // top is -1 for a line's first field and then takes that field's top, so every field
            // of one line must sit on the same printed line.
            const auto found = findWord(first, x, top);
            QVERIFY2(found != words.cend(), qPrintable(first));
            top = found->yMin;
            if (c >= columnLeft.size()) {
                // A new column must start to the right of the previous one, which keeps the
                // columns in field order.
                QVERIFY(columnLeft.isEmpty() || found->xMin > columnLeft.last());
                columnLeft << found->xMin;
            }
        }
        // Each line must start below the previous one, so lines are printed in list order.
        QVERIFY(top > previousTop);
        previousTop = top;
    }
    // No word of a field reaches into the next column.
    for (const Word& w : words) {
        for (int c = 0; c + 1 < columnLeft.size(); ++c) {
            // A word belongs to column c when its left edge lies from that column's start up to
            // the next column's start. Its right edge may then not pass the next column's start.
            if (w.xMin >= columnLeft.at(c) - 0.5 && w.xMin < columnLeft.at(c + 1) - 0.5)
                QVERIFY2(w.xMax <= columnLeft.at(c + 1), qPrintable(w.text));
        }
    }
}

// Stopped half-way, nothing is laid out or drawn further.
void TestTextListPrinter::stopsWhenProgressSaysSo()
{
    TextList list;
    for (const QString& line : tableOf(3000))
        list.addLine(line);
    const QString path = m_dir.filePath("stopped.pdf");
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, path);
    // Layout and printing are separate steps here, so each can be stopped on its own.
    TextListPages pages(list, QFont("MS Sans Serif", 8), heading);
    qint64 calls = 0;
    // The callback keeps going only while done is under a quarter of total. With a total of 3000,
    // for example, it stops at 750, and layOut then reports false. More than one call shows that
    // progress is reported along the way.
    QVERIFY(!pages.layOut(printer, [&](qint64 done, qint64 total) {
        ++calls;
        return done < total / 4;
    }));
    QVERIFY(calls > 1);

    // Without a callback the layout runs to the end, and the same object can be laid out again
    // after an earlier stop.
    QVERIFY(pages.layOut(printer));
    QVERIFY(pages.pageCount() > 3);
    // The callback stops printing once two pages are done, and print then reports false.
    QVERIFY(!pages.print(printer, [](qint64 done, qint64) { return done < 2; }));
    // A PDF cannot be aborted: it holds the two pages drawn before the stop.
    QCOMPARE(pdfPages(path).size(), 2);
}

void TestTextListPrinter::reportsAPrinterThatCannotStart()
{
    TextList list;
    list.addLine("line");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The output file lies in a folder that does not exist, so the printer cannot begin.
    printer.setOutputFileName(m_dir.filePath("no/such/folder/out.pdf"));
    try {
        // The failure must arrive as an AppError whose message says the printer could not start
        // and names the file.
        printTextList(printer, list, QFont());
        QFAIL("printing into a missing folder succeeded");
    } catch (const AppError& error) {
        QVERIFY2(error.message().contains("could not start") && error.message().contains("out.pdf"),
                 qPrintable(error.message()));
    }
}

QTEST_MAIN(TestTextListPrinter)
#include "tst_textlistprinter.moc"
