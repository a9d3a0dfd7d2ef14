// The client over a genuine practice: the data dictionary and its table files are checked when
// the connection connects, and bad ones refused by name; the measure table file in the companion
// folder reads through tables as the stand-in's does; nothing of the practice is ever written.

#include "AdtFormat.h"
#include "AdtPracticeWriter.h"
#include "AppError.h"
#include "Connection.h"
#include "FindRow.h"
#include "MeasureTableWriter.h"
#include "PracticeFormat.h"
#include "PracticeWriter.h"
#include "Table.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void fill(PracticeSink& w)
{
    auto trn = [&](const char* date, const char* chart, qint64 claim, const char* dx) {
        TransactionRow r;
        r.dateFrom = QString::fromLatin1(date);
        r.chartNumber = QString::fromLatin1(chart);
        r.caseNumber = claim;
        r.claimNumber = claim;
        r.transactionType = QStringLiteral("A");
        r.procedureCode = QStringLiteral("99213");
        r.diagnosis[0] = QString::fromLatin1(dx);
        w.addTransaction(r);
    };
    trn("2016-01-05", "AAA01", 3, "E11");
    trn("2016-02-05", "BBB02", 1, "I10");
    trn("2016-03-05", "CCC03", 2, "J45");
    trn("2016-04-05", "AAA01", 3, "Zz9");
    // Claims out of their numbers' order; claim 2 is not there.
    w.addClaim({3, QStringLiteral("AAA01"), 3, QStringLiteral("MC"), {}, {}});
    w.addClaim({1, QStringLiteral("BBB02"), 1, QStringLiteral("BC"), {}, {}});
    w.addCarrier({QStringLiteral("MC"), QStringLiteral("Medicare"), {}, {}, {}});
    w.addCarrier({QStringLiteral("BC"), QStringLiteral("Blue Cross"), {}, {}, {}});
    w.addDiagnosis({QStringLiteral("J45"), QStringLiteral("Asthma"), {}, {}});
    w.addDiagnosis(
        {QStringLiteral("E11"), QStringLiteral("Diabetes"), {}, QStringLiteral("E11.9")});
    w.addDiagnosis(
        {QStringLiteral("I10"), QStringLiteral("Hypertension"), {}, QStringLiteral("I10")});
    w.commit();
}

void writePractice(const QString& folder, PracticeFormat format)
{
    QDir().mkpath(folder + QStringLiteral("/practice"));
    QDir().mkpath(folder + QStringLiteral("/Kestrowan"));
    fill(*makePracticeWriter(format, folder + QStringLiteral("/practice/mwddf.add"), false));
    MeasureTableWriter measures(folder + QStringLiteral("/Kestrowan/2016PQRSMeasures.adt"), false,
                                format);
    measures.add({QStringLiteral("001"), QStringLiteral("Diabetes"), QStringLiteral("I10"),
                  QStringLiteral("E11.9")});
    measures.add({QStringLiteral("236"), QStringLiteral("Blood Pressure"), QStringLiteral("I10"),
                  QStringLiteral("I10")});
    measures.add({QStringLiteral("001"), QStringLiteral("Diabetes"), QStringLiteral("C4"),
                  QStringLiteral("83036")});
    measures.commit();
}

// A row looked up: the fields named of the row found, as "a|b", or "-".
QString found(Table& table, const QStringList& key, const QStringList& fields)
{
    if (!findRow(table, key))
        return QStringLiteral("-");
    QStringList cells;
    for (const QString& f : fields)
        cells << table.fieldAsString(f);
    return cells.join(QLatin1Char('|'));
}

// What the client shows of a practice: the dictionary is checked on connecting; the companion
// folder's measure table is read by a table, its rows looked up and counted.
QStringList showPractice(const QString& folder)
{
    QStringList out;
    Connection practice(QStringLiteral("connMedisoft"));
    practice.setConnectPath(folder + QStringLiteral("/practice/mwddf.add"));
    practice.connect();
    Connection companion(QStringLiteral("connKestrowan"));
    companion.setConnectPath(folder + QStringLiteral("/Kestrowan/"));

    Table measureTable(QStringLiteral("PQRSMeasures"), &companion);
    measureTable.setTableName(QStringLiteral("2016PQRSMeasures.adt"));
    measureTable.setIndexFieldNames(QStringLiteral("CODING SYSTEM;CODE"));
    measureTable.open();
    out << QString::number(measureTable.recordCount());
    // The first of the I10 rows.
    out << found(measureTable, {QStringLiteral("I10")},
                 {QStringLiteral("Measure"), QStringLiteral("Code")});
    for (const QStringList& key : {QStringList{"C4", "83036"}, QStringList{"C4  ", "83036 "},
                                   QStringList{"c4", "83036"}, QStringList{"C4", "99999"}}) {
        const bool found = findRow(measureTable, {key.at(0), key.at(1)});
        out << key.join(QLatin1Char('/')) + QStringLiteral(" -> ") +
                   (found ? measureTable.fieldAsString(QStringLiteral("Measure")) : QString());
    }
    return out;
}

QString fingerprint(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        lines << path + QLatin1Char(' ') +
                     QString::fromLatin1(
                         QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex()) +
                     QLatin1Char(' ') + QFileInfo(path).lastModified().toString(Qt::ISODateWithMs);
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

QString connectError(const QString& path)
{
    Connection conn(QStringLiteral("connMedisoft"));
    conn.setConnectPath(path);
    try {
        conn.connect();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TestGenuineClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsAsOverTheStandIn();
    void practiceFilesAreOnlyRead();
    void orderNeedsOnlyTheFields();
    void badFilesAreRefusedByName_data();
    void badFilesAreRefusedByName();

private:
    QTemporaryDir m_dir;
    QString m_standIn, m_genuine;
};

void TestGenuineClient::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_standIn = m_dir.filePath(QStringLiteral("sqlite"));
    m_genuine = m_dir.filePath(QStringLiteral("adt"));
    writePractice(m_standIn, PracticeFormat::Sqlite);
    writePractice(m_genuine, PracticeFormat::Adt);
}

void TestGenuineClient::readsAsOverTheStandIn()
{
    const QStringList want = showPractice(m_standIn);
    // Keys are found with trailing blanks, and a Character field tells letter case apart.
    QVERIFY2(want.contains(QStringLiteral("C4  /83036  -> 001")), qPrintable(want.join('\n')));
    QVERIFY(want.contains(QStringLiteral("c4/83036 -> ")));
    QVERIFY(want.contains(QStringLiteral("C4/99999 -> ")));
    QVERIFY(want.contains(QStringLiteral("001|E11.9")));
    QCOMPARE(showPractice(m_genuine), want);
}

void TestGenuineClient::practiceFilesAreOnlyRead()
{
    const QString before = fingerprint(m_genuine);
    showPractice(m_genuine);
    QCOMPARE(fingerprint(m_genuine), before);
}

void TestGenuineClient::orderNeedsOnlyTheFields()
{
    // The stand-in's order is an index of its file; a genuine table has none that can be read,
    // so a field list names fields, and one it does not have is what is wrong.
    for (const QString& folder : {m_standIn, m_genuine}) {
        Connection conn(QStringLiteral("connKestrowan"));
        conn.setConnectPath(folder + QStringLiteral("/Kestrowan/"));
        Table measures(QStringLiteral("PQRSMeasures"), &conn);
        measures.setTableName(QStringLiteral("2016PQRSMeasures.adt"));
        measures.setIndexFieldNames(QStringLiteral("PQRS Topic"));
        QString message;
        try {
            measures.open();
        } catch (const AppError& e) {
            message = e.message();
        }
        if (folder == m_standIn) {
            QVERIFY2(message.contains(QLatin1String("has no index on the fields PQRS Topic")),
                     qPrintable(message));
            continue;
        }
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // By topic, then in the file's order: the first Diabetes row is the file's first.
        QCOMPARE(found(measures, {QStringLiteral("Diabetes")},
                       {QStringLiteral("Measure"), QStringLiteral("Coding System")}),
                 QStringLiteral("001|I10"));
        QCOMPARE(found(measures, {QStringLiteral("Blood Pressure")}, {QStringLiteral("Measure")}),
                 QStringLiteral("236"));
        measures.close();
        measures.setIndexFieldNames(QStringLiteral("Carrier Code"));
        try {
            measures.open();
            QFAIL("opened on a field the table does not have");
        } catch (const AppError& e) {
            QVERIFY2(e.message().startsWith(
                         QLatin1String("PQRSMeasures: Field not found: Carrier Code (the table")),
                     qPrintable(e.message()));
        }
    }
}

void TestGenuineClient::badFilesAreRefusedByName_data()
{
    QTest::addColumn<QString>("table");    // the file damaged, beside the dictionary
    QTest::addColumn<QByteArray>("bytes"); // its new bytes; empty: removed
    QTest::addColumn<QString>("problem");

    QTest::newRow("a table file missing") << "MWDIA.ADT" << QByteArray() << "which is missing";
    // Every table the dictionary names, also one that a run of these years does not read.
    QTest::newRow("the patients' table file missing")
        << "MWPAT.ADT" << QByteArray() << "which is missing";
    QTest::newRow("shorter than its header")
        << "MWINS.ADT" << QByteArray(Adt::kTableMagic, sizeof Adt::kTableMagic)
        << "too short to be a table";
    QByteArray scrambled(2000, '\0');
    memcpy(scrambled.data(), Adt::kTableMagic, sizeof Adt::kTableMagic);
    for (int i = 32; i < scrambled.size(); ++i)
        scrambled[i] = char((i * 151) ^ 0x5a);
    QTest::newRow("descriptors scrambled") << "MWCLA.ADT" << scrambled << "may be encrypted";
    QTest::newRow("the dictionary not a dictionary")
        << "mwddf.add" << QByteArray(600, 'x') << "not a data dictionary";
}

void TestGenuineClient::badFilesAreRefusedByName()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    writePractice(dir.path(), PracticeFormat::Adt);
    const QString file = dir.filePath(QStringLiteral("practice/") + table);
    QFile::remove(file);
    if (!bytes.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString message = connectError(dir.filePath(QStringLiteral("practice/mwddf.add")));
    QVERIFY2(message.contains(problem, Qt::CaseInsensitive), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(file), Qt::CaseInsensitive),
             qPrintable(message));
}

QTEST_GUILESS_MAIN(TestGenuineClient)
#include "tst_genuine_client.moc"
