// The values of the practice's tables as a run reads them: the dates of date fields.
#include "PracticeCells.h"

#include <QDate>
#include <QtTest>

// Qt Test case whose data-driven slot pair checks CellText::isoDay against a table of raw cell
// bytes.
class TestCells : public QObject
{
    Q_OBJECT

private slots:
    void isoDay_data();
    void isoDay();
};

// Each row gives the cell's bytes, the day expected (an invalid QDate when there is none) and
// whether the text has the ISO form; isoDay derives the expected integer from the last two
// columns.
void TestCells::isoDay_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDate>("date"); // valid: the day; invalid: 0, no date of the calendar
    QTest::addColumn<bool>("isoForm");

    // The first four rows share this day: their text starts with 2016-01-05 and differs only in
    // what follows it.
    const QDate day(2016, 1, 5);
    QTest::newRow("a plain date") << QByteArray("2016-01-05") << day << true;
    QTest::newRow("a time of day after a blank")
        << QByteArray("2016-01-05 10:30:00") << day << true;
    QTest::newRow("a time of day after a 'T'") << QByteArray("2016-01-05T10:30") << day << true;
    QTest::newRow("trailing blanks") << QByteArray("2016-01-05   ") << day << true;
    // 2016 is a leap year, so the twenty-ninth of February is a real day.
    QTest::newRow("a leap day") << QByteArray("2016-02-29") << QDate(2016, 2, 29) << true;
    QTest::newRow("the first year") << QByteArray("0001-01-01") << QDate(1, 1, 1) << true;
    QTest::newRow("the last year") << QByteArray("9999-12-31") << QDate(9999, 12, 31) << true;

    // Of the form, but no date: the reader refuses it, the form check lets it pass.
    QTest::newRow("the thirtieth of February") << QByteArray("2016-02-30") << QDate() << true;
    QTest::newRow("a thirteenth month") << QByteArray("2016-13-01") << QDate() << true;
    QTest::newRow("month zero") << QByteArray("2016-00-10") << QDate() << true;
    // QDate has no year zero, so this form-valid text has no date.
    QTest::newRow("year zero") << QByteArray("0000-01-01") << QDate() << true;

    // From here on the form check refuses the text: a month starting with 2 or a day starting with
    // 4 fails, where 13 and 30 above passed.
    QTest::newRow("a month of two tens") << QByteArray("2016-20-01") << QDate() << false;
    QTest::newRow("a day of four tens") << QByteArray("2016-01-40") << QDate() << false;
    QTest::newRow("slashes") << QByteArray("2016/01/05") << QDate() << false;
    QTest::newRow("month first") << QByteArray("01/05/2016") << QDate() << false;
    QTest::newRow("a one-digit month") << QByteArray("2016-1-05") << QDate() << false;
    QTest::newRow("cut short") << QByteArray("2016-01-0") << QDate() << false;
    QTest::newRow("empty") << QByteArray("") << QDate() << false;
    QTest::newRow("blanks only") << QByteArray("    ") << QDate() << false;
    // Trailing blanks are allowed but a leading one is not.
    QTest::newRow("a leading blank") << QByteArray(" 2016-01-05") << QDate() << false;
    QTest::newRow("a lower-case t") << QByteArray("2016-01-05t10:30") << QDate() << false;
    QTest::newRow("a letter after the day") << QByteArray("2016-01-05x") << QDate() << false;
    QTest::newRow("a tab after the day") << QByteArray("2016-01-05\t") << QDate() << false;
    QTest::newRow("a Julian day number") << QByteArray("2457419.5") << QDate() << false;
}

// Each row expects -1 when the text lacks the ISO form, 0 when it has the form but names no
// calendar day, and otherwise the day's Julian day number.
void TestCells::isoDay()
{
    QFETCH(QByteArray, text);
    QFETCH(QDate, date);
    QFETCH(bool, isoForm);
    const int32_t expected = !isoForm ? -1 : date.isValid() ? int32_t(date.toJulianDay()) : 0;
    // The view is built from the data pointer and the size, so the empty row passes a zero-length
    // view.
    QCOMPARE(CellText::isoDay(std::string_view(text.constData(), size_t(text.size()))), expected);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCells)
#include "tst_cells.moc"
