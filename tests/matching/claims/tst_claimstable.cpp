/*
 * Checks the yearly claims measure table. ensureClaimsMeasureTable writes
 * "<year>ClaimsMeasures.adt" into a folder from the lists under PQRS_CLAIMS_LISTS, and reading it
 * back must describe the same code list as building from that year's CSV. A second call must leave
 * the file as it is. A year without a list must throw AppError and leave the folder empty, and a
 * rejected row must not replace the table. The importer at PQRS_IMPORT is run as a separate
 * process and judged by its exit code and output.
 */
#include "AppError.h"
#include "ClaimsCodeListBuilder.h"
#include "ClaimsMeasureTable.h"
#include "ClaimsSourceReader.h"
#include "CmsReading.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString carried(const QString& name)
{
    // PQRS_CLAIMS_LISTS is a string macro, so it joins the "/" literal at compile time.
    return QStringLiteral(PQRS_CLAIMS_LISTS "/") + name;
}

QStringList readList(int year, const QString& path)
{
    // Produces the reference description by building the same year from a source file, using the
    // facts file carried for that year.
    const auto facts = ClaimsCodeListBuilder::readFacts(
        carried(QStringLiteral("%1-claims-measures.csv").arg(year)));
    return describeCodeList(
        ClaimsCodeListBuilder::build(year, ClaimsSourceReader::read(path), facts, path));
}

QByteArray digest(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty digest instead of failing the test here.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestClaimsTable : public QObject
{
    Q_OBJECT

private slots:
    void tableReadsAsItsList_data();
    void tableReadsAsItsList();
    void ensureWritesOnce();
    void yearWithoutList_data();
    void yearWithoutList();
    void badListKeepsTheTable();
    void importer_data();
    void importer();
};

void TestClaimsTable::tableReadsAsItsList_data()
{
    QTest::addColumn<int>("year");
    QTest::newRow("2017") << 2017;
    QTest::newRow("2021") << 2021;
    QTest::newRow("2025") << 2025;
}

void TestClaimsTable::tableReadsAsItsList()
{
    QFETCH(int, year);
    QTemporaryDir dir;
    const ClaimsTableStatus status = ensureClaimsMeasureTable(dir.path(), year, PQRS_CLAIMS_LISTS);
    // The first call in an empty folder must write the file and name the year in its message.
    QCOMPARE(status.outcome, ClaimsTableStatus::Outcome::Written);
    QCOMPARE(status.path, dir.filePath(QStringLiteral("%1ClaimsMeasures.adt").arg(year)));
    QVERIFY(status.message.contains(QString::number(year)));
    const QStringList fromTable = describeCodeList(ClaimsMeasureTable::read(status.path, year));
    const QStringList fromList =
        readList(year, carried(QStringLiteral("%1-claims-single-source.csv").arg(year)));
    // Guards against two empty descriptions comparing equal.
    QVERIFY(fromList.size() > 40);
    QCOMPARE(fromTable, fromList);
}

void TestClaimsTable::ensureWritesOnce()
{
    QTemporaryDir dir;
    const ClaimsTableStatus first = ensureClaimsMeasureTable(dir.path(), 2024, PQRS_CLAIMS_LISTS);
    QCOMPARE(first.outcome, ClaimsTableStatus::Outcome::Written);
    const QByteArray before = digest(first.path);
    const ClaimsTableStatus second = ensureClaimsMeasureTable(dir.path(), 2024, PQRS_CLAIMS_LISTS);
    // An existing table is reported as Present, with no message and unchanged bytes.
    QCOMPARE(second.outcome, ClaimsTableStatus::Outcome::Present);
    QCOMPARE(second.path, first.path);
    QVERIFY(second.message.isEmpty());
    QCOMPARE(digest(first.path), before);
    // Nothing else is left in the folder: no staged file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("2024ClaimsMeasures.adt")});
}

void TestClaimsTable::yearWithoutList_data()
{
    QTest::addColumn<int>("year");
    QTest::newRow("2026, no list yet") << 2026;
    QTest::newRow("2016, before the claims years") << 2016;
}

void TestClaimsTable::yearWithoutList()
{
    QFETCH(int, year);
    QTemporaryDir dir;
    try {
        // Years 2016 and 2026 have no carried list, so the call must throw before writing
        // anything.
        ensureClaimsMeasureTable(dir.path(), year, PQRS_CLAIMS_LISTS);
        QFAIL("a table was made");
    } catch (const AppError& e) {
        const QString y = QString::number(year);
        QVERIFY2(e.message().startsWith(QStringLiteral("No claims code list for ") + y),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("pqrs-import-measures --claims-year ") + y),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(y + QStringLiteral("ClaimsMeasures.adt")),
                 qPrintable(e.message()));
    }
    // A failed call must leave nothing behind in the folder.
    QVERIFY(QDir(dir.path()).isEmpty());
}

// A list with a row the reader refuses replaces nothing, even when asked to.
void TestClaimsTable::badListKeepsTheTable()
{
    QTemporaryDir dir;
    const ClaimsTableStatus status = ensureClaimsMeasureTable(dir.path(), 2023, PQRS_CLAIMS_LISTS);
    const QByteArray before = digest(status.path);
    QList<ClaimsSourceRow> rows{
        {"1", "DX_CODE", "I10", "E11.9", "", "", "18 - 75", "M, F", 2},
        {"1", "ENCOUNTER_CODE", "C4", "99213", "", "", "eighteen", "M, F", 3}};
    try {
        // The final true asks for replacement, yet the refused row must still stop the write
        // before the old file changes.
        ClaimsMeasureTable::write(status.path, 2023, rows, {}, true);
        QFAIL("the list was written");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("line 3: AGE")), qPrintable(e.message()));
    }
    QCOMPARE(digest(status.path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

void TestClaimsTable::importer_data()
{
    // Exit code 0 means the rows were imported, 2 means the arguments were refused, and 1 means
    // the input could not be read as a list.
    QTest::addColumn<QStringList>("arguments"); // LIST and TABLE stand for the two paths
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    const QString workbook = QStringLiteral(PQRS_CLAIMS_FIXTURES "/2018-claims-single-source.xlsx");
    QTest::newRow("workbook") << QStringList{"--claims-year", "2018", workbook, "TABLE"} << 0
                              << "rows imported into";
    QTest::newRow("genuine layout refused")
        << QStringList{"--claims-year", "2018", "--format", "adt", workbook, "TABLE"} << 2
        << "sqlite format only";
    QTest::newRow("year before claims")
        << QStringList{"--claims-year", "2016", workbook, "TABLE"} << 2 << "from 2017 on";
    QTest::newRow("not a list") << QStringList{"--claims-year", "2018",
                                               carried("2018-claims-measures.csv"), "TABLE"}
                                << 1 << "no column";
}

void TestClaimsTable::importer()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("2018ClaimsMeasures.adt"));
    // The placeholder becomes a path inside a fresh temporary folder for each row.
    arguments.replaceInStrings(QStringLiteral("TABLE"), table);
    QProcess p;
    p.start(QStringLiteral(PQRS_IMPORT), arguments);
    // Reading a workbook can be slow, so the wait is two minutes.
    QVERIFY(p.waitForFinished(120000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY2(text.contains(output), qPrintable(text));
    if (exitCode != 0) {
        // On any failure the importer must not leave a table file.
        QVERIFY(!QFile::exists(table));
        return;
    }
    // On success, arguments.at(2) is the workbook, and the written table must describe the same
    // list as building from it directly.
    QCOMPARE(describeCodeList(ClaimsMeasureTable::read(table, 2018)),
             readList(2018, arguments.at(2)));
}

QTEST_GUILESS_MAIN(TestClaimsTable)
#include "tst_claimstable.moc"
