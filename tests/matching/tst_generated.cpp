// A generated practice of 20,000 transactions, searched in the stand-in's format and in the
// genuine one: the text list and the results table are those the row-at-a-time walk of the
// year gave (their digests recorded from it), row for row and byte for byte.

#include "Fixtures.h"
#include "ListSink.h"
#include "PQRSProcess.h"
#include "PqrsDatasets.h"
#include "TextListSink.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray digest(const QStringList& lines)
{
    return QCryptographicHash::hash(lines.join('\n').toUtf8(), QCryptographicHash::Md5).toHex();
}
} // namespace

class TestGenerated : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTheWalk_data();
    void sameAsTheWalk();

private:
    QTemporaryDir m_dir;
};

void TestGenerated::initTestCase()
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

void TestGenerated::sameAsTheWalk_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("stand-in") << "sqlite";
    QTest::newRow("genuine") << "adt";
}

void TestGenerated::sameAsTheWalk()
{
    QFETCH(QString, format);
    const QString dir = m_dir.filePath(format);
    PqrsDatasets data;
    data.connMedisoft->setConnectPath(dir + "/practice/mwddf.add");
    data.connKestrowan->setConnectPath(dir + "/root/Kestrowan/");
    ListSink list;
    const PqrsRunStats stats = PQRSProcess(data, {}, list);
    data.tblPQRSTemp->close();
    // Every stored value with its storage type, in the rows' stored order.
    const QStringList results = Fixtures::querySql(
        dir + "/root/Kestrowan/PQRSTemp.adt",
        "SELECT rowid, quote(PQRSTopic), quote(Measure), quote(ChartNumber), quote(FirstName), "
        "quote(LastName), quote(CaseNumber), quote(ClaimNumber), quote(Diagnosis), "
        "quote(ProcedureCode), quote(InsuranceName), quote(IsMedicare), quote(PlaceOfService), "
        "quote(Gender), quote(DOB) FROM PQRSTemp ORDER BY rowid");

    QCOMPARE(stats.transactionRows, qint64(13240));
    QCOMPARE(list.lines.size(), 17499);
    QCOMPARE(digest(list.lines), QByteArray("b2bb9b827382798af24796cfe87453bf"));
    QCOMPARE(results.size(), 3268);
    QCOMPARE(digest(results), QByteArray("0f937782a3c4df4e32b0943ee78988e8"));
}

QTEST_GUILESS_MAIN(TestGenerated)
#include "tst_generated.moc"
