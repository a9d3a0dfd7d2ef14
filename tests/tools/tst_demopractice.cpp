/*
 * Tests the demo practice generator. initTestCase writes one demo into a temporary folder. Most
 * tests then open its SQLite files read-only through SqliteProbe and check several things: column
 * types, RTRIM collation, indexes, the shape of stored text, and that the data holds each
 * situation the candidate search must meet. For those situations, searchOf builds the common table
 * expressions trn, cand and conf, and each query is appended to them with the measure table
 * attached as schema m. The remaining tests write into fresh folders, through the PQRS_DEMO
 * program or DemoPractice::write. They check the registry text, file modes, refusal to overwrite,
 * --force, that a bad code list leaves nothing behind, and that repeated runs give the same
 * transactions.
 */
#include "AppError.h"
#include "DemoPractice.h"
#include "PracticeLayout.h"
#include "RegistryFile.h"
#include "SqliteProbe.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Column names hold spaces, so they are double-quoted. Inner double quotes are not escaped, so a
// name must contain none.
QString q(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// The order matters: a column's position plus one becomes the col value in trn. The first four
// names use spaces and the last four use underscores.
const QStringList diagnosisColumns{
    QStringLiteral("Diagnosis Code 1"), QStringLiteral("Diagnosis Code 2"),
    QStringLiteral("Diagnosis Code 3"), QStringLiteral("Diagnosis Code 4"),
    QStringLiteral("Diagnosis_Code5"),  QStringLiteral("Diagnosis_Code6"),
    QStringLiteral("Diagnosis_Code7"),  QStringLiteral("Diagnosis_Code8")};

// The candidate search of one year as sets: trn holds one row per transaction and filled
// diagnosis column (column 1 on office visit lines only, the others on every charge), cand
// every such row with a measure its ICD-10 code qualifies for, conf the candidates that a
// same-day charge of the patient with one of the measure's procedure codes confirms.
QString searchOf(int year)
{
    // Branch i takes column i+1. Column 1 counts on type 'A' lines only; the others count on any
    // type below 'I'. The year bounds compare ISO dates as text, which sorts them by day: for 2016
    // the range is '2016-01-01' to '2016-12-31'. Each arg() fills every copy of its marker, so %1
    // and %4 are filled twice.
    QStringList branches;
    for (int i = 0; i < diagnosisColumns.size(); ++i)
        branches.append(
            QStringLiteral("SELECT \"Entry Number\" AS eno, \"Chart Number\" AS chart, "
                           "\"Date From\" AS dfrom, \"Claim Number\" AS claim, %1 AS dx, %2 AS col "
                           "FROM MWTRN WHERE %1 <> '' AND \"Transaction Type\" %3 "
                           "AND \"Date From\" >= '%4-01-01' AND \"Date From\" <= '%4-12-31'")
                .arg(q(diagnosisColumns.at(i)))
                .arg(i + 1)
                .arg(i == 0 ? QStringLiteral("= 'A'") : QStringLiteral("< 'I'"))
                .arg(year));
    // Only the WITH clause is returned, ending in a space, so the caller appends its SELECT. cand
    // maps the diagnosis through MWDIA "Code 1" to a non-empty "Code 3", then to I10 rows of the
    // measure table. conf needs a same-chart, same-date line of a type below 'I' whose procedure
    // code is a C4 code of that measure. by_eno is the confirming line, which may be the
    // candidate's own, and a candidate confirmed by two lines appears twice.
    return QStringLiteral(
               "WITH trn AS (%1), "
               "cand AS (SELECT t.*, ms.Measure AS measure FROM trn t "
               "  JOIN MWDIA d ON d.\"Code 1\" = t.dx "
               "  JOIN m.\"2016PQRSMeasures\" ms ON ms.\"Coding System\" = 'I10' "
               "   AND ms.Code = d.\"Code 3\" WHERE d.\"Code 3\" <> ''), "
               "conf AS (SELECT c.*, s.\"Entry Number\" AS by_eno FROM cand c "
               "  JOIN MWTRN s ON s.\"Chart Number\" = c.chart AND s.\"Date From\" = c.dfrom "
               "   AND s.\"Transaction Type\" < 'I' "
               "  JOIN m.\"2016PQRSMeasures\" p ON p.Measure = c.measure "
               "   AND p.\"Coding System\" = 'C4' AND p.Code = s.\"Procedure Code\") ")
        .arg(branches.join(QStringLiteral(" UNION ALL ")));
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    // A failed stat gives 0, so a missing file never matches 0600.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask keeps the permission bits plus setuid, setgid and sticky, and drops the file type
    // bits.
    return st.st_mode & 07777;
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, so it compares equal to an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDemoPractice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tables_data();
    void tables();
    void indexes_data();
    void indexes();
    void storedTextHasNoTrailingBlanks();
    void situations_data();
    void situations();
    void registryFile();
    void registryEscapes();
    void filesArePrivate();
    void refusesToOverwrite_data();
    void refusesToOverwrite();
    void forceReplaces();
    void badCodeListLeavesNothing();
    void sameDemoEveryTime();

private:
    // m_dir holds the one demo shared by all tests; m_out is its "demo" subfolder.
    QTemporaryDir m_dir;
    QString m_out;
};

void TestDemoPractice::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_out = m_dir.filePath(QStringLiteral("demo"));
    // The empty text means no code list file is given. With false, a second write into the same
    // folder throws AppError, as forceReplaces checks.
    const DemoPractice::Summary s = DemoPractice::write(m_out, QString(), false);
    // The transaction count must exceed DemoPractice::backgroundRows, so rows beyond that number
    // were written.
    QVERIFY(s.transactions > DemoPractice::backgroundRows);
    QVERIFY(s.measureRows > 0);
}

void TestDemoPractice::tables_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("textColumns");
    QTest::addColumn<QStringList>("integerColumns");

    // Each row lists one table with its text and integer columns; diagnosisColumns adds all eight
    // diagnosis columns to MWTRN.
    QTest::newRow("MWTRN") << "practice/mwddf.add"
                           << "MWTRN"
                           << (QStringList{"Date From", "Chart Number", "Transaction Type",
                                           "Procedure Code"} +
                               diagnosisColumns)
                           << QStringList{"Entry Number", "Case Number", "Claim Number"};
    QTest::newRow("MWCLA") << "practice/mwddf.add"
                           << "MWCLA" << QStringList{"Insurance Carrier 1"}
                           << QStringList{"Claim Number"};
    QTest::newRow("MWINS") << "practice/mwddf.add"
                           << "MWINS" << QStringList{"Code", "Name"} << QStringList{};
    QTest::newRow("MWDIA") << "practice/mwddf.add"
                           << "MWDIA" << QStringList{"Code 1", "Code 3", "Description"}
                           << QStringList{};
    QTest::newRow("measures") << "root/Kestrowan/2016PQRSMeasures.adt"
                              << "2016PQRSMeasures"
                              << QStringList{"Measure", "PQRS Topic", "Coding System", "Code"}
                              << QStringList{};
}

void TestDemoPractice::tables()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QStringList, textColumns);
    QFETCH(QStringList, integerColumns);
    SqliteProbe db(m_out + QLatin1Char('/') + file);
    // count gives -1 when the query returns no row, so an empty or failing count fails as well.
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM %1").arg(q(table))) > 0);
    for (const QString& column : textColumns) {
        // A missing column reads "<no column>" and fails the comparison. RTRIM makes comparisons
        // ignore trailing blanks.
        QCOMPARE(db.type(table, column), QStringLiteral("TEXT"));
        QCOMPARE(db.collation(table, column), QStringLiteral("RTRIM"));
    }
    for (const QString& column : integerColumns)
        QCOMPARE(db.type(table, column), QStringLiteral("INTEGER"));
}

void TestDemoPractice::indexes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::newRow("claims") << "practice/mwddf.add"
                            << "MWCLA"
                            << "Claim Number";
    QTest::newRow("carriers") << "practice/mwddf.add"
                              << "MWINS"
                              << "Code";
    QTest::newRow("diagnoses") << "practice/mwddf.add"
                               << "MWDIA"
                               << "Code 1";
    // indexes lists columns in index order, so the index must lead with "Chart Number". This index
    // serves the same-day join in conf; the two measure indexes serve the lookups in cand and
    // conf.
    QTest::newRow("same-day") << "practice/mwddf.add"
                              << "MWTRN"
                              << "Chart Number;Date From";
    QTest::newRow("measure lookup") << "root/Kestrowan/2016PQRSMeasures.adt"
                                    << "2016PQRSMeasures"
                                    << "Coding System;Code";
    QTest::newRow("measure confirmation") << "root/Kestrowan/2016PQRSMeasures.adt"
                                          << "2016PQRSMeasures"
                                          << "Measure;Coding System;Code";
}

void TestDemoPractice::indexes()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, columns);
    SqliteProbe db(m_out + QLatin1Char('/') + file);
    // On failure, the message lists the indexes the table does have.
    QVERIFY2(db.indexes(table).contains(columns),
             qPrintable(db.indexes(table).join(QLatin1String(", "))));
}

void TestDemoPractice::storedTextHasNoTrailingBlanks()
{
    SqliteProbe db(m_out + QStringLiteral("/practice/mwddf.add"));
    // Lengths are compared with rtrim because the RTRIM collation would hide trailing blanks in an
    // ordinary comparison. The date check requires the ISO shape that the text range in searchOf
    // relies on, and the type check requires the single characters that the 'A' and 'I'
    // comparisons rely on.
    const QStringList checks{
        QStringLiteral("SELECT count(*) FROM MWTRN WHERE length(\"Chart Number\") <> "
                       "length(rtrim(\"Chart Number\")) OR length(\"Procedure Code\") <> "
                       "length(rtrim(\"Procedure Code\")) OR length(\"Diagnosis Code 1\") <> "
                       "length(rtrim(\"Diagnosis Code 1\"))"),
        QStringLiteral(
            "SELECT count(*) FROM MWDIA WHERE length(\"Code 1\") <> "
            "length(rtrim(\"Code 1\")) OR length(\"Code 3\") <> length(rtrim(\"Code 3\"))"),
        QStringLiteral("SELECT count(*) FROM MWTRN WHERE \"Date From\" NOT GLOB "
                       "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]'"),
        QStringLiteral("SELECT count(*) FROM MWTRN WHERE length(\"Transaction Type\") <> 1"),
    };
    for (const QString& sql : checks)
        QVERIFY2(db.count(sql) == 0, qPrintable(sql));
}

void TestDemoPractice::situations_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("query");

    // Each query counts rows that show one situation, and situations requires a count above zero,
    // so the demo must contain every situation listed.
    QTest::newRow("same diagnosis and measure on two dates, both confirmed")
        << 2016
        << "SELECT count(*) FROM (SELECT chart, measure, dx FROM conf GROUP BY chart, measure, dx "
           "HAVING count(DISTINCT dfrom) >= 2)";
    QTest::newRow("one diagnosis qualifying for two measures")
        << 2016
        << "SELECT count(*) FROM (SELECT eno, col FROM cand GROUP BY eno, col "
           "HAVING count(DISTINCT measure) >= 2)";
    QTest::newRow("both measures of one diagnosis confirmed for one patient")
        << 2016
        << "SELECT count(*) FROM (SELECT eno, col FROM conf GROUP BY eno, col "
           "HAVING count(DISTINCT measure) >= 2)";
    QTest::newRow("qualifying diagnosis never confirmed for its patient")
        << 2016
        << "SELECT count(*) FROM cand c WHERE NOT EXISTS (SELECT 1 FROM conf f "
           "WHERE f.chart = c.chart AND f.measure = c.measure)";
    QTest::newRow("pair unconfirmed on one date, confirmed on a later one")
        << 2016
        << "SELECT count(*) FROM cand c WHERE c.eno NOT IN (SELECT eno FROM conf) "
           "AND EXISTS (SELECT 1 FROM conf f WHERE f.chart = c.chart "
           "AND f.measure = c.measure AND f.dfrom > c.dfrom)";
    // Self-confirmed rows have by_eno equal to eno. This query needs a candidate confirmed only
    // through another line of the same visit.
    QTest::newRow("confirmed by another line of the same visit")
        << 2016
        << "SELECT count(*) FROM cand c WHERE c.eno NOT IN (SELECT eno FROM conf WHERE by_eno = "
           "eno) "
           "AND c.eno IN (SELECT eno FROM conf)";
    QTest::newRow("office visit line with all eight diagnosis columns")
        << 2016
        << "SELECT count(*) FROM MWTRN WHERE \"Transaction Type\" = 'A' AND "
           "\"Date From\" LIKE '2016-%' AND \"Diagnosis Code 1\" <> '' AND "
           "\"Diagnosis Code 4\" <> '' AND \"Diagnosis_Code8\" <> ''";
    QTest::newRow("office visit line with three qualifying columns")
        << 2016
        << "SELECT count(*) FROM (SELECT eno FROM cand GROUP BY eno HAVING "
           "count(DISTINCT col) >= 3)";
    // Diagnosis Code 1 of a type B line is outside trn, so the query counts it directly on MWTRN.
    QTest::newRow("type B line with a qualifying Diagnosis Code 1")
        << 2016
        << "SELECT count(*) FROM MWTRN t JOIN MWDIA d ON d.\"Code 1\" = t.\"Diagnosis Code 1\" "
           "JOIN m.\"2016PQRSMeasures\" ms ON ms.\"Coding System\" = 'I10' "
           "AND ms.Code = d.\"Code 3\" WHERE t.\"Transaction Type\" = 'B' "
           "AND t.\"Date From\" LIKE '2016-%'";
    QTest::newRow("type B line's other columns are candidates")
        << 2016
        << "SELECT count(*) FROM cand c JOIN MWTRN t ON t.\"Entry Number\" = c.eno "
           "WHERE t.\"Transaction Type\" = 'B'";
    QTest::newRow("confirmed candidate whose claim has no first carrier")
        << 2016
        << "SELECT count(*) FROM conf c JOIN MWCLA cl ON cl.\"Claim Number\" = c.claim "
           "WHERE cl.\"Insurance Carrier 1\" = ''";
    // This counts diagnosis codes whose MWDIA row has an empty "Code 3", which cand drops.
    QTest::newRow("diagnosis code without an ICD-10 code")
        << 2016
        << "SELECT count(*) FROM trn JOIN MWDIA d ON d.\"Code 1\" = trn.dx WHERE d.\"Code 3\" = ''";
    QTest::newRow("diagnosis code without a diagnosis row")
        << 2016 << "SELECT count(*) FROM trn WHERE dx NOT IN (SELECT \"Code 1\" FROM MWDIA)";
    QTest::newRow("confirmed on 1 January 2016")
        << 2016 << "SELECT count(*) FROM conf WHERE dfrom = '2016-01-01'";
    QTest::newRow("confirmed on 31 December 2016")
        << 2016 << "SELECT count(*) FROM conf WHERE dfrom = '2016-12-31'";
    // Year 2015 runs the search over 2015's range, so its first and last days must also confirm.
    QTest::newRow("confirmed on 1 January 2015")
        << 2015 << "SELECT count(*) FROM conf WHERE dfrom = '2015-01-01'";
    QTest::newRow("confirmed on 31 December 2015")
        << 2015 << "SELECT count(*) FROM conf WHERE dfrom = '2015-12-31'";
    // A qualifying office visit must exist on each day just outside 2016, so the year bounds in
    // searchOf have rows to exclude.
    for (const char* day : {"2014-12-31", "2017-01-01"}) {
        QTest::newRow(qPrintable(QStringLiteral("qualifying visit on %1").arg(QLatin1String(day))))
            << 2016
            << QStringLiteral("SELECT count(*) FROM MWTRN t JOIN MWDIA d ON d.\"Code 1\" = "
                              "t.\"Diagnosis Code 1\" JOIN m.\"2016PQRSMeasures\" ms ON "
                              "ms.\"Coding System\" = 'I10' AND ms.Code = d.\"Code 3\" "
                              "WHERE t.\"Transaction Type\" = 'A' AND t.\"Date From\" = '%1'")
                   .arg(QLatin1String(day));
    }
    // This counts distinct types at or above 'I'; at least one such type must be present.
    QTest::newRow("payments and adjustments") << 2016
                                              << "SELECT count(DISTINCT \"Transaction Type\") FROM "
                                                 "MWTRN WHERE \"Transaction Type\" >= 'I'";
    // Such lines are outside trn because their type is not below 'I', even though column 2
    // qualifies.
    QTest::newRow("payment carrying a qualifying diagnosis")
        << 2016
        << "SELECT count(*) FROM MWTRN t JOIN MWDIA d ON d.\"Code 1\" = t.\"Diagnosis Code 2\" "
           "JOIN m.\"2016PQRSMeasures\" ms ON ms.\"Coding System\" = 'I10' "
           "AND ms.Code = d.\"Code 3\" WHERE t.\"Transaction Type\" >= 'I'";
    // This needs a candidate whose only same-day match on a measure's procedure code is a
    // payment-type line, which conf does not accept.
    QTest::newRow("unconfirmed candidate with a payment carrying a measure's procedure code")
        << 2016
        << "SELECT count(*) FROM cand c JOIN MWTRN s ON s.\"Chart Number\" = c.chart "
           "AND s.\"Date From\" = c.dfrom AND s.\"Transaction Type\" >= 'I' "
           "JOIN m.\"2016PQRSMeasures\" p ON p.Measure = c.measure AND p.\"Coding System\" = 'C4' "
           "AND p.Code = s.\"Procedure Code\" WHERE c.eno NOT IN (SELECT eno FROM conf)";
}

void TestDemoPractice::situations()
{
    QFETCH(int, year);
    QFETCH(QString, query);
    SqliteProbe db(m_out + QStringLiteral("/practice/mwddf.add"));
    // The schema name m matches the m."2016PQRSMeasures" references in searchOf and in the
    // queries.
    db.attach(m_out + QStringLiteral("/root/Kestrowan/2016PQRSMeasures.adt"), QStringLiteral("m"));
    const qint64 n = db.count(searchOf(year) + query);
    QVERIFY2(n > 0, qPrintable(QStringLiteral("%1 rows").arg(n)));
}

void TestDemoPractice::registryFile()
{
    // Both %1 markers take the absolute demo path.
    const QString expected = QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
                                            "\"Current Practice\"=\"%1/practice\"\n"
                                            "\"Root Data Path\"=\"%1/root\"\n")
                                 .arg(QDir(m_out).absolutePath());
    QCOMPARE(QString::fromUtf8(contentOf(m_out + QStringLiteral("/config/kestrowan/registry.reg"))),
             expected);
    QVERIFY(QFileInfo::exists(m_out + QStringLiteral("/practice/mwddf.add")));
    QVERIFY(QFileInfo::exists(m_out + QStringLiteral("/root/Kestrowan/2016PQRSMeasures.adt")));
}

void TestDemoPractice::registryEscapes()
{
    // Each backslash is doubled and each double quote gets a backslash before it. For example,
    // C:\MediData\Tutor becomes C:\\MediData\\Tutor.
    QCOMPARE(RegistryFile::text(QStringLiteral("C:\\MediData\\Tutor"),
                                QStringLiteral("/srv/\"quoted\"")),
             QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
                            "\"Current Practice\"=\"C:\\\\MediData\\\\Tutor\"\n"
                            "\"Root Data Path\"=\"/srv/\\\"quoted\\\"\"\n"));
}

void TestDemoPractice::filesArePrivate()
{
    const PracticeLayout layout(m_out);
    for (const QString& path :
         {layout.dictionaryPath(), layout.measureTablePath(), layout.registryPath()})
        QCOMPARE(modeOf(path), mode_t(0600));
    // Nothing beside them: no staged or journal files left over.
    QCOMPARE(QDir(layout.practiceDir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("mwddf.add")});
    QCOMPARE(QDir(layout.companionDir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("2016PQRSMeasures.adt")});
}

void TestDemoPractice::refusesToOverwrite_data()
{
    QTest::addColumn<QString>("existing");
    QTest::newRow("practice") << "practice/mwddf.add";
    QTest::newRow("measure table") << "root/Kestrowan/2016PQRSMeasures.adt";
    QTest::newRow("registry file") << "config/kestrowan/registry.reg";
}

// One of the three output files is made beforehand with the text "kept". The tool must then exit
// with code 1, name that file on stderr, leave it unchanged and create neither of the other two.
void TestDemoPractice::refusesToOverwrite()
{
    QFETCH(QString, existing);
    QTemporaryDir dir;
    const QString path = dir.filePath(existing);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("kept");
    f.close();

    QProcess demo;
    demo.start(QStringLiteral(PQRS_DEMO), {dir.path()});
    // The wait is capped at 60 seconds, so a hanging tool fails the test rather than stalling it.
    QVERIFY(demo.waitForFinished(60000));
    QCOMPARE(demo.exitCode(), 1);
    QVERIFY(demo.readAllStandardError().contains(QFile::encodeName(path)));
    QCOMPARE(contentOf(path), QByteArray("kept"));
    // Nothing else was written either.
    const PracticeLayout layout(dir.path());
    for (const QString& other :
         {layout.dictionaryPath(), layout.measureTablePath(), layout.registryPath()}) {
        // The existing file is skipped by comparing absolute paths.
        if (other != QFileInfo(path).absoluteFilePath())
            QVERIFY2(!QFileInfo::exists(other), qPrintable(other));
    }
}

void TestDemoPractice::forceReplaces()
{
    QTemporaryDir dir;
    // The first write into the empty folder succeeds and the second throws, so the folder holds a
    // demo before --force runs.
    QVERIFY_THROWS_EXCEPTION(AppError, DemoPractice::write(dir.path(), QString(), false);
                             DemoPractice::write(dir.path(), QString(), false));
    QProcess demo;
    demo.start(QStringLiteral(PQRS_DEMO), {dir.path(), QStringLiteral("--force")});
    QVERIFY(demo.waitForFinished(60000));
    QCOMPARE(demo.exitCode(), 0);
    const PracticeLayout layout(dir.path());
    QCOMPARE(modeOf(layout.dictionaryPath()), mode_t(0600));
    // The forced dictionary must be byte-equal to the one in the shared demo written by
    // initTestCase.
    QCOMPARE(contentOf(layout.dictionaryPath()),
             contentOf(m_out + QStringLiteral("/practice/mwddf.add")));
}

void TestDemoPractice::badCodeListLeavesNothing()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("codes.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Measure,PQRS Topic,Coding System,Code\n001,Diabetes,I10,E11.9\n001,Diabetes,I10\n");
    f.close();
    const QString out = dir.filePath(QStringLiteral("demo"));
    try {
        DemoPractice::write(out, csv, false);
        QFAIL("a code list with a short row was accepted");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(csv + QStringLiteral(", line 3")), qPrintable(e.message()));
    }
    const PracticeLayout layout(out);
    // A folder that was never created also lists no files, so this passes whether or not the
    // folders exist.
    for (const QString& dir : {layout.practiceDir(), layout.companionDir()})
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(layout.registryPath()));
}

void TestDemoPractice::sameDemoEveryTime()
{
    QTemporaryDir dir;
    // This is a second demo in a new folder, to be compared with the shared one.
    DemoPractice::write(dir.path(), QString(), false);
    const QString dump = QStringLiteral("SELECT * FROM MWTRN ORDER BY \"Entry Number\"");
    // The hash covers each value's storage type, so an integer stored as text in one run would
    // differ.
    QCOMPARE(SqliteProbe(PracticeLayout(dir.path()).dictionaryPath()).hash(dump),
             SqliteProbe(m_out + QStringLiteral("/practice/mwddf.add")).hash(dump));
}

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestDemoPractice)
#include "tst_demopractice.moc"
