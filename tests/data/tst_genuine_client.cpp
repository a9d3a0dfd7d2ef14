// The client's connections and tables over a genuine practice (an Advantage data dictionary with
// its table files, a measure table file in the companion folder) behave as they do over the
// stand-in holding the same data; bad genuine files are refused by name; nothing of
// the practice is ever written.

#include "AdtDictionaryWriter.h"
#include "AdtFormat.h"
#include "AdtPracticeWriter.h"
#include "AdtTableWriter.h"
#include "AppError.h"
#include "Connection.h"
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

// A find on a table: the fields named of the row found, as "a|b", or "-".
QString found(Table& table, const QVariantList& key, const QStringList& fields)
{
    if (!table.findKey(key))
        return QStringLiteral("-");
    QStringList cells;
    for (const QString& f : fields)
        cells << table.fieldAsString(f);
    return cells.join(QLatin1Char('|'));
}

// What the client shows of a practice: finds on the dictionary's tables and on the measure
// table, counts.
QStringList showPractice(const QString& folder)
{
    QStringList out;
    Connection practice(QStringLiteral("connMedisoft"));
    practice.setConnectPath(folder + QStringLiteral("/practice/mwddf.add"));
    Connection companion(QStringLiteral("connKestrowan"));
    companion.setConnectPath(folder + QStringLiteral("/Kestrowan/"));

    Table claims(QStringLiteral("tblMWCLA"), &practice);
    claims.setTableName(QStringLiteral("MWCLA"));
    claims.setIndexFieldNames(QStringLiteral("CLAIM NUMBER"));
    claims.open();
    for (int claim : {1, 2, 3})
        out << found(claims, {claim},
                     {QStringLiteral("Claim Number"), QStringLiteral("Insurance Carrier 1")});
    Table diagnoses(QStringLiteral("tblMWDIA"), &practice);
    diagnoses.setTableName(QStringLiteral("mwdia"));
    diagnoses.setIndexFieldNames(QStringLiteral("code 1"));
    diagnoses.open();
    out << QString::number(diagnoses.recordCount());
    for (const QString& key : {QStringLiteral("I10"), QStringLiteral("I10  "),
                               QStringLiteral("i10"), QStringLiteral("X99")})
        out << key + QStringLiteral(" -> ") +
                   found(diagnoses, {key},
                         {QStringLiteral("Description"), QStringLiteral("Code 3")});

    Table measureTable(QStringLiteral("PQRSMeasures"), &companion);
    measureTable.setTableName(QStringLiteral("2016PQRSMeasures.adt"));
    measureTable.setIndexFieldNames(QStringLiteral("CODING SYSTEM;CODE"));
    measureTable.open();
    out << QString::number(measureTable.recordCount());
    // The first of the I10 rows in the index's order.
    out << found(measureTable, {QStringLiteral("I10")},
                 {QStringLiteral("Measure"), QStringLiteral("Code")});
    out << found(measureTable, {QStringLiteral("C4"), QStringLiteral("83036")},
                 {QStringLiteral("Measure"), QStringLiteral("PQRS Topic")});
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
    void tableChangedBetweenReads();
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
    QVERIFY2(want.contains(QStringLiteral("3|MC")), qPrintable(want.join('\n')));
    QVERIFY(want.contains(QStringLiteral("-")));
    QVERIFY(want.contains(QStringLiteral("I10   -> Hypertension|I10")));
    QVERIFY(want.contains(QStringLiteral("i10 -> -")));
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
        Connection conn(QStringLiteral("connMedisoft"));
        conn.setConnectPath(folder + QStringLiteral("/practice/mwddf.add"));
        Table carriers(QStringLiteral("tblMWINS"), &conn);
        carriers.setTableName(QStringLiteral("MWINS"));
        carriers.setIndexFieldNames(QStringLiteral("Name"));
        QString message;
        try {
            carriers.open();
        } catch (const AppError& e) {
            message = e.message();
        }
        if (folder == m_standIn) {
            QVERIFY2(message.contains(QLatin1String("has no index on the fields Name")),
                     qPrintable(message));
            continue;
        }
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(found(carriers, {QStringLiteral("Medicare")}, {QStringLiteral("Code")}),
                 QStringLiteral("MC"));
        carriers.close();
        carriers.setIndexFieldNames(QStringLiteral("Carrier Code"));
        try {
            carriers.open();
            QFAIL("opened on a field the table does not have");
        } catch (const AppError& e) {
            QVERIFY2(e.message().startsWith(
                         QLatin1String("tblMWINS: Field not found: Carrier Code (the table MWINS")),
                     qPrintable(e.message()));
        }
    }
}

void TestGenuineClient::tableChangedBetweenReads()
{
    // A practice changed while the connection stays open: the next read sees the change, or
    // says that the table is no longer what was opened.
    QTemporaryDir dir;
    writePractice(dir.path(), PracticeFormat::Adt);
    const QString file = dir.filePath(QStringLiteral("practice/MWINS.ADT"));
    Connection conn(QStringLiteral("connMedisoft"));
    conn.setConnectPath(dir.filePath(QStringLiteral("practice/mwddf.add")));
    Table carriers(QStringLiteral("tblMWINS"), &conn);
    carriers.setTableName(QStringLiteral("MWINS"));
    carriers.setIndexFieldNames(QStringLiteral("Code"));
    carriers.open();
    QCOMPARE(carriers.recordCount(), 2);
    carriers.close();

    // A third carrier, written over the open file in place.
    {
        QTemporaryDir later;
        auto writer = makePracticeWriter(PracticeFormat::Adt,
                                         later.filePath(QStringLiteral("mwddf.add")), false);
        writer->addCarrier({QStringLiteral("AA"), QStringLiteral("Aetna"), {}, {}, {}});
        writer->addCarrier({QStringLiteral("BC"), QStringLiteral("Blue Cross"), {}, {}, {}});
        writer->addCarrier({QStringLiteral("MC"), QStringLiteral("Medicare"), {}, {}, {}});
        writer->commit();
        QFile from(later.filePath(QStringLiteral("MWINS.ADT")));
        QFile to(file);
        QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::ReadWrite));
        const QByteArray bytes = from.readAll();
        QCOMPARE(to.write(bytes), bytes.size());
        QVERIFY(to.resize(bytes.size()));
    }
    carriers.open();
    QCOMPARE(carriers.recordCount(), 3);
    QCOMPARE(found(carriers, {QStringLiteral("AA")}, {QStringLiteral("Name")}),
             QStringLiteral("Aetna"));
    carriers.close();

    AdtTableWriter other;
    other.addField(QStringLiteral("Code"), Adt::Character, 5);
    other.addRecord({QStringLiteral("XX")});
    other.save(file);
    try {
        carriers.open();
        carriers.recordCount();
        QFAIL("read a table whose fields changed under it");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(QLatin1String("have changed")) && e.message().contains(file),
                 qPrintable(e.message()));
    }
}

void TestGenuineClient::badFilesAreRefusedByName_data()
{
    QTest::addColumn<QString>("table");    // the file damaged, beside the dictionary
    QTest::addColumn<QByteArray>("bytes"); // its new bytes; empty: removed
    QTest::addColumn<QString>("problem");

    QTest::newRow("a table file missing") << "MWDIA.ADT" << QByteArray() << "which is missing";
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
