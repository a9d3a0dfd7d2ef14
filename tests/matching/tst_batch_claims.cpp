// The claims years through the command-line run: what is read of the practice in both formats,
// which visits count, the results table and list of these years, and the run's faults.

#include "BatchRun.h"
#include "PracticeFixture.h"
#include "SqlRows.h"
#include "SqliteUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

namespace {

// P1 is 65 in June 2025, P2 75, P3 turns 18 the day after the visit, P5 is not in MWPAT.
const QStringList kPatients{"P1;Ann;Lee;1960-05-10;Male", "P2;Bea;Ray;1950-01-01;F",
                            "P3;Cy;Fox;2007-06-16;m"};

// ChartNumber|Measure|EligibleVisits|ReportedVisits|PlaceOfService|ProcedureCode|IsMedicare
QStringList claimsResults(const PracticeFixture& practice)
{
    // The results file is opened read-only. Rows are sorted by chart and then by measure, so the
    // comparisons do not depend on insert order.
    SqliteUtil::Database db(practice.resultsFile(), SqliteUtil::Database::Mode::ReadOnly);
    return sqlRows(db.handle(),
                   "select ChartNumber, Measure, EligibleVisits, ReportedVisits, "
                   "PlaceOfService, ProcedureCode, IsMedicare from PQRSTemp order by 1, 2");
}

BatchRun run2025(const PracticeFixture& practice, const QStringList& more = {})
{
    // Each run gets the practice, the root and year 2025. The configuration folder "nowhere" only
    // holds what a test writes there, such as settings.ini in settings().
    return runBatch(QStringList{"--practice", practice.practiceDir(), "--root", practice.rootDir(),
                                "--year", "2025"} +
                        more,
                    practice.path() + "/nowhere");
}

} // namespace

class TestBatchClaims : public QObject
{
    Q_OBJECT

private slots:
    void visits_data();
    void visits();
    void resultsRowAndList();
    void measureTableWrittenOnce();
    void yearWithoutList();
    void missingField_data();
    void missingField();
    void settings_data();
    void settings();
    void demo_data();
    void demo();
};

void TestBatchClaims::visits_data()
{
    QTest::addColumn<QStringList>("transactions");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");

    const QString day = "2025-06-15";
    // "date;chart;case;claim;type;procedure;diagnoses;place;modifiers": claim 200 is Medicare's,
    // 100 Aetna's.
    const auto visit = [&](const QString& chart, const QString& procedure, const QString& dx,
                           const QString& place = "11", const QString& modifiers = "",
                           const QString& claim = "200", const QString& date = QString()) {
        // The defaults are case 7, type "A", place 11, no modifiers, claim 200 and day 2025-06-15.
        // Each argument replaces one field of the
        // "date;chart;case;claim;type;procedure;diagnoses;place;modifiers" line.
        return QStringList{
            date.isEmpty() ? day : date, chart, "7", claim, "A", procedure, dx, place, modifiers}
            .join(';');
    };
    const QStringList none;
    // The fields follow claimsResults: one eligible visit, none reported, place 11, procedure
    // 99213 and a Medicare claim.
    const QStringList p1Eligible{"P1|001|1|0|11|99213|Y"};

    QTest::newRow("eligible") << QStringList{visit("P1", "99213", "250.00")} << none << p1Eligible;
    // A reporting code on the same chart and day turns ReportedVisits from 0 to 1.
    QTest::newRow("reported on the same day")
        << QStringList{visit("P1", "99213", "250.00"), visit("P1", "3044F", "250.00")} << none
        << QStringList{"P1|001|1|1|11|99213|Y"};
    // The same code a day later does not count, so the row stays at 1|0.
    QTest::newRow("reported on another day")
        << QStringList{visit("P1", "99213", "250.00"),
                       visit("P1", "3044F", "250.00", "11", "", "200", "2025-06-16")}
        << none << p1Eligible;
    // Both visits count (EligibleVisits 2). The row shows place 11 from the 09-01 visit, not 22
    // from 03-01, and the reporting code on 09-01 makes ReportedVisits 1.
    QTest::newRow("two visits, the later one shown")
        << QStringList{visit("P1", "99213", "250.00", "22", "", "200", "2025-03-01"),
                       visit("P1", "99213", "250.00", "11", "", "200", "2025-09-01"),
                       visit("P1", "3044F", "250.00", "11", "", "200", "2025-09-01")}
        << none << QStringList{"P1|001|2|1|11|99213|Y"};
    QTest::newRow("telehealth modifier first")
        << QStringList{visit("P1", "99213", "250.00", "11", "GT")} << none << none;
    // The modifiers are slash-separated across the four fields. A telehealth modifier drops the
    // visit whether it comes first or fourth.
    QTest::newRow("telehealth modifier fourth")
        << QStringList{visit("P1", "99213", "250.00", "11", "25/59/76/95")} << none << none;
    // Modifiers without a telehealth one leave the visit eligible.
    QTest::newRow("other modifiers")
        << QStringList{visit("P1", "99213", "250.00", "11", "25/59")} << none << p1Eligible;
    QTest::newRow("excluded place of service")
        << QStringList{visit("P1", "99213", "250.00", "02")} << none << none;
    // One exclusion diagnosis among the visit's comma-separated diagnoses drops the visit, even
    // with 250.00 present.
    QTest::newRow("exclusion diagnosis")
        << QStringList{visit("P1", "99213", "250.00,V66.7")} << none << none;
    // With no ICD-10 code for its diagnosis, the visit matches no measure.
    QTest::newRow("diagnosis without ICD-10 code")
        << QStringList{visit("P1", "99213", "V70.0")} << none << none;
    // P2, born 1950-01-01, is 75 on 2025-06-15, so the upper age bound is inclusive.
    QTest::newRow("age 75 at the upper bound") << QStringList{visit("P2", "99213", "250.00")}
                                               << none << QStringList{"P2|001|1|0|11|99213|Y"};
    // P3, born 2007-06-16, is 17 on the default day, one day short.
    QTest::newRow("age just below 18")
        << QStringList{visit("P3", "99213", "250.00")} << none << none;
    // On 2025-06-16 P3 turns 18, and the birthday itself counts.
    QTest::newRow("eighteenth birthday")
        << QStringList{visit("P3", "99213", "250.00", "11", "", "200", "2025-06-16")} << none
        << QStringList{"P3|001|1|0|11|99213|Y"};
    // 99214 without a diagnosis gives measure 048 only to P2 ("F"), not to P1 ("Male").
    QTest::newRow("women only") << QStringList{visit("P1", "99214", ""), visit("P2", "99214", "")}
                                << none << QStringList{"P2|048|1|0|11|99214|Y"};
    // Claim 100 is not Medicare's, so it is dropped by default.
    QTest::newRow("not Medicare") << QStringList{visit("P1", "99213", "250.00", "11", "", "100")}
                                  << none << none;
    // --all-carriers keeps it and marks IsMedicare N.
    QTest::newRow("not Medicare, all carriers")
        << QStringList{visit("P1", "99213", "250.00", "11", "", "100")}
        << QStringList{"--all-carriers"} << QStringList{"P1|001|1|0|11|99213|N"};
    // Claim 300 has no carrier at all, and --all-carriers still keeps it as N.
    QTest::newRow("no carrier, all carriers")
        << QStringList{visit("P1", "99213", "250.00", "11", "", "300")}
        << QStringList{"--all-carriers"} << QStringList{"P1|001|1|0|11|99213|N"};
    QTest::newRow("other program") << QStringList{visit("P1", "99215", "")} << none << none;
    // 99215 matches only measure 400, which needs --all-programs.
    QTest::newRow("other program, all programs")
        << QStringList{visit("P1", "99215", "")} << QStringList{"--all-programs"}
        << QStringList{"P1|400|1|0|11|99215|Y"};
    // 2024-12-31 falls outside the searched year.
    QTest::newRow("another year") << QStringList{visit("P1", "99213", "250.00", "11", "", "200",
                                                       "2024-12-31")}
                                  << none << none;
    // A chart missing from MWPAT has no age or sex, so it yields no row.
    QTest::newRow("patient not in MWPAT")
        << QStringList{visit("P5", "99213", "250.00")} << none << none;
    // Type "I" instead of "A" (a payment, by the row name) never makes a visit.
    QTest::newRow("payment") << QStringList{"2025-06-15;P1;7;200;I;99213;250.00;11;"} << none
                             << none;
}

void TestBatchClaims::visits()
{
    QFETCH(QStringList, transactions);
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    // Every case runs on a fresh SQLite practice and then a fresh ADT practice, and both must give
    // the same rows.
    for (PracticeFormat format : {PracticeFormat::Sqlite, PracticeFormat::Adt}) {
        PracticeFixture practice(transactions, format, kPatients);
        // The measure table is written beforehand, so the run uses it rather than building one
        // from the code list (see measureTableWrittenOnce).
        practice.writeClaimsMeasures(2025);
        const BatchRun run = run2025(practice, args);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(claimsResults(practice), expected);
    }
}

void TestBatchClaims::resultsRowAndList()
{
    for (PracticeFormat format : {PracticeFormat::Sqlite, PracticeFormat::Adt}) {
        // P1 has a visit with two diagnoses and modifier 25, plus a same-day 3046F. P2 has a 99214
        // without a diagnosis at place 31.
        PracticeFixture practice({"2025-06-15;P1;7;200;A;99213;250.00,401.9;11;25",
                                  "2025-06-15;P1;7;200;A;3046F;;11;",
                                  "2025-06-15;P2;8;200;A;99214;;31;"},
                                 format, kPatients);
        practice.writeClaimsMeasures(2025);
        const QString list = practice.path() + "/list.txt";
        const BatchRun run = run2025(practice, {"--list", list});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        // There are 3 transaction rows but 2 list lines and 2 results rows, because the 3046F row
        // joins P1's visit instead of making its own.
        QVERIFY2(run.err.startsWith("year 2025: 3 transaction rows, 2 list lines, 2 results rows"),
                 qPrintable(run.err));
        // The final stderr line counts patients, eligible visits and reported ones; the one
        // reported visit is P1's.
        QVERIFY2(run.err.endsWith("year 2025: 2 patients with 2 eligible visits, 1 of them "
                                  "reported\n"),
                 qPrintable(run.err));
        // Claims years add four columns to the list. Report With shows 3046F for P1's reported
        // visit and G8635 for P2.
        QCOMPARE(QString::fromUtf8(fileBytes(list)),
                 QString("Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance "
                         "Name\tDate of Service\tEligible Visits\tReported Visits\tReport With\n"
                         "Diabetes: Hemoglobin A1c Poor Control\t001\tP1\t7\t200\tMedicare\t"
                         "2025-06-15\t1\t1\t3046F\n"
                         "Urinary Incontinence\t048\tP2\t8\t200\tMedicare\t2025-06-15\t1\t0\t"
                         "G8635\n"));
        SqliteUtil::Database db(practice.resultsFile(), SqliteUtil::Database::Mode::ReadOnly);
        // The results table's columns must come in exactly this order.
        QCOMPARE(sqlRows(db.handle(),
                         "select group_concat(name, ',') from pragma_table_info('PQRSTemp')"),
                 QStringList{"PQRSTopic,Measure,ChartNumber,FirstName,LastName,CaseNumber,"
                             "ClaimNumber,Diagnosis,ProcedureCode,InsuranceName,IsMedicare,"
                             "PlaceOfService,Gender,DOB,DateOfService,EligibleVisits,"
                             "ReportedVisits,ReportWith"});
        // P1's diagnosis field holds E11.9 for the visit's "250.00,401.9", and P2's is empty
        // because the visit had no diagnosis. "Male" is stored as M.
        QCOMPARE(sqlRows(db.handle(), "select * from PQRSTemp order by ChartNumber"),
                 (QStringList{"Diabetes: Hemoglobin A1c Poor Control|001|P1|Ann|Lee|7|200|E11.9|"
                              "99213|Medicare|Y|11|M|1960-05-10|2025-06-15|1|1|3046F",
                              "Urinary Incontinence|048|P2|Bea|Ray|8|200||99214|Medicare|Y|"
                              "31|F|1950-01-01|2025-06-15|1|0|G8635"}));
    }
}

void TestBatchClaims::measureTableWrittenOnce()
{
    // No writeClaimsMeasures here, so the run has to build the table itself.
    PracticeFixture practice({"2025-06-15;P1;7;200;A;99213;250.00;11;"}, PracticeFormat::Sqlite,
                             kPatients);
    const QString table = practice.kestrowanDir() + "2025ClaimsMeasures.adt";
    QVERIFY(!QFile::exists(table));
    const BatchRun first = run2025(practice);
    QVERIFY2(first.status == 0, qPrintable(first.err));
    // The first stderr line reports the new table and names the code list file it came from.
    QVERIFY2(first.err.startsWith("Wrote the 2025 claims measure table 2025ClaimsMeasures.adt "
                                  "from the program's code list "),
             qPrintable(first.err));
    // section('\n', 0, 0) is the first line, which must end with the code list's file name.
    QVERIFY2(first.err.section('\n', 0, 0).endsWith("/2025-claims-single-source.csv"),
             qPrintable(first.err));
    QVERIFY(QFile::exists(table));
    QVERIFY2(claimsResults(practice).contains("P1|001|1|0|11|99213|Y"),
             qPrintable(claimsResults(practice).join('\n')));
    // The table exists now, so the second run must not write it again.
    const BatchRun second = run2025(practice);
    QVERIFY2(second.status == 0, qPrintable(second.err));
    QVERIFY2(!second.err.contains("Wrote"), qPrintable(second.err));
}

void TestBatchClaims::yearWithoutList()
{
    PracticeFixture practice({"2026-02-01;P1;7;200;A;99213;250.00;11;"}, PracticeFormat::Sqlite,
                             kPatients);
    // This run builds the 2025 table and fills the results table, giving the baseline for the
    // checks below.
    QVERIFY(run2025(practice).status == 0);
    const QStringList before = claimsResults(practice);
    const BatchRun run = runBatch(
        {"--practice", practice.practiceDir(), "--root", practice.rootDir(), "--year", "2026"},
        practice.path() + "/nowhere");
    // 2026 has no code list, so the run fails with status 1. It names the import command, writes
    // no 2026 table and leaves the 2025 results as they were.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith("No claims code list for 2026"), qPrintable(run.err));
    QVERIFY2(run.err.contains("pqrs-import-measures --claims-year 2026"), qPrintable(run.err));
    QVERIFY(!QFile::exists(practice.kestrowanDir() + "2026ClaimsMeasures.adt"));
    QCOMPARE(claimsResults(practice), before);
}

void TestBatchClaims::missingField_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");

    // Each row removes one table or field that only the claims search reads.
    QTest::newRow("patients") << "DROP TABLE MWPAT"
                              << "MWPAT";
    QTest::newRow("sex") << "ALTER TABLE MWPAT DROP COLUMN Sex"
                         << "The table MWPAT has no field Sex";
    QTest::newRow("date of birth") << "ALTER TABLE MWPAT DROP COLUMN \"Date of Birth\""
                                   << "The table MWPAT has no field Date of Birth";
    QTest::newRow("fourth modifier") << "ALTER TABLE MWTRN DROP COLUMN \"Modifier 4\""
                                     << "The table MWTRN has no field Modifier 4";
    QTest::newRow("place of service") << "ALTER TABLE MWTRN DROP COLUMN \"Place of Service\""
                                      << "The table MWTRN has no field Place of Service";
}

void TestBatchClaims::missingField()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    PracticeFixture practice({"2025-06-15;P1;7;200;A;99213;250.00;11;"}, PracticeFormat::Sqlite,
                             kPatients);
    practice.writeClaimsMeasures(2025);
    // A first good run fills the results table, so a failed run can be shown to leave it alone.
    QVERIFY(run2025(practice).status == 0);
    const QStringList before = claimsResults(practice);
    practice.alterPractice(sql);
    const BatchRun run = run2025(practice);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Even when settings.ini does not exist, the message points to the file and section where the
    // field's name can be given.
    QVERIFY2(run.err.contains("nowhere/kestrowan/settings.ini, section [Practice fields]"),
             qPrintable(run.err));
    // What the last run found is kept.
    QCOMPARE(claimsResults(practice), before);
}

void TestBatchClaims::settings_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("claim");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("message");

    // Both renames go in one string. settings() splits it at ';' and runs the statements one by
    // one.
    const QString renamed = "ALTER TABLE MWPAT RENAME COLUMN Sex TO Gender;"
                            "ALTER TABLE MWTRN RENAME COLUMN \"Modifier 2\" TO Mod2";
    const QStringList eligible{"P1|001|1|0|11|99213|Y"};
    const QString patients = "[Practice fields]\nPatients=PATIENTS\n";
    // Naming both renamed fields in settings.ini lets the run find them and succeed.
    QTest::newRow("renamed fields named")
        << "sqlite" << renamed << "[Practice fields]\nSex=Gender\nModifier 2=Mod2\n"
        << "200" << eligible << "";
    // Only Sex is named, so the renamed "Modifier 2" is still looked up under its old name and
    // missing.
    QTest::newRow("renamed field not named")
        << "sqlite" << renamed << "[Practice fields]\nSex=Gender\n"
        << "200" << QStringList() << "The table MWTRN has no field Modifier 2 (";
    // The patient table is named PATIENTS, which SQLite does not have and the ADT dictionary does
    // not list. Each layout gives its own message.
    QTest::newRow("patient table named, not there")
        << "sqlite"
        << "" << patients << "200" << QStringList() << "PATIENTS";
    QTest::newRow("patient table named, not in the dictionary")
        << "adt"
        << "" << patients << "200" << QStringList() << "the dictionary has no table PATIENTS";
    // An empty name is an error, not a fallback to the default name.
    QTest::newRow("empty name") << "sqlite"
                                << ""
                                << "[Practice fields]\nSex=\n"
                                << "200" << QStringList() << "gives no name for \"Sex\"";
    // Claim 100's carrier counts as Medicare once its code is listed. The comma-and-space list
    // also carries a second code.
    QTest::newRow("Medicare carriers by code") << "adt"
                                               << ""
                                               << "[Practice fields]\nMedicare Carriers=AET, XYZ\n"
                                               << "100" << eligible << "";
    // The list replaces the default, so claim 200 no longer counts. The run succeeds with no rows
    // at all.
    QTest::newRow("Medicare's own code not named") << "sqlite"
                                                   << ""
                                                   << "[Practice fields]\nMedicare Carriers=AET\n"
                                                   << "200" << QStringList() << "";
}

void TestBatchClaims::settings()
{
    QFETCH(QString, layout);
    QFETCH(QString, sql);
    QFETCH(QString, ini);
    QFETCH(QString, claim);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);
    PracticeFixture practice({"2025-06-15;P1;7;" + claim + ";A;99213;250.00;11;"},
                             parsePracticeFormat(layout), kPatients);
    practice.writeClaimsMeasures(2025);
    for (const QString& statement : sql.split(';', Qt::SkipEmptyParts))
        practice.alterPractice(statement);
    // This is where run2025's configuration folder "nowhere" expects settings.ini.
    const QString settings = practice.path() + "/nowhere/kestrowan/settings.ini";
    QVERIFY(QDir().mkpath(practice.path() + "/nowhere/kestrowan"));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
    file.close();
    const BatchRun run = run2025(practice);
    // An empty message means the row expects success.
    if (!message.isEmpty()) {
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY2(run.err.contains(settings), qPrintable(run.err));
        return;
    }
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(claimsResults(practice), expected);
}

void TestBatchClaims::demo_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("adt") << "adt";
}

// The demo's claims patients, searched in 2025 with the program's own code list: each shows one
// rule, as the README tells.
void TestBatchClaims::demo()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    QProcess demo;
    // PQRS_DEMO is the demo program's path, given to the build. The program writes a practice and
    // a root under demo in the chosen format.
    demo.start(PQRS_DEMO, {dir.filePath("demo"), "--format", format});
    QVERIFY(demo.waitForFinished(60000));
    QCOMPARE(demo.exitCode(), 0);
    const QString list = dir.filePath("list.txt");
    // A fresh configuration folder is used, so only the arguments choose the practice, root and
    // year.
    const BatchRun run = runBatch({"--practice", dir.filePath("demo/practice"), "--root",
                                   dir.filePath("demo/root"), "--year", "2025", "--list", list},
                                  dir.filePath("config"));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QSet<QString> found;
    // Each line becomes "chart measure reported-visits", taken from tab fields 2, 1 and 8. The
    // header and the empty last line make keys that no check looks for.
    for (const QString& line : QString::fromUtf8(fileBytes(list)).split('\n'))
        found << line.section('\t', 2, 2) + ' ' + line.section('\t', 1, 1) + ' ' +
                     line.section('\t', 8, 8);
    const auto has = [&](const QString& what) { return found.contains(what); };
    // chart, criterion, reported visits
    QVERIFY(has("CLAIM001 001 0"));
    QVERIFY(has("CLAIM001 236 1"));  // reported with G8752 and G8754
    QVERIFY(!has("CLAIN001 001 0")); // 76 on the day
    QVERIFY(has("CLAIN001 236 0"));  // within 18 to 85
    QVERIFY(has("CLAIT001 236 0"));  // modifier GT: fine for 236
    QVERIFY(!has("CLAIT001 317 0")); // not for 317
    QVERIFY(has("CLAIP001 236 0"));  // place of service 10: fine for 236
    QVERIFY(!has("CLAIP001 317 0")); // not for 317
    QVERIFY(has("CLAIX001 317 0"));  // bipolar disorder: fine for 317
    QVERIFY(!has("CLAIX001 134 0")); // excluded from depression screening
    QVERIFY(!has("CLAIQ001 236 0")); // Aetna's claim
    // 2024's and 2026's visits are not 2025's.
    QCOMPARE(std::count_if(found.cbegin(), found.cend(),
                           [](const QString& f) { return f.startsWith("CLAIM001 "); }),
             9);
}

QTEST_GUILESS_MAIN(TestBatchClaims)
#include "tst_batch_claims.moc"
