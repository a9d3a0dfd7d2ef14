// The transactions query, the same-day query and the lookups with their real texts, and the
// linked tables following the transactions as the matching walks them.
#include "AppError.h"
#include "Fixtures.h"
#include "PqrsDatasets.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Fixtures;

// Each test gets a fresh practice and a fresh PqrsDatasets from init(), so a query left open or a
// parameter left set by one test does not carry into the next.
class TestQueryLinks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void transactionRows();
    void dateRangeIsInclusive_data();
    void dateRangeIsInclusive();
    void badDateParameter();
    void detailsFollowTheTransactions_data();
    void detailsFollowTheTransactions();
    void detailStaysWhenTheValueIsUnchanged();
    void detailRangesShownAgain();
    void masterValueTypes_data();
    void masterValueTypes();
    void sameDayAndLookups();
    void lookupsWithNewValuesEachTime();

private:
    // Closes the transactions query first so the new dates apply, then sorts the "Chart:Diagnosis"
    // rows so that tests compare sets of rows whatever order the query yields them in.
    QStringList walkTransactions(const QString& begin, const QString& end);

    QTemporaryDir m_dir;
    // Owns the queries, tables and both connections the tests use; init() replaces it before every
    // test.
    std::unique_ptr<PqrsDatasets> m_data;
};

namespace {
// Lookups in the measure table, as a folder's free table is named in a text.
const QString kMeasuresOfCode = QStringLiteral(
    "Select * From \"2016PQRSMeasures.adt\" Where [Coding System] = :cs and [Code] = :cod");
// Takes three parameters and is used to count how many rows match one measure, coding system and
// code.
const QString kMeasureCodes =
    QStringLiteral("Select * From \"2016PQRSMeasures.adt\" Where [Measure] = :meas and "
                   "[Coding System] = :cs and [Code] = :cod");
} // namespace

// The practice and companion files are written again into the same temporary folder before each
// test, and the datasets are rebuilt on them.
void TestQueryLinks::init()
{
    QVERIFY(m_dir.isValid());
    Practice p;
    // Type A: one row per filled column.
    p.transactions << Transaction{"2016-01-01", "C1", 1, 100, "A", "99213", {"D1", "D2", "D3"}};
    // Type B: "Diagnosis Code 1" only counts for type A.
    p.transactions << Transaction{"2016-06-15", "C2", 2, 200, "B", "99214", {"D1", "D4"}};
    // Falls on the last day of 2016, so it is kept by a range ending "12/31/2016".
    p.transactions << Transaction{"2016-12-31", "C3", 3, 300, "A", "G8420", {"D1"}};
    // C4 and C5 lie just outside 2016, on either side, so they show whether each end of the date
    // range is kept or dropped.
    p.transactions << Transaction{"2015-12-31", "C4", 4, 400, "A", "", {"D1"}};
    p.transactions << Transaction{"2017-01-01", "C5", 5, 500, "A", "", {"D1"}};
    // Type I and later are no services.
    p.transactions << Transaction{"2016-05-05", "C6", 6, 600, "I", "", {"D1", "D2"}};
    // Only the eighth diagnosis column is filled, so the one row for C7 must come from that column
    // and not from an empty one before it.
    p.transactions << Transaction{
        "2016-07-07", "C7", 7, 700, "A", "", {"", "", "", "", "", "", "", "D8"}};
    // A code of blanks is no diagnosis.
    p.transactions << Transaction{"2016-08-08", "C8", 8, 800, "A", "", {"   "}};
    // Keyed by the transactions' claim numbers: claim 200 has a blank carrier and claim 300 names
    // a carrier with no MWINS row; transactions 400, 500, 600 and 800 have no claim at all.
    p.claims << Claim{100, "INS1"} << Claim{200, ""} << Claim{300, "GONE"} << Claim{700, "INS1"};
    p.carriers << Carrier{"INS1", "Acme Health"};
    // D3 has an empty ICD-10 code and D4 has no row here, so the lookups meet both a blank value
    // and a missing row.
    p.diagnoses << Diagnosis{"D1", "E11.9"} << Diagnosis{"D2", "I10"} << Diagnosis{"D3", ""}
                << Diagnosis{"D8", "Z00.00"};
    const QString dict = writePracticeDictionary(m_dir.path(), p);
    // I10/E11.9 belongs to two measures, while each C4 code belongs to only one; the lookup tests
    // below depend on this.
    const QString companion =
        writeCompanionFolder(m_dir.path(), {{"001", "Diabetes", "I10", "E11.9"},
                                            {"001", "Diabetes", "C4", "99213"},
                                            {"047", "Care Plan", "I10", "E11.9"},
                                            {"047", "Care Plan", "C4", "G8420"}});
    m_data = std::make_unique<PqrsDatasets>();
    m_data->connMedisoft->setConnectPath(dict);
    m_data->connKestrowan->setConnectPath(companion);
}

// Opening with text dates in month/day/year form goes through the same parameter conversion that
// badDateParameter checks.
QStringList TestQueryLinks::walkTransactions(const QString& begin, const QString& end)
{
    Query* q = m_data->qryMWTRN;
    q->close();
    q->setParamText("dbegin", begin);
    q->setParamText("dend", end);
    q->open();
    QStringList rows;
    for (q->first(); !q->eof(); q->next())
        rows << q->fieldAsString("Chart Number") + ":" + q->fieldAsString("Diagnosis");
    rows.sort();
    return rows;
}

void TestQueryLinks::transactionRows()
{
    const QStringList rows = walkTransactions("1/1/2016", "12/31/2016");
    QCOMPARE(rows, QStringList({"C1:D1", "C1:D2", "C1:D3", "C2:D4", "C3:D1", "C7:D8"}));
    QCOMPARE(m_data->qryMWTRN->recordCount(), 6);
    // The query yields one Diagnosis field in place of the separate diagnosis columns, with the
    // fields in this order.
    QCOMPARE(
        m_data->qryMWTRN->fieldNames(),
        QStringList({"Date From", "Chart Number", "Case Number", "Claim Number", "Diagnosis"}));
}

// Both ends of each range are inclusive: a range of a single day still finds the transaction dated
// on that day.
void TestQueryLinks::dateRangeIsInclusive_data()
{
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("charts");
    QTest::newRow("first day") << "1/1/2016"
                               << "1/1/2016" << QStringList{"C1"};
    QTest::newRow("last day") << "12/31/2016"
                              << "12/31/2016" << QStringList{"C3"};
    QTest::newRow("year 2015") << "1/1/2015"
                               << "12/31/2015" << QStringList{"C4"};
    // Zero-padded month and day must parse just as "1/1/2016" does.
    QTest::newRow("two-digit month and day") << "01/01/2017"
                                             << "12/31/2017" << QStringList{"C5"};
    // A range with no transactions must give an empty query, not an error.
    QTest::newRow("empty year") << "1/1/2014"
                                << "12/31/2014" << QStringList{};
}

void TestQueryLinks::dateRangeIsInclusive()
{
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QStringList, charts);
    QStringList found;
    for (const QString& row : walkTransactions(begin, end))
        found << row.section(':', 0, 0);
    // A chart with several diagnoses gives several rows, so duplicates are dropped; the rows are
    // already sorted, so the charts come in order.
    found.removeDuplicates();
    QCOMPARE(found, charts);
    QCOMPARE(m_data->qryMWTRN->isEmpty(), charts.isEmpty());
}

// Month 13 and day 45 cannot be converted; the error must carry the query's name and the bad text,
// and the query must stay closed.
void TestQueryLinks::badDateParameter()
{
    m_data->qryMWTRN->setParamText("dbegin", "13/45/2016");
    m_data->qryMWTRN->setParamText("dend", "12/31/2016");
    const QString message = messageOf<ConversionError>([&] { m_data->qryMWTRN->open(); });
    QVERIFY2(message.startsWith("qryMWTRN: ") && message.contains("13/45/2016"),
             qPrintable(message));
    QVERIFY(!m_data->qryMWTRN->isActive());
}

// Reading only some rows shows that a linked table catches up however many transaction rows went
// by unread; reading the carrier first shows that MWINS catches up even when MWCLA, which it
// depends on, has not yet been read.
void TestQueryLinks::detailsFollowTheTransactions_data()
{
    QTest::addColumn<int>("every");
    QTest::addColumn<bool>("carrierFirst"); // the carrier before the claim it comes from
    QTest::newRow("every row, claim first") << 1 << false;
    QTest::newRow("every row, carrier first") << 1 << true;
    QTest::newRow("every second row") << 2 << false;
    QTest::newRow("every third row, carrier first") << 3 << true;
}

// The test expects the claim, carrier and diagnosis tables to follow the transactions through the
// links made in PqrsDatasets, with none of them moved by hand.
void TestQueryLinks::detailsFollowTheTransactions()
{
    // The linked tables take their place when read, however many rows passed unread.
    QFETCH(int, every);
    QFETCH(bool, carrierFirst);
    // Keys are chart|diagnosis; values are the claim's carrier code, the carrier's name and the
    // diagnosis's Code 3, each empty where no linked row exists.
    const QHash<QString, QString> expected = {
        {"C1|D1", "INS1|Acme Health|E11.9"},
        {"C1|D2", "INS1|Acme Health|I10"},
        {"C1|D3", "INS1|Acme Health|"}, // blank ICD-10 code
        {"C2|D4", "||"},                // no carrier; no MWDIA row
        {"C3|D1", "GONE||E11.9"},       // carrier code without MWINS row
        {"C7|D8", "INS1|Acme Health|Z00.00"}};
    Query* q = m_data->qryMWTRN;
    q->setParamText("dbegin", "1/1/2016");
    q->setParamText("dend", "12/31/2016");
    q->open();
    // The detail tables are opened after the master query is open.
    m_data->tblMWCLA->open();
    m_data->tblMWINS->open();
    m_data->tblMWDIA->open();
    int row = 0;
    int checked = 0;
    for (q->first(); !q->eof(); q->next(), ++row) {
        // With every = 3, only rows 2 and 5 (counting from 0) are checked, so checked ends at 6 /
        // 3 = 2; with every = 1 all six rows are checked.
        if (row % every != every - 1)
            continue;
        const QString key = q->fieldAsString("Chart Number") + "|" + q->fieldAsString("Diagnosis");
        QString claimCarrier, carrier;
        // The order of reads is the only difference between the two cases; both must give the same
        // values.
        if (carrierFirst) {
            carrier = m_data->tblMWINS->fieldAsString("Name");
            claimCarrier = m_data->tblMWCLA->fieldAsString("Insurance Carrier 1");
        } else {
            claimCarrier = m_data->tblMWCLA->fieldAsString("Insurance Carrier 1");
            carrier = m_data->tblMWINS->fieldAsString("Name");
        }
        QCOMPARE(claimCarrier + "|" + carrier + "|" + m_data->tblMWDIA->fieldAsString("Code 3"),
                 expected.value(key));
        ++checked;
    }
    QCOMPARE(checked, 6 / every);
}

// Two MWDIA rows share D1, and the master gives D1, D1, D2 in turn; the D1 range holds two rows,
// and reading it is the way to reach its second row.
void TestQueryLinks::detailStaysWhenTheValueIsUnchanged()
{
    Practice p;
    p.diagnoses << Diagnosis{"D1", "first"} << Diagnosis{"D1", "second"}
                << Diagnosis{"D2", "other"};
    QTemporaryDir dir;
    const QString dict = writePracticeDictionary(dir.path(), p);
    Connection conn("conn");
    conn.setConnectPath(dict);
    Query master("qryMaster", &conn);
    master.setSql("Select 'D1' Diagnosis Union All Select 'D1' Union All Select 'D2'");
    DataSource ds("dsMaster", &master);
    Table detail("tblDetail", &conn);
    detail.setTableName("MWDIA");
    detail.setIndexFieldNames("Code 1");
    detail.setMasterSource(&ds, "Diagnosis");
    master.open();
    detail.open();
    QCOMPARE(detail.fieldAsString("Code 3"), QString("first"));
    QCOMPARE(detail.recordCount(), 2);
    detail.next();
    QCOMPARE(detail.fieldAsString("Code 3"), QString("second"));

    // Counts how many times the detail moves from here on, so the test can show that an unchanged
    // master value leaves the detail where it was.
    QSignalSpy moved(&detail, &DataSet::currentRowChanged);
    master.next(); // the same value: the detail keeps its row
    QCOMPARE(detail.fieldAsString("Code 3"), QString("second"));
    QCOMPARE(moved.count(), 0);
    // One move to the D2 range, whose single row is followed by eof.
    master.next(); // a new value: first row of the new range
    QCOMPARE(detail.fieldAsString("Code 3"), QString("other"));
    QCOMPARE(moved.count(), 1);
    detail.next();
    QVERIFY(detail.eof());
}

// MWDIA holds D1 "first", D2 "other", D1 "second", so the D1 range, in index order, reads
// "first,second" even though D2 lies between its rows in the file.
void TestQueryLinks::detailRangesShownAgain()
{
    // A value the master comes back to lands on the first row of its range again, and the
    // detail moves on from it in index order; a range found empty stays empty.
    Practice p;
    p.diagnoses << Diagnosis{"D1", "first"} << Diagnosis{"D2", "other"}
                << Diagnosis{"D1", "second"};
    QTemporaryDir dir;
    const QString dict = writePracticeDictionary(dir.path(), p);
    Connection conn("conn");
    conn.setConnectPath(dict);
    Query master("qryMaster", &conn);
    // Read from the dictionary, as the transactions are, so that the walk holds it still.
    master.setSql("Select v.Diagnosis From (Select 'D1' Diagnosis, 1 n Union All Select 'D2', 2 "
                  "Union All Select 'D1', 3 Union All Select 'D9', 4 Union All Select 'D2', 5 "
                  "Union All Select 'D9', 6 Union All Select 'D1', 7) v "
                  "Cross Join (Select 1 From MWDIA Limit 1) Order By v.n");
    DataSource ds("dsMaster", &master);
    Table detail("tblDetail", &conn);
    detail.setTableName("MWDIA");
    detail.setIndexFieldNames("Code 1");
    detail.setMasterSource(&ds, "Diagnosis");
    master.open();
    detail.open();
    QStringList seen;
    // Each detail range is read to eof; the next master row must still bring the detail back to
    // the start of its own range.
    for (master.first(); !master.eof(); master.next()) {
        QStringList range;
        for (; !detail.eof(); detail.next())
            range << detail.fieldAsString("Code 3");
        seen << master.fieldAsString("Diagnosis") + ":" + range.join(',');
    }
    // D9 has no rows in MWDIA, so each time it comes up its range is empty.
    QCOMPARE(seen, QStringList({"D1:first,second", "D2:other", "D1:first,second", "D9:", "D2:other",
                                "D9:", "D1:first,second"}));
}

// Each row gives a master value of one type to a detail keyed on another; the link must still find
// the row, or find none.
void TestQueryLinks::masterValueTypes_data()
{
    QTest::addColumn<QString>("masterSql");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer to integer") << "Select 100 [Claim Number]"
                                        << "MWCLA"
                                        << "Claim Number"
                                        << "Insurance Carrier 1"
                                        << "INS1";
    QTest::newRow("text to integer") << "Select '100' [Claim Number]"
                                     << "MWCLA"
                                     << "Claim Number"
                                     << "Insurance Carrier 1"
                                     << "INS1";
    QTest::newRow("integer to text") << "Select 5 [Claim Number]"
                                     << "MWINS"
                                     << "Code"
                                     << "Name"
                                     << "Five Star";
    // The trailing blanks must be dropped so that 'INS1   ' finds carrier INS1.
    QTest::newRow("text with trailing blanks") << "Select 'INS1   ' [Claim Number]"
                                               << "MWINS"
                                               << "Code"
                                               << "Name"
                                               << "Acme Health";
    // A carrier with the empty code exists ("Blank"), yet an empty master value must find no
    // detail row.
    QTest::newRow("empty value") << "Select '' [Claim Number]"
                                 << "MWINS"
                                 << "Code"
                                 << "Name"
                                 << "";
    // NULL must find no claim, so the detail is empty and the field reads as empty.
    QTest::newRow("null value") << "Select NULL [Claim Number]"
                                << "MWCLA"
                                << "Claim Number"
                                << "Insurance Carrier 1"
                                << "";
}

void TestQueryLinks::masterValueTypes()
{
    QFETCH(QString, masterSql);
    QFETCH(QString, table);
    QFETCH(QString, index);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    Practice p;
    p.claims << Claim{100, "INS1"};
    p.carriers << Carrier{"INS1", "Acme Health"} << Carrier{"5", "Five Star"}
               << Carrier{"", "Blank"};
    QTemporaryDir dir;
    Connection conn("conn");
    conn.setConnectPath(writePracticeDictionary(dir.path(), p));
    Query master("qryMaster", &conn);
    master.setSql(masterSql);
    DataSource ds("dsMaster", &master);
    Table detail("tblDetail", &conn);
    detail.setTableName(table);
    detail.setIndexFieldNames(index);
    detail.setMasterSource(&ds, "Claim Number");
    master.open();
    detail.open();
    QCOMPARE(detail.fieldAsString(field), expected);
    // The detail is empty exactly when no value is expected.
    QCOMPARE(detail.isEmpty(), expected.isEmpty());
}

// C1 has one type A transaction on 1/1/2016, with claim 100.
void TestQueryLinks::sameDayAndLookups()
{
    Query* sameDay = m_data->qryDateOfService;
    sameDay->setParamText("chart", "C1");
    sameDay->setParamDate("dat", QDate(2016, 1, 1));
    sameDay->open();
    QCOMPARE(sameDay->recordCount(), 1);
    QCOMPARE(sameDay->fieldAsString("Procedure Code"), QString("99213"));
    QCOMPARE(sameDay->fieldAsInteger("Claim Number"), 100);
    QCOMPARE(sameDay->fieldAsDate("Date From"), QDate(2016, 1, 1));
    sameDay->close();
    // C6's only transaction is type I, so the same-day query finds nothing and a field read then
    // gives an empty string.
    sameDay->setParamText("chart", "C6"); // type I only
    sameDay->setParamDate("dat", QDate(2016, 5, 5));
    sameDay->open();
    QCOMPARE(sameDay->recordCount(), 0);
    QVERIFY(sameDay->eof());
    QCOMPARE(sameDay->fieldAsString("Procedure Code"), QString());

    // Two measures list I10/E11.9, so the measure lookup gives two rows, sorted here before they
    // are compared.
    Query measures("qryMeasures", m_data->connKestrowan);
    measures.setSql(kMeasuresOfCode);
    measures.setParamText("cs", "I10");
    measures.setParamText("cod", "E11.9");
    measures.open();
    QStringList found;
    for (measures.first(); !measures.eof(); measures.next())
        found << measures.fieldAsString("Measure") + " " + measures.fieldAsString("PQRS Topic");
    found.sort();
    QCOMPARE(found, QStringList({"001 Diabetes", "047 Care Plan"}));
    QCOMPARE(measures.recordCount(), 2);

    Query codes("qryCodes", m_data->connKestrowan);
    codes.setSql(kMeasureCodes);
    // G8420 belongs to 047 only, so measure 001 with G8420 counts 0.
    for (const auto& [measure, code, count] :
         {std::tuple{"001", "99213", 1}, {"001", "G8420", 0}, {"047", "G8420", 1}}) {
        codes.close();
        codes.setParamText("meas", measure);
        codes.setParamText("cs", "C4");
        codes.setParamText("cod", code);
        codes.open();
        QCOMPARE(codes.recordCount(), count);
    }
}

// Each measure Mi has a single code Pi in system C4, so the right answer for Mi with Pi is "Topic
// i", and any other pair gives nothing.
void TestQueryLinks::lookupsWithNewValuesEachTime()
{
    // Thousands of lookups, most with values not asked before (as the same-day lookup is
    // asked), mixed with values asked again: each answer is that of its own values.
    QList<MeasureCode> list;
    const int measures = 9000;
    for (int i = 0; i < measures; ++i)
        list << MeasureCode{QString("M%1").arg(i), QString("Topic %1").arg(i), "C4",
                            QString("P%1").arg(i)};
    QTemporaryDir dir;
    Connection conn("conn");
    conn.setConnectPath(writeCompanionFolder(dir.path(), list));
    Query codes("qryCodes", &conn);
    codes.setSql(kMeasureCodes);
    auto ask = [&](int measure, int code) {
        codes.close();
        codes.setParamText("meas", QString("M%1").arg(measure));
        codes.setParamText("cs", "C4");
        codes.setParamText("cod", QString("P%1").arg(code));
        codes.open();
        QStringList rows;
        for (codes.first(); !codes.eof(); codes.next())
            rows << codes.fieldAsString("PQRS Topic");
        return rows.join(',');
    };
    for (int i = 0; i < measures; ++i) {
        const QString expected = QString("Topic %1").arg(i);
        // ask is called again only to put the wrong answer into the failure message.
        if (ask(i, i) != expected)
            QFAIL(qPrintable(QString("new values %1: %2").arg(i).arg(ask(i, i))));
        if (i % 16 != 0)
            continue;
        // For i = 16, earlier = 112 % 17 = 10, so M10/P10 is asked again. The code earlier + 1 + i
        // is always greater than i, so pairing it with measure i must give no rows.
        const int earlier = (i * 7) % (i + 1);
        if (ask(earlier, earlier) != QString("Topic %1").arg(earlier) || ask(i, i) != expected ||
            !ask(i, earlier + 1 + i).isEmpty())
            QFAIL(qPrintable(QString("asked again after %1").arg(i)));
    }
}

// Runs the test class with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestQueryLinks)
#include "tst_query_links.moc"
