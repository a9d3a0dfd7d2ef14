// The client's speed-ups change nothing the search gives: a generated practice searched with
// every speed-up off and with every one on gives the same text list and the same results table,
// row for row and byte for byte; in the stand-in's format and in the genuine one alike.

#include "Fixtures.h"
#include "PQRSProcess.h"
#include "PqrsDatasets.h"
#include "Speedups.h"
#include "TextListSink.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
class ListSink : public TextListSink
{
public:
    void clear() override { lines.clear(); }
    void addLine(const QString& line) override { lines << line; }
    QStringList lines;
};

struct Outcome
{
    QStringList lines;
    QStringList results;
    // Whether the measure lookups were being read with the fields read so far at the end.
    bool lookupsReadNarrow = false;
};
} // namespace

class TestSpeedups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameOutcomeWithAndWithout_data();
    void sameOutcomeWithAndWithout();

private:
    Outcome search(const QString& format, unsigned speedups);

    QTemporaryDir m_dir;
};

void TestSpeedups::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const QString format : {"sqlite", "adt"}) {
        QProcess gen;
        gen.start(PQRS_GENPRACTICE, {m_dir.filePath(format), "--rows", "20000", "--seed", "2016",
                                     "--measures", PQRS_MEASURES, "--format", format});
        QVERIFY(gen.waitForFinished(120000));
        QVERIFY2(gen.exitStatus() == QProcess::NormalExit && gen.exitCode() == 0,
                 gen.readAllStandardError().constData());
    }
}

void TestSpeedups::cleanupTestCase()
{
    Speedups::set(Speedups::All);
}

Outcome TestSpeedups::search(const QString& format, unsigned speedups)
{
    Speedups::set(speedups);
    const QString dir = m_dir.filePath(format);
    PqrsDatasets data;
    data.connMedisoft->setConnectPath(dir + "/practice/mwddf.add");
    data.connKestrowan->setConnectPath(dir + "/root/Kestrowan/");
    ListSink list;
    PQRSProcess(data, {}, list);
    Outcome outcome;
    outcome.lines = list.lines;
    outcome.lookupsReadNarrow = data.qryMeasures->readsOnlyFieldsRead();
    data.tblPQRSTemp->close();
    // Every stored value with its storage type, in the rows' stored order.
    outcome.results = Fixtures::querySql(
        dir + "/root/Kestrowan/PQRSTemp.adt",
        "SELECT rowid, quote(PQRSTopic), quote(Measure), quote(ChartNumber), quote(FirstName), "
        "quote(LastName), quote(CaseNumber), quote(ClaimNumber), quote(Diagnosis), "
        "quote(ProcedureCode), quote(InsuranceName), quote(IsMedicare), quote(PlaceOfService), "
        "quote(Gender), quote(DOB) FROM PQRSTemp ORDER BY rowid");
    return outcome;
}

void TestSpeedups::sameOutcomeWithAndWithout_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("stand-in") << "sqlite";
    QTest::newRow("genuine") << "adt";
}

void TestSpeedups::sameOutcomeWithAndWithout()
{
    QFETCH(QString, format);
    const Outcome plain = search(format, 0);
    const Outcome fast = search(format, Speedups::All);
    // The speed-ups were really off, then really on.
    QVERIFY(!plain.lookupsReadNarrow);
    QVERIFY(fast.lookupsReadNarrow);
    QVERIFY(plain.results.size() > 100);
    QVERIFY(plain.lines.size() > plain.results.size());
    QCOMPARE(fast.lines, plain.lines);
    QCOMPARE(fast.results, plain.results);
    if (format == "adt") {
        // The same practice in the stand-in's format gives the same outcome.
        const Outcome standIn = search("sqlite", Speedups::All);
        QCOMPARE(plain.lines, standIn.lines);
        QCOMPARE(plain.results, standIn.results);
    }
}

QTEST_GUILESS_MAIN(TestSpeedups)
#include "tst_speedups.moc"
