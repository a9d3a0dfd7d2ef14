#include "AppError.h"
#include "TextList.h"
#include "TextListLayout.h"
#include "TextListPrinter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {

// The text of each page of a PDF, one string per printed line, blanks collapsed.
QList<QStringList> pdfPages(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", path, "-"});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    QList<QStringList> pages;
    QStringList pageTexts = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f');
    if (!pageTexts.isEmpty() && pageTexts.last().trimmed().isEmpty())
        pageTexts.removeLast();
    for (const QString& page : pageTexts) {
        QStringList lines;
        for (const QString& line : page.split('\n')) {
            if (!line.trimmed().isEmpty())
                lines << line.simplified();
        }
        pages << lines;
    }
    return pages;
}

QStringList simplified(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines)
        result << QString(line).replace('\t', ' ').simplified();
    return result;
}

} // namespace

class TestTextListPrinter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void printsEveryLineOnceAcrossPages();
    void continuesLinesWiderThanThePage();
    void makesTheCopiesThePrinterCannot_data();
    void makesTheCopiesThePrinterCannot();
    void columnsStandAsOnScreenInsideTheMargins();
    void reportsAPrinterThatCannotStart();

private:
    QString printToPdf(const QStringList& lines, int copies = 1, bool collate = true);

    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestTextListPrinter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (qEnvironmentVariableIsSet("KEEP_PDF"))
        m_dir.setAutoRemove(false);
    QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(),
             "pdftotext (Debian package poppler-utils) is needed to read the printed pages");
}

QString TestTextListPrinter::printToPdf(const QStringList& lines, int copies, bool collate)
{
    TextList list;
    for (const QString& line : lines)
        list.addLine(line);
    const QString path = m_dir.filePath(QStringLiteral("print%1.pdf").arg(++m_files));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
    printTextList(printer, list, QFont("MS Sans Serif", 8));
    return path;
}

QStringList tableOf(int rows)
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

void TestTextListPrinter::printsEveryLineOnceAcrossPages()
{
    const QStringList lines = tableOf(250);
    const QList<QStringList> pages = pdfPages(printToPdf(lines));
    QVERIFY2(pages.size() >= 2, "250 lines at 8 points should need more than one page");
    QStringList printed;
    for (const QStringList& page : pages) {
        QVERIFY(!page.isEmpty());
        printed << page;
    }
    QCOMPARE(printed, simplified(lines));
}

void TestTextListPrinter::continuesLinesWiderThanThePage()
{
    QStringList words;
    for (int i = 0; i < 150; ++i)
        words << QStringLiteral("word%1").arg(i);
    const QList<QStringList> pages = pdfPages(printToPdf({"before", words.join(' '), "after"}));
    QCOMPARE(pages.size(), 1);
    const QStringList& page = pages.first();
    QVERIFY2(page.size() > 3, "the wide line should take more than one printed line");
    QCOMPARE(page.first(), QString("before"));
    QCOMPARE(page.last(), QString("after"));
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
        QPrinter pdf;
        pdf.setOutputFormat(QPrinter::PdfFormat);
        if (pdf.supportsMultipleCopies())
            QSKIP("this Qt makes PDF copies itself");
    }
    const QStringList lines = tableOf(250);
    const QList<QStringList> single = pdfPages(printToPdf(lines));
    QVERIFY(single.size() >= 2);
    QList<QStringList> expected;
    if (collate) {
        expected << single << single;
    } else {
        for (const QStringList& page : single)
            expected << page << page;
    }
    QCOMPARE(pdfPages(printToPdf(lines, 2, collate)), expected);
}

// Where the first word of every field starts on paper, in points from the page's left edge,
// against where the text window puts it on the screen; and no word nearer than 10 mm to an edge.
void TestTextListPrinter::columnsStandAsOnScreenInsideTheMargins()
{
    const QStringList lines{"Topic\tMeasure\tChart Number\tCase Number",
                            "Controlling High Blood Pressure\t236\tPARVE000\t12",
                            "Diabetes\t001\tWWWWWWWWWWWWWWWWW\t3"};
    const QFont font("MS Sans Serif", 8);
    const QString pdf = printToPdf(lines);
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-bbox", pdf, "-"});
    QVERIFY(pdftotext.waitForFinished(60000) && pdftotext.exitCode() == 0);
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    const QRegularExpression page("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"");
    const QRegularExpressionMatch size = page.match(html);
    QVERIFY(size.hasMatch());
    const qreal pageWidth = size.captured(1).toDouble();
    const qreal pageHeight = size.captured(2).toDouble();
    struct Word
    {
        qreal xMin, yMin, xMax, yMax;
        QString text;
    };
    QList<Word> words;
    const QRegularExpression word("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                  "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble(), m.captured(5)});
    }
    QVERIFY(!words.isEmpty());

    const qreal margin = 10 / 25.4 * 72;
    for (const Word& w : std::as_const(words)) {
        QVERIFY2(w.xMin >= margin - 0.5 && w.yMin >= margin - 0.5 &&
                     w.xMax <= pageWidth - margin + 0.5 && w.yMax <= pageHeight - margin + 0.5,
                 qPrintable(w.text));
    }

    const QFontMetricsF screen(font);
    const qreal toPoints = 72 / screen.fontDpi();
    const qreal left = std::min_element(words.cbegin(), words.cend(), [](auto& a, auto& b) {
                           return a.xMin < b.xMin;
                       })->xMin;
    for (const QString& line : lines) {
        QTextLayout layout(line, font);
        layoutTextListLine(layout, textListTabStop(screen, screen.fontDpi()), 0);
        int start = 0;
        for (const QString& field : line.split('\t')) {
            const QString first = field.section(' ', 0, 0);
            const qreal expected = left + layout.lineAt(0).cursorToX(start) * toPoints;
            const auto found = std::find_if(words.cbegin(), words.cend(), [&](const Word& w) {
                return w.text == first && std::abs(w.xMin - expected) < 1.5;
            });
            QVERIFY2(found != words.cend(),
                     qPrintable(QString("%1 expected at %2 pt").arg(first).arg(expected)));
            start += int(field.size()) + 1;
        }
    }
}

void TestTextListPrinter::reportsAPrinterThatCannotStart()
{
    TextList list;
    list.addLine("line");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath("no/such/folder/out.pdf"));
    try {
        printTextList(printer, list, QFont());
        QFAIL("printing into a missing folder succeeded");
    } catch (const AppError& error) {
        QVERIFY2(error.message().contains("could not start") && error.message().contains("out.pdf"),
                 qPrintable(error.message()));
    }
}

QTEST_MAIN(TestTextListPrinter)
#include "tst_textlistprinter.moc"
