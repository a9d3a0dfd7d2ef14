// The candidate search from end to end on small practices.

#include "AdtFormat.h"
#include "AppError.h"
#include "Connection.h"
#include "Fixtures.h"
#include "ListSink.h"
#include "PQRSProcess.h"
#include "PqrsDatasets.h"
#include "PracticeFixture.h"
#include "ResultText.h"
#include "Table.h"
#include "TextListSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sqlite3.h>

using Fixtures::messageOf;

namespace {
// Points the run's two connections at this fixture: the practice dictionary inside the practice
// folder, and the folder that holds the measure table and the results. Elsewhere in this file the
// second folder's path is used as a prefix with file names appended directly, so it carries its
// own trailing separator.
void pointAt(PqrsDatasets& data, const PracticeFixture& practice)
{
    data.connMedisoft->setConnectPath(practice.practiceDir() + "/mwddf.add");
    data.connKestrowan->setConnectPath(practice.kestrowanDir());
}

// The list's lines are tab-separated, but the expected lines here are written with '|' for
// readability. For example, "Diabetes|001|P1" becomes "Diabetes\t001\tP1". Each line is copied
// before the replace because the input is const.
QStringList withTabs(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines)
        out << QString(line).replace('|', '\t');
    return out;
}

// The engine's file layer with a disk that can fill up under the results file: once full, every
// write to it fails as a full disk does, while its journal and every other file write on.
class FillingDisk
{
public:
    // Copies the current default VFS, renames the copy and swaps in its own xOpen. The copy is
    // registered as the new default, so only connections opened after construction use it. A test
    // must build this object before the datasets that open the results file.
    FillingDisk()
    {
        // Kept in a static because the open and write callbacks are static and get no pointer back
        // to this object. Every hook hands off to the real layer through it.
        s_real = sqlite3_vfs_find(nullptr);
        // A whole-struct copy, so every method except xOpen (delete, access, randomness and the
        // rest) stays the real layer's.
        m_vfs = *s_real;
        m_vfs.zName = "filling-disk";
        m_vfs.xOpen = &FillingDisk::open;
        // The second argument 1 makes this VFS the default, so the engine's connections pick it up
        // without naming it.
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FillingDisk()
    {
        // Unregistering restores the previous default. Clearing s_full means a test that ends with
        // the disk full does not leave later tests unable to write.
        sqlite3_vfs_unregister(&m_vfs);
        s_full = false;
    }
    // Static because the write hook reads it. Tests flip it from inside a pump callback while a
    // run is under way.
    static void setFull(bool full) { s_full = full; }

private:
    // Every file is opened by the real layer first. Only a main database file whose name ends in
    // "/PQRSTemp.adt" gets its write wrapped. Journals are opened without SQLITE_OPEN_MAIN_DB and
    // the practice files have other names, so both keep writing normally.
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out)
    {
        const int rc = s_real->xOpen(s_real, name, file, flags, out);
        if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_DB) &&
            QByteArray(name).endsWith("/PQRSTemp.adt") && file->pMethods) {
            // The engine's file object stays as it is; only its write is wrapped.
            s_methods = *file->pMethods;
            // The real write is saved before the table is patched; the hook needs it to pass
            // writes through while the disk has room.
            s_realWrite = file->pMethods->xWrite;
            s_methods.xWrite = &FillingDisk::write;
            file->pMethods = &s_methods;
        }
        return rc;
    }
    // While full, every write to the results file fails with SQLITE_FULL and touches nothing.
    // Otherwise the bytes go to the real write unchanged.
    static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        return s_full ? SQLITE_FULL : s_realWrite(file, data, amount, offset);
    }

    // Registration keeps a pointer to this struct, so it must live as long as the object and is
    // only unregistered in the destructor.
    sqlite3_vfs m_vfs{};
    static inline sqlite3_vfs* s_real = nullptr;
    static inline sqlite3_io_methods s_methods{};
    static inline int (*s_realWrite)(sqlite3_file*, const void*, int, sqlite3_int64) = nullptr;
    static inline bool s_full = false;
};

// The list's first line. Every run shown here starts its list with it, and a run that fails leaves
// the list holding only this line.
const QString header = "Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance Name";

// What the practices of several tests give: P1 confirmed for Diabetes, P2 for high blood
// pressure, as list lines (after the header) and as results rows.
QStringList twoCandidateLines()
{
    // List order is topic, measure, chart, case, claim, carrier. P1's diabetes diagnosis on claim
    // 100 and P2's blood pressure diagnosis on claim 200 give these two lines.
    return withTabs(
        {"Diabetes|001|P1|1|100|Aetna", "Controlling High Blood Pressure|236|P2|2|200|Medicare"});
}
// Results rows run in a different column order from the list: chart, measure, topic, case, claim,
// ICD-10 code, confirming procedure, carrier. For example, P1's list line
// "Diabetes|001|P1|1|100|..." becomes "P1|001|Diabetes|1|100|E11.9|83036|...".
const QStringList twoCandidateResults{
    "P1|001|Diabetes|1|100|E11.9|83036|Aetna",
    "P2|236|Controlling High Blood Pressure|2|200|I10|99213|Medicare"};
} // namespace

// Each slot named X_data supplies rows for the slot X, and QtTest runs X once for each row.
class TestMatching : public QObject
{
    Q_OBJECT

private slots:
    void candidates_data();
    void candidates();
    void runningTwiceGivesTheSameTable();
    void manySameDayRows_data();
    void manySameDayRows();
    void practiceChangedBetweenRuns_data();
    void practiceChangedBetweenRuns();
    void valueThatIsNoInteger_data();
    void valueThatIsNoInteger();
    void commitsDuringTheRun_data();
    void commitsDuringTheRun();
    void missingData_data();
    void missingData();
    void waitForTheOldFileIsBounded();
    void practiceChangedUnderTheRun_data();
    void practiceChangedUnderTheRun();
    void runThatCannotStartKeepsTheLastResults_data();
    void runThatCannotStartKeepsTheLastResults();
    void secondRunAtOnceWaitsThenFails();
    void resultsLockedByAnotherProgram_data();
    void resultsLockedByAnotherProgram();
    void leftoversOfAStoppedRunAreRemoved_data();
    void leftoversOfAStoppedRunAreRemoved();
    void valuesWiderThanTheirFields_data();
    void valuesWiderThanTheirFields();
    void tabsAndLineBreaksInTheList();
    void theGridHearsOfEveryRow();
    void claimsFoundByTheirKey_data();
    void claimsFoundByTheirKey();
    void listedUtf8Texts_data();
    void listedUtf8Texts();
    void datesInOtherForms_data();
    void datesInOtherForms();
    void dateErrorComesFirst();
    void fieldNamesInAnyLetterCase();
    void timesOfDayWalkedByDate();
    void timesOfDayAtTheYearsEdges_data();
    void timesOfDayAtTheYearsEdges();
    void textThatIsNotUtf8_data();
    void textThatIsNotUtf8();
    void genuineTextAsThePracticeEngineReadsIt_data();
    void genuineTextAsThePracticeEngineReadsIt();
};

// Each transaction string reads date;chart;case;claim;type;procedure;comma-separated diagnoses.
// Claims 100 and 200 each name a carrier and claim 300 names none. "lines" are the expected list
// lines after the header, and "rows" are the expected results rows, both '|'-separated.
void TestMatching::candidates_data()
{
    QTest::addColumn<QStringList>("transactions");
    QTest::addColumn<int>("year");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");

    // Procedure 99999 belongs to no measure, and neither diagnosis maps to one, so nothing is
    // listed or recorded.
    QTest::newRow("no matches") << QStringList{"2016-03-01;P1;1;100;A;99999;V70.0,999.9"} << 2016
                                << QStringList{} << QStringList{};
    // Both diagnosed transactions are listed, but only one results row exists for P1 and measure
    // 001. It is the earlier one, case 1 on claim 100.
    QTest::newRow("same diagnosis on two dates, both confirmed")
        << QStringList{"2016-02-01;P1;1;100;A;83036;250.00", "2016-05-01;P1;2;200;A;83036;250.00"}
        << 2016 << QStringList{"Diabetes|001|P1|1|100|Aetna", "Diabetes|001|P1|2|200|Medicare"}
        << QStringList{"P1|001|Diabetes|1|100|E11.9|83036|Aetna"};
    // Diagnosis 250.02 lists under two measures. The same-day 83036 confirms 001 and 92014
    // confirms 117, so both are recorded with ICD-10 code E11.65. The second transaction has no
    // diagnosis and is never listed.
    QTest::newRow("a diagnosis of two measures")
        << QStringList{"2016-02-01;P2;3;100;A;83036;250.02", "2016-02-01;P2;3;100;A;92014;"} << 2016
        << QStringList{"Diabetes|001|P2|3|100|Aetna", "Diabetes: Eye Exam|117|P2|3|100|Aetna"}
        << QStringList{"P2|001|Diabetes|3|100|E11.65|83036|Aetna",
                       "P2|117|Diabetes: Eye Exam|3|100|E11.65|92014|Aetna"};
    // The 83036 falls a day after the diagnosis, so the diagnosis is listed but nothing is
    // recorded.
    QTest::newRow("no same-day procedure")
        << QStringList{"2016-02-01;P3;4;200;A;99999;250.00", "2016-02-02;P3;4;200;A;83036;"} << 2016
        << QStringList{"Diabetes|001|P3|4|200|Medicare"} << QStringList{};
    // The first diagnosis has only 99999 that day. The second is confirmed by its own 99213, so
    // the row comes from case 6 on claim 200.
    QTest::newRow("a later date confirms")
        << QStringList{"2016-02-01;P4;5;100;A;99999;401.9", "2016-06-01;P4;6;200;A;99213;401.9"}
        << 2016
        << QStringList{"Controlling High Blood Pressure|236|P4|5|100|Aetna",
                       "Controlling High Blood Pressure|236|P4|6|200|Medicare"}
        << QStringList{"P4|236|Controlling High Blood Pressure|6|200|I10|99213|Medicare"};
    // One patient with one transaction on each side of each year boundary.
    const QStringList yearEdges{
        "2015-12-31;P5;1;100;A;83036;250.00", "2016-01-01;P5;2;100;A;99213;401.9",
        "2016-12-31;P5;3;100;A;83036;250.00", "2017-01-01;P5;4;100;A;99213;401.9"};
    // Only the 2016-01-01 and 2016-12-31 transactions fall in the year, and the list gives them in
    // date order: case 2, then case 3.
    QTest::newRow("2016 is inclusive at both ends")
        << yearEdges << 2016
        << QStringList{"Controlling High Blood Pressure|236|P5|2|100|Aetna",
                       "Diabetes|001|P5|3|100|Aetna"}
        << QStringList{"P5|001|Diabetes|3|100|E11.9|83036|Aetna",
                       "P5|236|Controlling High Blood Pressure|2|100|I10|99213|Aetna"};
    // For 2015 only the 2015-12-31 diabetes transaction is inside the year, and its own 83036
    // confirms it.
    QTest::newRow("2015") << yearEdges << 2015 << QStringList{"Diabetes|001|P5|1|100|Aetna"}
                          << QStringList{"P5|001|Diabetes|1|100|E11.9|83036|Aetna"};
    // Type B ignores the first diagnosis column. The first transaction's 250.00 sits there and is
    // not listed. The second has "-" first and 401.9 second, so 401.9 is listed and its own 99213
    // confirms it.
    QTest::newRow("type B skips its first diagnosis column")
        << QStringList{"2016-03-01;P6;1;100;B;83036;250.00", "2016-03-02;P6;2;100;B;99213;-,401.9"}
        << 2016 << QStringList{"Controlling High Blood Pressure|236|P6|2|100|Aetna"}
        << QStringList{"P6|236|Controlling High Blood Pressure|2|100|I10|99213|Aetna"};
    QTest::newRow("payments do not confirm")
        << QStringList{"2016-03-01;P7;1;100;A;99999;250.00", "2016-03-01;P7;1;100;I;83036;"} << 2016
        << QStringList{"Diabetes|001|P7|1|100|Aetna"} << QStringList{};
    // V70.0 and 999.9 produce no list line. Claim 300 has no carrier, so the last column is empty
    // in both the line and the row.
    QTest::newRow("no carrier; diagnoses without an ICD-10 code")
        << QStringList{"2016-03-01;P8;1;300;A;83036;250.00,V70.0,999.9"} << 2016
        << QStringList{"Diabetes|001|P8|1|300|"}
        << QStringList{"P8|001|Diabetes|1|300|E11.9|83036|"};
    // P10's 83036 on the same day does not count for P9, because the same-day lookup is per chart.
    QTest::newRow("another patient's procedure does not confirm")
        << QStringList{"2016-03-01;P9;1;100;A;99999;250.00", "2016-03-01;P10;2;100;A;83036;"}
        << 2016 << QStringList{"Diabetes|001|P9|1|100|Aetna"} << QStringList{};
    // Both 3044F and 83036 are same-day procedures of measure 001. The one found first in the
    // file, 3044F, is written to the results.
    QTest::newRow("the first confirming same-day procedure is recorded")
        << QStringList{"2016-04-01;P11;1;100;A;99999;250.00", "2016-04-01;P11;1;100;A;3044F;",
                       "2016-04-01;P11;1;100;A;83036;"}
        << 2016 << QStringList{"Diabetes|001|P11|1|100|Aetna"}
        << QStringList{"P11|001|Diabetes|1|100|E11.9|3044F|Aetna"};
}

namespace {
// What one run of the candidate search on a fixture practice gave.
struct CandidateRun
{
    // The list's lines, header included.
    QStringList lines;
    QStringList rows;
    QStringList table;
    // Filled only if the dictionary opens. Empty bytes make both layout checks in candidates fail.
    QByteArray dictionaryStart; // the practice dictionary's first bytes
    PqrsRunStats stats;
    // Counts calls to the pump callback over the whole run.
    int pumped = 0;
    bool gridActive = false;
    // Stays -1 unless read from the results table after the run.
    int gridRows = -1;
};

// Builds a fixture in the given layout and runs the search for one year. Everything is copied out
// before returning, because the fixture and its folders go away when this function ends.
CandidateRun runCandidates(const QStringList& transactions, int year, PracticeFormat format)
{
    PracticeFixture practice(transactions, format);
    CandidateRun run;
    QFile dictionary(practice.practiceDir() + "/mwddf.add");
    // Sixteen bytes cover the SQLite header string, including its terminating NUL, which is enough
    // to tell the two layouts apart.
    if (dictionary.open(QIODevice::ReadOnly))
        run.dictionaryStart = dictionary.read(16);
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PqrsRunOptions options;
    options.year = year;
    // The pump only counts calls here, so the run's behaviour is unchanged.
    options.pumpEvents = [&] { ++run.pumped; };
    run.stats = PQRSProcess(data, options, list);
    run.lines = list.lines;
    // Read after PQRSProcess returns, to show the results table is left open for the grid rather
    // than closed at the end of the run.
    run.gridActive = data.tblPQRSTemp->isActive();
    run.gridRows = data.tblPQRSTemp->recordCount();
    run.rows = practice.results();
    run.table = practice.resultsTable();
    return run;
}
} // namespace

void TestMatching::candidates()
{
    QFETCH(QStringList, transactions);
    QFETCH(int, year);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);

    // The same transactions are run once in each layout.
    const CandidateRun standIn = runCandidates(transactions, year, PracticeFormat::Sqlite);
    const CandidateRun genuine = runCandidates(transactions, year, PracticeFormat::Adt);
    QVERIFY(standIn.dictionaryStart.startsWith("SQLite format 3"));
    // Requiring all 16 bytes keeps a short or unreadable genuine dictionary from passing as "not
    // SQLite".
    QVERIFY(genuine.dictionaryStart.size() == 16 &&
            !genuine.dictionaryStart.startsWith("SQLite format 3"));

    // The same practice in the genuine layout and in the stand-in gives the same text list and
    // the same results file, to every column and its type.
    QCOMPARE(genuine.lines, standIn.lines);
    // The results table's dump is compared, not just its rows, so column types must agree between
    // layouts too.
    QCOMPARE(genuine.table, standIn.table);
    QCOMPARE(genuine.stats.transactionRows, standIn.stats.transactionRows);
    QCOMPARE(genuine.stats.cutValues, standIn.stats.cutValues);

    // Both runs must also meet the row's expected lines and results.
    for (const CandidateRun* run : {&standIn, &genuine}) {
        QCOMPARE(run->lines, QStringList{header} + withTabs(lines));
        QCOMPARE(run->rows, rows);
        QCOMPARE(run->stats.listLines, qint64(lines.size()));
        QCOMPARE(run->stats.resultRows, qint64(rows.size()));
        // There is at least one pump per transaction row read, so a long walk keeps calling back.
        QVERIFY(run->pumped >= run->stats.transactionRows);
        // The results stay open for the grid.
        QVERIFY(run->gridActive);
        QCOMPARE(run->gridRows, rows.size());
    }
}

// The same datasets and the same ListSink are used twice. An equal list after the second run shows
// each run starts the list afresh; appending would double it.
void TestMatching::runningTwiceGivesTheSameTable()
{
    PracticeFixture practice(
        {"2016-02-01;P1;1;100;A;83036;250.00", "2016-02-01;P2;2;200;A;99213;401.9"});
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    const QStringList first = practice.results();
    const QStringList firstLines = list.lines;
    QCOMPARE(first.size(), 2);

    PQRSProcess(data, {}, list);
    QCOMPARE(practice.results(), first);
    QCOMPARE(list.lines, firstLines);

    // A fresh program finds the last run's table and replaces it too.
    PqrsDatasets again;
    pointAt(again, practice);
    PQRSProcess(again, {}, list);
    QCOMPARE(practice.results(), first);
}

void TestMatching::manySameDayRows_data()
{
    QTest::addColumn<bool>("genuine");
    QTest::newRow("stand-in") << false;
    QTest::newRow("genuine") << true;
}

// Rows 1 to 2999 carry 99999 on claim 100, and row 3000 carries 83036 on claim 200. That makes
// 3000 transaction rows and 3001 list lines with the header. Line index 2 is case 2.
void TestMatching::manySameDayRows()
{
    // One patient's 3,000 diagnosed transactions of one day, only the last with a procedure of
    // the measure: each row asks the day's rows again, and the last one confirms them all.
    QFETCH(bool, genuine);
    QStringList day;
    for (int i = 1; i < 3000; ++i)
        day << QStringLiteral("2016-04-01;P1;%1;100;A;99999;250.00").arg(i);
    day << "2016-04-01;P1;3000;200;A;83036;250.00";
    PracticeFixture practice(day, genuine ? PracticeFormat::Adt : PracticeFormat::Sqlite);
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    const PqrsRunStats stats = PQRSProcess(data, {}, list);
    QCOMPARE(stats.transactionRows, qint64(3000));
    QCOMPARE(list.lines.size(), 3001);
    // The recorded row keeps case 1's claim 100 and its carrier, while taking 83036 from case
    // 3000.
    QCOMPARE(list.lines.at(2), QString("Diabetes\t001\tP1\t2\t100\tAetna"));
    // The first row of the day is recorded, with the procedure found on the last.
    QCOMPARE(practice.results(), QStringList{"P1|001|Diabetes|1|100|E11.9|83036|Aetna"});
}

void TestMatching::practiceChangedBetweenRuns_data()
{
    QTest::addColumn<bool>("genuine");
    QTest::newRow("stand-in") << false;
    QTest::newRow("genuine") << true;
}

// Both fixtures share a layout. The second holds the first's transaction plus P2's, and its files
// are written over the first's.
void TestMatching::practiceChangedBetweenRuns()
{
    // The practice system writes its files in place while the program stays open; the next
    // run reads the practice as it is then, as a program started afresh would.
    QFETCH(bool, genuine);
    const PracticeFormat format = genuine ? PracticeFormat::Adt : PracticeFormat::Sqlite;
    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00"}, format);
    const PracticeFixture later(
        {"2016-02-01;P1;1;100;A;83036;250.00", "2016-03-01;P2;2;200;A;99213;401.9"}, format);
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    QCOMPARE(practice.results(), QStringList{"P1|001|Diabetes|1|100|E11.9|83036|Aetna"});

    // Files are opened ReadWrite without truncation and then resized, so each file keeps its
    // identity and any tail beyond the new length is cut off.
    const QDir laterDir(later.practiceDir());
    for (const QString& name : laterDir.entryList(QDir::Files)) {
        QFile from(laterDir.filePath(name));
        QFile to(practice.practiceDir() + "/" + name);
        QVERIFY(from.open(QIODevice::ReadOnly));
        QVERIFY(to.open(QIODevice::ReadWrite));
        const QByteArray bytes = from.readAll();
        QCOMPARE(to.write(bytes), bytes.size());
        QVERIFY(to.resize(bytes.size()));
    }
    // The practice system's engine marks each change in a stand-in's header, which a copy of
    // another file does not: one write through SQLite does.
    if (!genuine)
        practice.alterPractice("PRAGMA user_version = 7");
    // The same datasets run again and must now list and record P2 as well.
    PQRSProcess(data, {}, list);
    QCOMPARE(list.lines, QStringList{header} + twoCandidateLines());
    QCOMPARE(practice.results(), twoCandidateResults);
}

// The update below sets P2's case number to 'X2'. With 83036, P2 is confirmed, so its case must
// become a results integer. With 99999 it is only listed.
void TestMatching::valueThatIsNoInteger_data()
{
    QTest::addColumn<QString>("procedure"); // of P2's only transaction
    QTest::addColumn<QString>("error");

    // A case number that is not a number stops the run when its row would be recorded, before
    // the last results are dropped.
    QTest::newRow("in a row that is recorded")
        << "83036"
        << "qryMWTRN: The value 'X2' of field Case Number is not an integer";
    // Listed as it is read, and never needed as a number.
    QTest::newRow("in a row that is only listed") << "99999"
                                                  << "";
}

// The first run, with numeric case numbers, gives the results that a failing second run must leave
// as they are.
void TestMatching::valueThatIsNoInteger()
{
    QFETCH(QString, procedure);
    QFETCH(QString, error);
    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00",
                              "2016-02-02;P2;2;100;A;" + procedure + ";250.00",
                              "2016-02-03;P3;3;100;A;83036;250.00"});
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    const QStringList lastResults = practice.results();

    practice.alterPractice("update MWTRN set [Case Number] = 'X2' where [Chart Number] = 'P2'");
    const QString message = messageOf<AppError>([&] { PQRSProcess(data, {}, list); });
    // On failure the list holds only the header. P1's line, walked before P2, is not left in it.
    if (!error.isEmpty()) {
        QCOMPARE(message, error);
        QCOMPARE(list.lines, QStringList{header});
        QCOMPARE(practice.results(), lastResults);
        return;
    }
    QCOMPARE(message, QString("<no error>"));
    // 'X2' passes into the list unchanged. The results hold P1 and P3, because P2 is not
    // confirmed.
    QCOMPARE(list.lines, QStringList{header} + withTabs({"Diabetes|001|P1|1|100|Aetna",
                                                         "Diabetes|001|P2|X2|100|Aetna",
                                                         "Diabetes|001|P3|3|100|Aetna"}));
    QCOMPARE(practice.results(), QStringList({"P1|001|Diabetes|1|100|E11.9|83036|Aetna",
                                              "P3|001|Diabetes|3|100|E11.9|83036|Aetna"}));
}

void TestMatching::commitsDuringTheRun_data()
{
    QTest::addColumn<bool>("diskFills");
    QTest::newRow("the disk has room") << false;
    QTest::newRow("the disk fills after the first row") << true;
}

// Three diagnoses, each confirmed by its own 83036, give one results row per chart.
void TestMatching::commitsDuringTheRun()
{
    // The run commits its rows in groups as it goes; a commit that fails is the run's error,
    // and the rows it could not write are not left for anyone to believe written.
    QFETCH(bool, diskFills);
    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00",
                              "2016-02-02;P2;2;100;A;83036;250.00",
                              "2016-02-03;P3;3;100;A;83036;250.00"});
    const QStringList allRows{"P1|001|Diabetes|1|100|E11.9|83036|Aetna",
                              "P2|001|Diabetes|2|100|E11.9|83036|Aetna",
                              "P3|001|Diabetes|3|100|E11.9|83036|Aetna"};
    // Built before the datasets, so the results file is opened through the hooked layer.
    FillingDisk disk;
    PqrsDatasets data;
    pointAt(data, practice);
    qint64 clock = 0;
    // A fake clock the results table reads instead of real time. The pump advances it below.
    data.tblPQRSTemp->setClock([&clock] { return clock; });
    ListSink list;
    PqrsRunOptions options;
    QStringList seenMidRun;
    options.pumpEvents = [&] {
        // Each transaction row is posted a second after the last: a new group each time. Every
        // row of this practice adds one line.
        clock += 1000;
        // The list includes the header, so with one line past the header the run has walked one
        // row.
        const qsizetype rowsWalked = list.lines.size() - 1;
        // The disk fills once P1's line is listed, so the writes that follow fail.
        if (rowsWalked == 1 && diskFills)
            FillingDisk::setFull(true);
        // Read through the file's own path while the run is still going, to see what is already
        // committed.
        if (rowsWalked == 2 && seenMidRun.isEmpty())
            seenMidRun = practice.results();
    };
    const QString error = messageOf<AppError>([&] { PQRSProcess(data, options, list); });
    // Room is restored before the checks below read the results file.
    FillingDisk::setFull(false);

    if (diskFills) {
        QVERIFY2(error.startsWith("tblPQRSTemp: ") && error.contains("full"), qPrintable(error));
        // The run stopped at the post whose commit failed, its line already listed.
        QCOMPARE(list.lines, QStringList{header} + withTabs({"Diabetes|001|P1|1|100|Aetna",
                                                             "Diabetes|001|P2|2|100|Aetna"}));
        // The grid, reading through the run's table once the disk has room again, shows the
        // file as it is: the group that failed is not in it.
        QCOMPARE(data.tblPQRSTemp->recordCount(), 0);
        // The run's table is closed before the file is read directly.
        data.tblPQRSTemp->close();
        QCOMPARE(practice.results(), QStringList{});
    } else {
        QCOMPARE(error, QString("<no error>"));
        // The first row was in the file while the run went on.
        QCOMPARE(seenMidRun, allRows.mid(0, 1));
        QCOMPARE(practice.results(), allRows);
    }
}

void TestMatching::missingData_data()
{
    // A file name, relative to the practice folder for the dictionary and to the measure folder
    // otherwise.
    QTest::addColumn<QString>("what");
    // The prefix the error must start with. Empty matches any message, so the dictionary's error
    // is only checked for naming its file.
    QTest::addColumn<QString>("component");

    QTest::newRow("practice dictionary") << "mwddf.add"
                                         << "";
    QTest::newRow("measure table") << "2016PQRSMeasures.adt"
                                   << "PQRSMeasures: ";
}

void TestMatching::missingData()
{
    QFETCH(QString, what);
    QFETCH(QString, component);

    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00"});
    // The measure folder path already ends in a separator, so the name is appended directly.
    const QString file = what == "mwddf.add" ? practice.practiceDir() + "/mwddf.add"
                                             : practice.kestrowanDir() + what;
    QVERIFY(QFile::remove(file));
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    const QString message = messageOf<AppError>([&] { PQRSProcess(data, {}, list); });
    // The message must name the missing file, and the list must keep only its header.
    QVERIFY2(message.contains(what), qPrintable(message));
    QVERIFY2(message.startsWith(component), qPrintable(message));
    QCOMPARE(list.lines, QStringList{header});
}

void TestMatching::waitForTheOldFileIsBounded()
{
    PracticeFixture practice({});
    // Opened for writing and never removed, so the wait can only end by running out of time.
    QFile stays(practice.path() + "/stays.adt");
    QVERIFY(stays.open(QIODevice::WriteOnly));
    int pumped = 0;
    PqrsRunOptions options;
    // A short limit keeps the failing wait to about 300 ms.
    options.fileWaitMilliseconds = 300;
    options.pumpEvents = [&] { ++pumped; };
    const QString message =
        messageOf<AppError>([&] { waitForFileToDisappear(stays.fileName(), options); });
    QVERIFY2(message.contains(stays.fileName()), qPrintable(message));
    QVERIFY(pumped > 0);

    QFile gone(practice.path() + "/gone.adt");
    QVERIFY(gone.open(QIODevice::WriteOnly));
    gone.close();
    // The first pump removes the file, so the wait returns without error. An AppError here would
    // escape and fail the test.
    options.pumpEvents = [&] { gone.remove(); };
    waitForFileToDisappear(gone.fileName(), options);
    QVERIFY(!gone.exists());
}

void TestMatching::practiceChangedUnderTheRun_data()
{
    QTest::addColumn<bool>("copiedOver");
    QTest::newRow("truncated") << false;
    QTest::newRow("copied over by a smaller practice") << true;
}

// Rows 1 to 8000 give each transaction a chart of its own, which makes the genuine transactions
// file larger than 1 MiB, as checked below.
void TestMatching::practiceChangedUnderTheRun()
{
    QFETCH(bool, copiedOver);
    // A genuine transactions' file of several blocks of records, changed after the run has read
    // its first block: the run must not go on with half of one file and half of another.
    QStringList many;
    for (int i = 1; i <= 8000; ++i)
        many << QStringLiteral("2016-02-01;P%1;%1;100;A;83036;250.00").arg(i);
    PracticeFixture practice(many, PracticeFormat::Adt);
    PracticeFixture smaller({"2016-02-01;P1;1;100;A;83036;250.00"}, PracticeFormat::Adt);
    const QString transactions = practice.practiceDir() + "/MWTRN.ADT";
    QVERIFY(QFileInfo(transactions).size() > 1024 * 1024);
    QByteArray replacement;
    // When copiedOver is false, replacement stays empty, so the pump's write leaves the file
    // truncated to zero bytes.
    if (copiedOver) {
        QFile small(smaller.practiceDir() + "/MWTRN.ADT");
        QVERIFY(small.open(QIODevice::ReadOnly));
        replacement = small.readAll();
    }
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PqrsRunOptions options;
    bool changed = false;
    // The first pump comes after the run has started reading. The changed flag makes the file
    // change happen exactly once.
    options.pumpEvents = [&] {
        if (changed)
            return;
        changed = true;
        QFile file(transactions);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(replacement);
    };
    // The run must notice the change, name the file, write no list line past the header and create
    // no results file.
    const QString message = messageOf<AppError>([&] { PQRSProcess(data, options, list); });
    QVERIFY(changed);
    QVERIFY2(message.contains(transactions), qPrintable(message));
    QVERIFY2(message.contains("cut short or replaced while being read"), qPrintable(message));
    QCOMPARE(list.lines, QStringList{header});
    QVERIFY(!QFile::exists(practice.resultsFile()));
}

void TestMatching::runThatCannotStartKeepsTheLastResults_data()
{
    // Chooses the practice layout for both the first, good run and the broken second one.
    QTest::addColumn<bool>("genuine");       // the practice in the genuine layout
    QTest::addColumn<QString>("file");       // under the temporary folder
    QTest::addColumn<QByteArray>("content"); // "<none>": removed; "<folder>": made a folder;
                                             // "<cut>": cut to its first half
    QTest::addColumn<QString>("message");

    // Rows whose file starts with "practice/" break the practice side, and "root/" rows break the
    // measure table. Messages are matched as substrings of the error.
    QTest::newRow("dictionary missing") << false << "practice/mwddf.add" << QByteArray("<none>")
                                        << "The data dictionary does not exist";
    QTest::newRow("dictionary is a folder")
        << false << "practice/mwddf.add" << QByteArray("<folder>")
        << "The data dictionary is a folder";
    QTest::newRow("dictionary is not a table file")
        << false << "practice/mwddf.add" << QByteArray(4096, 'x')
        << "The file is not a data dictionary";
    QTest::newRow("measure table missing")
        << false << "root/Kestrowan/2016PQRSMeasures.adt" << QByteArray("<none>")
        << "PQRSMeasures: The table file does not exist";
    QTest::newRow("measure table is not a table file")
        << false << "root/Kestrowan/2016PQRSMeasures.adt" << QByteArray("not a table")
        << "PQRSMeasures: The file is not a table file";
    // A genuine dictionary is only as good as the table files it names.
    QTest::newRow("genuine: the transactions' table file missing")
        << true << "practice/MWTRN.ADT" << QByteArray("<none>")
        << "practice/MWTRN.ADT, which is missing";
    QTest::newRow("genuine: the carriers' table file is a folder")
        << true << "practice/MWINS.ADT" << QByteArray("<folder>")
        << "practice/MWINS.ADT is not a table file but a folder";
    QTest::newRow("genuine: the diagnoses' table file cut short")
        << true << "practice/MWDIA.ADT" << QByteArray("<cut>")
        << "practice/MWDIA.ADT: the file is shorter than its header says";
    QTest::newRow("genuine: the claims' table file is not a table file")
        << true << "practice/MWCLA.ADT" << QByteArray(4096, 'x')
        << "practice/MWCLA.ADT: not an Advantage table file";
    QTest::newRow("genuine: measure table cut short")
        << true << "root/Kestrowan/2016PQRSMeasures.adt" << QByteArray("<cut>")
        << "2016PQRSMeasures.adt: the file is shorter than its header says";
}

// The first run sits in its own scope, so its datasets are gone before the file is replaced.
void TestMatching::runThatCannotStartKeepsTheLastResults()
{
    QFETCH(bool, genuine);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00"},
                             genuine ? PracticeFormat::Adt : PracticeFormat::Sqlite);
    {
        PqrsDatasets data;
        pointAt(data, practice);
        ListSink list;
        PQRSProcess(data, {}, list);
    }
    const QStringList lastResults = practice.results();
    QCOMPARE(lastResults.size(), 1);

    // The whole file is read before removal so "<cut>" can write back its first half.
    const QString path = practice.path() + "/" + file;
    QByteArray whole;
    {
        QFile old(path);
        QVERIFY2(old.open(QIODevice::ReadOnly), qPrintable(path));
        whole = old.readAll();
    }
    QVERIFY(QFile::remove(path));
    // After removal the path is either left missing, made a folder, or rewritten with the row's
    // bytes.
    if (content == "<folder>") {
        QVERIFY(QDir().mkpath(path));
    } else if (content != "<none>") {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(content == "<cut>" ? whole.left(whole.size() / 2) : content);
    }
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    const QString error = messageOf<AppError>([&] { PQRSProcess(data, {}, list); });
    QVERIFY2(error.contains(message), qPrintable(error));
    // Errors from the measure table carry the PQRSMeasures prefix whichever way the file is
    // broken.
    if (file.startsWith("root/"))
        QVERIFY2(error.startsWith("PQRSMeasures: "), qPrintable(error));
    // A run that cannot start keeps the previous run's results and writes only the header to the
    // list.
    QCOMPARE(practice.results(), lastResults);
    QCOMPARE(list.lines, QStringList{header});
}

void TestMatching::secondRunAtOnceWaitsThenFails()
{
    const QStringList transactions{"2016-02-01;P1;1;100;A;83036;250.00",
                                   "2016-02-01;P2;2;200;A;99213;401.9"};
    PracticeFixture practice(transactions);
    PqrsDatasets first;
    pointAt(first, practice);
    ListSink firstList;
    PqrsRunOptions options;
    QString secondError;
    int secondPumped = 0;
    // Inside the first run's pump, once the list has its header and at least one line, a second
    // run on the same results starts and runs to completion synchronously.
    options.pumpEvents = [&] {
        // Once the first run writes its results.
        if (!secondError.isEmpty() || firstList.lines.size() < 2)
            return;
        // Another program starts a run on the same results while this one walks.
        PqrsDatasets second;
        pointAt(second, practice);
        ListSink secondList;
        PqrsRunOptions secondOptions;
        // Bounds how long the second run waits for the results before giving up.
        secondOptions.fileWaitMilliseconds = 200;
        secondOptions.pumpEvents = [&] { ++secondPumped; };
        secondError = messageOf<AppError>([&] { PQRSProcess(second, secondOptions, secondList); });
    };
    PQRSProcess(first, options, firstList);

    // The second run must wait while pumping, then fail naming the results file. The first run
    // finishes with both lines and both rows.
    QVERIFY2(secondError.contains("in use by another run"), qPrintable(secondError));
    QVERIFY2(secondError.contains(practice.resultsFile()), qPrintable(secondError));
    QVERIFY(secondPumped > 0);
    QCOMPARE(firstList.lines.size(), 3);
    QCOMPARE(practice.results(), twoCandidateResults);
}

void TestMatching::resultsLockedByAnotherProgram_data()
{
    QTest::addColumn<bool>("releasedWhileWaiting");
    QTest::newRow("the holder keeps its lock") << false;
    QTest::newRow("the holder commits while the run waits") << true;
}

// A previous run leaves P1's results row in place.
void TestMatching::resultsLockedByAnotherProgram()
{
    QFETCH(bool, releasedWhileWaiting);
    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00"});
    {
        PqrsDatasets data;
        pointAt(data, practice);
        ListSink list;
        PQRSProcess(data, {}, list);
    }
    // Another program writes a row to the results and has not committed it yet.
    sqlite3* holder = nullptr;
    // A raw SQLite connection to the results file plays the other program.
    QCOMPARE(sqlite3_open(QFile::encodeName(practice.resultsFile()).constData(), &holder),
             SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it until COMMIT, with the
    // uncommitted HELD row inside.
    QCOMPARE(sqlite3_exec(holder,
                          "BEGIN IMMEDIATE; INSERT INTO PQRSTemp (ChartNumber, Measure) "
                          "VALUES ('HELD', '999')",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // Commits and closes the holder, then clears the pointer. Each branch below calls it exactly
    // once.
    auto commitHolder = [&] {
        const int rc = sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        holder = nullptr;
        return rc;
    };

    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PqrsRunOptions options;
    options.fileWaitMilliseconds = 300;
    int pumped = 0;
    options.pumpEvents = [&] {
        // In the release case the lock goes away on the run's first pump, during its wait.
        if (++pumped == 1 && releasedWhileWaiting)
            QCOMPARE(commitHolder(), SQLITE_OK);
    };
    const QString error = messageOf<AppError>([&] { PQRSProcess(data, options, list); });

    // Once the lock is released, the run replaces the whole table, so the HELD row does not
    // survive.
    if (releasedWhileWaiting) {
        QCOMPARE(error, QString("<no error>"));
        QCOMPARE(practice.results(), QStringList{"P1|001|Diabetes|1|100|E11.9|83036|Aetna"});
    } else {
        QVERIFY2(error.contains(practice.resultsFile()), qPrintable(error));
        QVERIFY2(error.contains("locked"), qPrintable(error));
        // The run gave up without writing, so after the commit the table holds the previous P1 row
        // plus HELD, with empty columns past its two values.
        QCOMPARE(commitHolder(), SQLITE_OK);
        QCOMPARE(practice.results(),
                 QStringList({"HELD|999||||||", "P1|001|Diabetes|1|100|E11.9|83036|Aetna"}));
    }
}

void TestMatching::leftoversOfAStoppedRunAreRemoved_data()
{
    QTest::addColumn<QString>("name"); // in the companion folder
    QTest::addColumn<bool>("removed");

    // Names are removed only when they are the results file's name, then the staged mark, then
    // sixteen hex digits, optionally followed by "-journal" or "-wal".
    QTest::newRow("staged table") << "PQRSTemp.adt.kestrowan-staged-0123456789abcdef" << true;
    QTest::newRow("its journal") << "PQRSTemp.adt.kestrowan-staged-0123456789abcdef-journal"
                                 << true;
    QTest::newRow("its log") << "PQRSTemp.adt.kestrowan-staged-fedcba9876543210-wal" << true;
    // The user's own copies, whatever their suffix looks like.
    QTest::newRow("a backup") << "PQRSTemp.adt.backup" << false;
    // A suffix of another length, a journal ending after non-hex text, a word after the mark,
    // extra text after the digits, or another table's name all leave the file in place.
    QTest::newRow("a copy of six letters or digits") << "PQRSTemp.adt.2016v1" << false;
    QTest::newRow("a copy with a journal's ending") << "PQRSTemp.adt.aB3dE9-journal" << false;
    QTest::newRow("staged mark, not staged") << "PQRSTemp.adt.kestrowan-staged-notes" << false;
    QTest::newRow("staged mark, more after")
        << "PQRSTemp.adt.kestrowan-staged-0123456789abcdef.txt" << false;
    QTest::newRow("another table's staged file")
        << "Other.adt.kestrowan-staged-0123456789abcdef" << false;
}

// An empty file is made in the measure folder before the run. The run must still give its usual
// results.
void TestMatching::leftoversOfAStoppedRunAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);

    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00"});
    QFile file(practice.kestrowanDir() + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    QCOMPARE(QFile::exists(practice.kestrowanDir() + name), !removed);
    QCOMPARE(practice.results(), QStringList{"P1|001|Diabetes|1|100|E11.9|83036|Aetna"});
}

void TestMatching::valuesWiderThanTheirFields_data()
{
    QTest::addColumn<QString>("practiceSql");
    QTest::addColumn<QString>("measureSql");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("row");

    // The results fields evidently hold 50 characters: each case below overflows by a different
    // amount, and the results keep the first 50.
    const QString a50 = QString(50, 'a');
    const QString b50 = QString(50, 'b');
    // Topic of 50 plus 31 = 81 characters. It is listed whole on both lines and cut to its first
    // 50 in the results.
    QTest::newRow("topic of 81 characters")
        << ""
        << "UPDATE \"2016PQRSMeasures\" SET \"PQRS Topic\" = '" + a50 + QString(31, 'z') + "'"
        << a50 + QString(31, 'z') + "|001|P1|1|100|Aetna"
        << "P1|001|" + a50 + "|1|100|E11.9|83036|Aetna";
    // A chart of 60 characters. Both transactions are listed with it, but the results row keeps
    // only the b's.
    QTest::newRow("chart number of 60 characters, seen twice")
        << "UPDATE MWTRN SET \"Chart Number\" = '" + b50 + "0123456789'"
        << ""
        << "Diabetes|001|" + b50 + "0123456789|1|100|Aetna"
        << b50 + "|001|Diabetes|1|100|E11.9|83036|Aetna";
    // Only carrier AET is changed. The list shows all 51 characters and the results drop the final
    // '!'.
    QTest::newRow("carrier name of 51 characters")
        << "UPDATE MWINS SET Name = '" + a50 + "!' WHERE Code = 'AET'"
        << ""
        << "Diabetes|001|P1|1|100|" + a50 + "!"
        << "P1|001|Diabetes|1|100|E11.9|83036|" + a50;
    // With 49 'a's, the character the row name calls a pair of UTF-16 halves straddles the 50th
    // unit. The cut drops the whole character, leaving 49 'a's in the results.
    QTest::newRow("a pair of UTF-16 halves at the edge")
        << ""
        << QString("UPDATE \"2016PQRSMeasures\" SET \"PQRS Topic\" = '") + QString(49, 'a') +
               QString::fromUtf8("\xF0\x9F\x98\x80") + "'"
        << QString(49, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "|001|P1|1|100|Aetna"
        << "P1|001|" + QString(49, 'a') + "|1|100|E11.9|83036|Aetna";
}

void TestMatching::valuesWiderThanTheirFields()
{
    QFETCH(QString, practiceSql);
    QFETCH(QString, measureSql);
    QFETCH(QString, line);
    QFETCH(QString, row);

    // Two diagnosed transactions for P1 with the same case and claim. Both are listed, only the
    // first is recorded.
    PracticeFixture practice(
        {"2016-02-01;P1;1;100;A;83036;250.00", "2016-03-01;P1;1;100;A;83036;250.00"});
    if (!practiceSql.isEmpty())
        practice.alterPractice(practiceSql);
    if (!measureSql.isEmpty())
        practice.alterMeasures(measureSql);
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    const PqrsRunStats stats = PQRSProcess(data, {}, list);

    QCOMPARE(list.lines, QStringList{header} + withTabs({line, line}));
    QCOMPARE(practice.results(), QStringList{row});
    // One cut is counted even though the overlong value is listed twice, so only the value cut in
    // the recorded row counts.
    QCOMPARE(stats.cutValues, qint64(1));
}

void TestMatching::tabsAndLineBreaksInTheList()
{
    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00"});
    // A tab, then CR LF, inside the carrier name.
    practice.alterPractice("UPDATE MWINS SET Name = 'Aet' || char(9) || 'na' || char(13, 10) || "
                           "'Plus' WHERE Code = 'AET'");
    practice.alterPractice("UPDATE MWTRN SET \"Chart Number\" = 'P' || char(10) || '1'");
    practice.alterMeasures("UPDATE \"2016PQRSMeasures\" SET \"PQRS Topic\" = 'Dia' || char(11, "
                           "12) || 'betes' || char(8232) || '!'");
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);

    // Each break becomes one blank: tab to a single blank, CR LF to two, and VT FF in the topic to
    // two. The U+2028 in the topic becomes one blank.
    QCOMPARE(list.lines, QStringList({header, "Dia  betes !\t001\tP 1\t1\t100\tAet na  Plus"}));
    // The results keep the values as they are.
    QCOMPARE(practice.results(), QStringList{QString("P\n1|001|Dia\v\fbetes") + QChar(0x2028) +
                                             "!|1|100|E11.9|83036|Aet\tna\r\nPlus"});
}

void TestMatching::claimsFoundByTheirKey_data()
{
    // SQL for the practice; the list line of its one transaction, claim 100 of carrier AET.
    QTest::addColumn<QString>("practiceSql");
    QTest::addColumn<QString>("line");
    // Rebuilds MWCLA with only two TEXT columns. Each claim number is stored as text with %1
    // appended, so '' gives "100" and "'  '" gives "100" followed by two blanks.
    const QString textColumn =
        "CREATE TABLE c AS SELECT * FROM MWCLA; DROP TABLE MWCLA; "
        "CREATE TABLE MWCLA (\"Claim Number\" TEXT, \"Insurance Carrier 1\" TEXT); "
        "INSERT INTO MWCLA SELECT \"Claim Number\" || %1, \"Insurance Carrier 1\" FROM c; "
        "DROP TABLE c";
    QTest::newRow("integers") << ""
                              << "Diabetes|001|P1|1|100|Aetna";
    // Both sides are set to the text C7, so the claim is found by equal texts and the line shows
    // C7 as its claim.
    QTest::newRow("texts on both sides")
        << "UPDATE MWTRN SET \"Claim Number\" = 'C7'; "
           "UPDATE MWCLA SET \"Claim Number\" = 'C7' WHERE \"Claim Number\" = 100"
        << "Diabetes|001|P1|1|C7|Aetna";
    QTest::newRow("an integer found in a text column")
        << textColumn.arg("''") << "Diabetes|001|P1|1|100|Aetna";
    // With trailing blanks the text differs from "100", so no claim is found and the carrier
    // column stays empty.
    QTest::newRow("a text column's value with trailing blanks is another value")
        << textColumn.arg("'  '") << "Diabetes|001|P1|1|100|";
}

void TestMatching::claimsFoundByTheirKey()
{
    // A claim is found as the engine finds it from the transaction's value: a number equals a
    // number, or the text of the number in a column of texts.
    QFETCH(QString, practiceSql);
    QFETCH(QString, line);
    PracticeFixture practice({"2016-03-01;P1;1;100;A;99999;250.00"});
    if (!practiceSql.isEmpty())
        practice.alterPractice(practiceSql);
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    QCOMPARE(list.lines, QStringList{header} + withTabs({line}));
}

void TestMatching::theGridHearsOfEveryRow()
{
    // The grid follows a run through the results table's posts: each row as it is written,
    // readable through the table at once.
    PracticeFixture practice(
        {"2016-02-01;P1;1;100;A;83036;250.00", "2016-02-02;P2;2;100;A;83036;250.00"});
    PqrsDatasets data;
    pointAt(data, practice);
    Table& table = *data.tblPQRSTemp;
    QStringList heard;
    // Each post moves the table to the posted row and reads its chart. The bools print as 1:
    // appended, and the move found the row.
    connect(&table, &Table::rowPosted, this, [&](qint64 rowId, bool appended) {
        heard << QString("%1 %2 %3")
                     .arg(appended)
                     .arg(table.gotoRowId(rowId))
                     .arg(table.fieldValue("ChartNumber").toString());
    });
    ListSink list;
    PQRSProcess(data, {}, list);
    // One post per results row, each an append and each found as soon as it is announced.
    QCOMPARE(heard, QStringList({"1 1 P1", "1 1 P2"}));
}

void TestMatching::listedUtf8Texts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("listed");
    // The expected text after blanking, the same for listValue on text and appendListValue on
    // UTF-8 bytes.
    QTest::newRow("plain") << "Aetna"
                           << "Aetna";
    // Tab, CR, LF, VT and FF each become one blank, so CR LF gives two.
    QTest::newRow("tab and line ends") << "a\tb\r\nc\vd\fe"
                                       << "a b  c d e";
    QTest::newRow("next line, line and paragraph separators")
        << QString("a") + QChar(0x85) + "b" + QChar(0x2028) + "c" + QChar(0x2029) << "a b c ";
    // Characters whose UTF-8 begins as a break's does stay.
    QTest::newRow("letters and signs sharing a break's lead byte")
        << QString("caf") + QChar(0xE9) + QChar(0xA0) + QChar(0x20AC) + QChar(0x2027) +
               QChar(0x202A)
        << QString("caf") + QChar(0xE9) + QChar(0xA0) + QChar(0x20AC) + QChar(0x2027) +
               QChar(0x202A);
    QTest::newRow("a break at the end") << QString("x") + QChar(0x2029) << "x ";
}

void TestMatching::listedUtf8Texts()
{
    // The list's lines are put together as UTF-8: each value blanks the same breaks as the
    // text form does, and the text before it in the line stays as it is.
    QFETCH(QString, value);
    QFETCH(QString, listed);
    QCOMPARE(listValue(value), listed);
    // The prefix holds a tab and a line break of its own. They must survive, which shows only the
    // appended value is blanked.
    std::string line = "\t\n";
    const QByteArray utf8 = value.toUtf8();
    appendListValue(line, std::string_view(utf8.constData(), size_t(utf8.size())));
    QCOMPARE(QString::fromStdString(line), "\t\n" + listed);
}

void TestMatching::datesInOtherForms_data()
{
    // Stored as SQL, so a string literal is quoted and a number is not.
    QTest::addColumn<QString>("stored"); // SQL for the "Date From" of both transaction rows
    QTest::addColumn<QString>("error");  // empty: the run finds the rows as with plain dates

    // These forms are refused while MWTRN is read, so their errors carry the plain MWTRN prefix.
    QTest::newRow("year first with slashes") << "'2016/02/01'"
                                             << "MWTRN: The value '2016/02/01' of field Date From "
                                                "is not a date";
    QTest::newRow("month first") << "'02/01/2016'"
                                 << "MWTRN: The value '02/01/2016' of field Date From is not a "
                                    "date";
    QTest::newRow("Julian day number") << "2457419.5"
                                       << "MWTRN: The value '2457419.5' of field Date From is "
                                          "not a date";
    QTest::newRow("a month of two tens") << "'2016-20-01'"
                                         << "MWTRN: The value '2016-20-01' of field Date From "
                                            "is not a date";
    QTest::newRow("a lower-case t before the time")
        << "'2016-02-01t10:00'"
        << "MWTRN: The value '2016-02-01t10:00' of field Date From is not a date";
    // Of the form but not in the calendar: refused by the read of the year's rows.
    QTest::newRow("the thirtieth of February")
        << "'2016-02-30'"
        << "qryMWTRN: The value '2016-02-30' of field Date From is not a date";
    // A time after the date, a 'T' before the time, or trailing blanks all leave the date usable.
    QTest::newRow("with a time of day") << "'2016-02-01 10:00:00'"
                                        << "";
    QTest::newRow("with a time of day, ISO 'T'") << "'2016-02-01T10:00:00'"
                                                 << "";
    QTest::newRow("trailing blanks") << "'2016-02-01   '"
                                     << "";
}

// P1's first row is diagnosed and its second, same-day row confirms it.
void TestMatching::datesInOtherForms()
{
    QFETCH(QString, stored);
    QFETCH(QString, error);

    // The first row is diagnosed, the second (its same-day procedure) confirms it.
    PracticeFixture practice({"2016-02-01;P1;1;100;A;99999;250.00", "2016-02-01;P1;1;100;A;83036;",
                              "2016-12-31;P2;2;200;A;99213;401.9"});
    practice.alterPractice("UPDATE MWTRN SET \"Date From\" = " + stored +
                           " WHERE \"Chart Number\" = 'P1'");
    // P2 always has a time of day on the year's last day, and it must stay in 2016 in every case.
    practice.alterPractice("UPDATE MWTRN SET \"Date From\" = '2016-12-31 23:59' WHERE \"Chart "
                           "Number\" = 'P2'");
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    const QString message = messageOf<AppError>([&] { PQRSProcess(data, {}, list); });
    if (!error.isEmpty()) {
        QCOMPARE(message, error);
        return;
    }
    QCOMPARE(message, QString("<no error>"));
    QCOMPARE(list.lines, QStringList{header} + twoCandidateLines());
    QCOMPARE(practice.results(), twoCandidateResults);
}

void TestMatching::dateErrorComesFirst()
{
    // The dates are checked while the rest is read: a practice broken in both ways reports the
    // date first.
    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00"});
    // The date is given in a form that is refused, and the carrier name is set to bytes that are
    // not UTF-8.
    practice.alterPractice("UPDATE MWTRN SET \"Date From\" = '02/01/2016'");
    practice.alterPractice("UPDATE MWINS SET Name = CAST(X'4165C0AF' AS TEXT)");
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    QCOMPARE(messageOf<AppError>([&] { PQRSProcess(data, {}, list); }),
             QString("MWTRN: The value '02/01/2016' of field Date From is not a date"));
    // Once the date is fixed, the carrier's text error surfaces. It was there all along but was
    // reported second.
    practice.alterPractice("UPDATE MWTRN SET \"Date From\" = '2016-02-01'");
    QCOMPARE(messageOf<AppError>([&] { PQRSProcess(data, {}, list); }),
             QString("tblMWINS: The text of field Name of table MWINS is not valid UTF-8"));
}

void TestMatching::fieldNamesInAnyLetterCase()
{
    // The stand-in's tables are read by their fields' names without regard to letter case.
    PracticeFixture practice({"2016-02-01;P1;1;100;A;99999;250.00", "2016-02-01;P1;1;100;A;83036;",
                              "2016-12-31;P2;2;200;A;99213;401.9"});
    // Three columns across two tables are renamed to other letter cases. The run must give exactly
    // what it gives with the usual names.
    practice.alterPractice("ALTER TABLE MWTRN RENAME COLUMN \"Date From\" TO \"DATE FROM\"");
    practice.alterPractice("ALTER TABLE MWTRN RENAME COLUMN \"Chart Number\" TO \"chart number\"");
    practice.alterPractice("ALTER TABLE MWDIA RENAME COLUMN \"Code 3\" TO \"CODE 3\"");
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    QCOMPARE(messageOf<AppError>([&] { PQRSProcess(data, {}, list); }), QString("<no error>"));
    QCOMPARE(list.lines, QStringList{header} + twoCandidateLines());
    QCOMPARE(practice.results(), twoCandidateResults);
}

void TestMatching::timesOfDayWalkedByDate()
{
    // The file holds the later day first, and every date has a time of day: the walk still goes
    // by date.
    PracticeFixture practice({"2016-12-31;P2;2;200;A;99213;401.9",
                              "2016-02-01;P1;1;100;A;99999;250.00",
                              "2016-02-01;P1;1;100;A;83036;"});
    // Every date gains " 08:30". The 2016-12-31 row comes first in the file, yet P1's pair is
    // still listed first.
    practice.alterPractice("UPDATE MWTRN SET \"Date From\" = \"Date From\" || ' 08:30'");
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    QCOMPARE(list.lines, QStringList{header} + twoCandidateLines());
    QCOMPARE(practice.results(), twoCandidateResults);
}

void TestMatching::timesOfDayAtTheYearsEdges_data()
{
    // Appended to every date: a space-separated time, a 'T' time, or plain blanks.
    QTest::addColumn<QString>("time"); // after every transaction's date
    QTest::newRow("midnight") << " 00:00";
    QTest::newRow("the last second, ISO 'T'") << "T23:59:59";
    QTest::newRow("blanks") << "   ";
}

void TestMatching::timesOfDayAtTheYearsEdges()
{
    // A time of day keeps the day before and the day after the year out of it, and its first
    // and last days in.
    QFETCH(QString, time);
    PracticeFixture practice(
        {"2015-12-31;P5;1;100;A;83036;250.00", "2016-01-01;P5;2;100;A;99213;401.9",
         "2016-12-31;P5;3;100;A;83036;250.00", "2017-01-01;P5;4;100;A;99213;401.9"});
    // The time changes nothing: the same two transactions are in the year as with plain dates in
    // candidates.
    practice.alterPractice("UPDATE MWTRN SET \"Date From\" = \"Date From\" || '" + time + "'");
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    QCOMPARE(list.lines,
             QStringList{header} + withTabs({"Controlling High Blood Pressure|236|P5|2|100|Aetna",
                                             "Diabetes|001|P5|3|100|Aetna"}));
    QCOMPARE(practice.results(),
             QStringList({"P5|001|Diabetes|3|100|E11.9|83036|Aetna",
                          "P5|236|Controlling High Blood Pressure|2|100|I10|99213|Aetna"}));
}

void TestMatching::textThatIsNotUtf8_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error");

    // Each broken text fails with the prefix of the read that meets it first, naming the field and
    // table.
    QTest::newRow("chart number") << "UPDATE MWTRN SET \"Chart Number\" = CAST(X'50FF31' AS TEXT)"
                                  << "qryMWTRN: The text of field Chart Number of table MWTRN is "
                                     "not valid UTF-8";
    QTest::newRow("carrier name") << "UPDATE MWINS SET Name = CAST(X'4165C0AF' AS TEXT)"
                                  << "tblMWINS: The text of field Name of table MWINS is not "
                                     "valid UTF-8";
    // Only the 83036 row is changed. Its bad text is met by qryDateOfService, not by the main read
    // of MWTRN.
    QTest::newRow("procedure code, cut in a character")
        << "UPDATE MWTRN SET \"Procedure Code\" = CAST(X'383330C3' AS TEXT) WHERE "
           "\"Procedure Code\" = '83036'"
        << "qryDateOfService: The text of field Procedure Code of table MWTRN is not valid UTF-8";
}

void TestMatching::textThatIsNotUtf8()
{
    QFETCH(QString, sql);
    QFETCH(QString, error);
    PracticeFixture practice({"2016-02-01;P1;1;100;A;83036;250.00"});
    practice.alterPractice(sql);
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    QCOMPARE(messageOf<AppError>([&] { PQRSProcess(data, {}, list); }), error);
}

void TestMatching::genuineTextAsThePracticeEngineReadsIt_data()
{
    QTest::addColumn<QStringList>("transactions");
    QTest::addColumn<bool>("chartWithoutCase"); // MWTRN's Chart Number a CICharacter field
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");

    // The client hands a Character field's text over up to its first NUL byte.
    QTest::newRow("a NUL inside a chart number")
        << QStringList{QStringLiteral("2016-02-01;P1\u0000X;1;100;A;83036;250.00")} << false
        << QStringList{"Diabetes|001|P1|1|100|Aetna"}
        << QStringList{"P1|001|Diabetes|1|100|E11.9|83036|Aetna"};
    // Each confirms the other's measure through the same-day lookup, which ignores case; the
    // results table compares with case, so each keeps a row of its own.
    QTest::newRow("chart numbers differing in case only")
        << QStringList{"2016-02-01;p1;1;100;A;99999;250.00", "2016-02-01;P1;2;100;A;83036;250.00"}
        << true << QStringList{"Diabetes|001|p1|1|100|Aetna", "Diabetes|001|P1|2|100|Aetna"}
        << QStringList{"P1|001|Diabetes|2|100|E11.9|83036|Aetna",
                       "p1|001|Diabetes|1|100|E11.9|83036|Aetna"};
}

void TestMatching::genuineTextAsThePracticeEngineReadsIt()
{
    QFETCH(QStringList, transactions);
    QFETCH(bool, chartWithoutCase);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);

    PracticeFixture practice(transactions, PracticeFormat::Adt);
    // Changes only the field type. The records are written by the fixture and left alone.
    if (chartWithoutCase) {
        // The second field descriptor of the transactions file is its Chart Number.
        QFile file(practice.practiceDir() + "/MWTRN.ADT");
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The file header plus one descriptor leads to the second descriptor, and Type is the
        // offset of its type field within it.
        const qint64 type = Adt::kHeaderSize + Adt::kDescriptorSize + Adt::Descriptor::Type;
        QVERIFY(file.seek(type));
        const char character[2] = {char(Adt::Character), 0};
        const char withoutCase[2] = {char(Adt::CICharacter), 0};
        // Checks the field really is Character before changing it, so a changed fixture layout
        // fails here and not later.
        QCOMPARE(file.read(2), QByteArray(character, 2));
        QVERIFY(file.seek(type));
        // The two-byte type is written low byte first, with the high byte zero.
        QCOMPARE(file.write(withoutCase, 2), qint64(2));
    }
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    QCOMPARE(list.lines, QStringList{header} + withTabs(lines));
    QCOMPARE(practice.results(), rows);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The .moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestMatching)
#include "tst_matching.moc"
