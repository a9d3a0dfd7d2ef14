/*
 * Runs the practice generator as a separate process and checks its output through SqliteProbe
 * queries on practice/mwddf.add. initTestCase builds one output, "a", in m_dir with 20,000 rows
 * and seed 7. sameSeedSameRows, earlierYears, laterYears, practiceMix and layout all read that
 * output, so it must exist first and none of them may change it. The other tests generate into
 * their own temporary directories. Checks use hashes of dumps ordered by a key column, or counts
 * held against exact values or ranges. arguments checks exit statuses and that a refused run
 * leaves the existing dictionary's bytes unchanged.
 */
#include "SqliteProbe.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Ordered by the key so that two files holding the same rows give the same dump, whatever their
// stored order.
const QString dumpTransactions = QStringLiteral("SELECT * FROM MWTRN ORDER BY \"Entry Number\"");
const QString dumpClaims = QStringLiteral("SELECT * FROM MWCLA ORDER BY \"Claim Number\"");

// Runs the generator; returns its exit status.
int generate(const QString& out, const QStringList& arguments)
{
    QProcess run;
    run.start(QStringLiteral(PQRS_GENPRACTICE), QStringList{out} + arguments);
    // A run still going after 120 seconds counts as -1, a status that no case expects.
    if (!run.waitForFinished(120000))
        return -1;
    return run.exitCode();
}

QString dictionary(const QTemporaryDir& dir, const QString& name)
{
    // Path of the dictionary inside the output called name; for example, "a" gives
    // a/practice/mwddf.add.
    return dir.filePath(name + QStringLiteral("/practice/mwddf.add"));
}

} // namespace

class TestGenPractice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exactRowCount_data();
    void exactRowCount();
    void sameSeedSameRows();
    void earlierYears();
    void laterYears();
    void practiceMix_data();
    void practiceMix();
    void layout();
    void arguments_data();
    void arguments();

private:
    // Output "a", written once by initTestCase and read by later tests.
    QTemporaryDir m_dir;
};

void TestGenPractice::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(generate(m_dir.filePath(QStringLiteral("a")),
                      {QStringLiteral("--rows"), QStringLiteral("20000"), QStringLiteral("--seed"),
                       QStringLiteral("7")}),
             0);
}

void TestGenPractice::exactRowCount_data()
{
    QTest::addColumn<int>("rows");
    // Zero checks the empty case, and 500 is below the 731 days of 2015 and 2016, so some days get
    // no row. By its row name, 4999 ends partway through a visit.
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("fewer than the days of two years") << 500;
    QTest::newRow("a visit cut at the end") << 4999;
}

void TestGenPractice::exactRowCount()
{
    QFETCH(int, rows);
    QTemporaryDir dir;
    QCOMPARE(generate(dir.path(), {QStringLiteral("--rows"), QString::number(rows)}), 0);
    SqliteProbe db(dir.filePath(QStringLiteral("practice/mwddf.add")));
    // The count must be exact, and even a cut visit must leave no transaction whose claim is
    // missing from MWCLA.
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM MWTRN")), qint64(rows));
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM MWTRN WHERE \"Claim Number\" NOT IN "
                                     "(SELECT \"Claim Number\" FROM MWCLA)")),
             0);
}

void TestGenPractice::sameSeedSameRows()
{
    QTemporaryDir dir;
    const QStringList args{QStringLiteral("--rows"), QStringLiteral("20000"),
                           QStringLiteral("--seed"), QStringLiteral("7")};
    QCOMPARE(generate(dir.filePath(QStringLiteral("b")), args), 0);
    QCOMPARE(generate(dir.filePath(QStringLiteral("c")),
                      {QStringLiteral("--rows"), QStringLiteral("20000"), QStringLiteral("--seed"),
                       QStringLiteral("8")}),
             0);
    // a was built in initTestCase with the same arguments as b, so b must match it row for row,
    // while c differs only in the seed.
    const SqliteProbe a(dictionary(m_dir, QStringLiteral("a")));
    const SqliteProbe b(dictionary(dir, QStringLiteral("b")));
    const SqliteProbe c(dictionary(dir, QStringLiteral("c")));
    // Without this check, two empty hashes would compare equal and the checks below would pass on
    // nothing.
    QVERIFY(!a.hash(dumpTransactions).isEmpty());
    QCOMPARE(b.hash(dumpTransactions), a.hash(dumpTransactions));
    QCOMPARE(b.hash(dumpClaims), a.hash(dumpClaims));
    QVERIFY(c.hash(dumpTransactions) != a.hash(dumpTransactions));
}

void TestGenPractice::earlierYears()
{
    // The years before 2015 are written after the others, which stay as they were: a search of
    // 2015 or 2016 finds the same, in a file several times as large.
    QTemporaryDir dir;
    QCOMPARE(
        generate(dir.filePath(QStringLiteral("e")),
                 {QStringLiteral("--rows"), QStringLiteral("20000"), QStringLiteral("--seed"),
                  QStringLiteral("7"), QStringLiteral("--earlier-years"), QStringLiteral("2")}),
        0);
    const SqliteProbe a(dictionary(m_dir, QStringLiteral("a")));
    const SqliteProbe e(dictionary(dir, QStringLiteral("e")));
    // Entries up to 20,000 are the whole of output a, so the earlier years take higher entry
    // numbers and leave the first 20,000 rows and their claims unchanged.
    QCOMPARE(e.hash(QStringLiteral("SELECT * FROM MWTRN WHERE \"Entry Number\" <= 20000 ORDER BY "
                                   "\"Entry Number\"")),
             a.hash(dumpTransactions));
    QCOMPARE(e.hash(QStringLiteral("SELECT * FROM MWCLA WHERE \"Claim Number\" IN (SELECT "
                                   "\"Claim Number\" FROM MWTRN WHERE \"Entry Number\" <= 20000) "
                                   "ORDER BY \"Claim Number\"")),
             a.hash(dumpClaims));
    // As many rows a day as the years searched: 20,000 over 731 days.
    QCOMPARE(
        e.count(QStringLiteral("SELECT count(*) FROM MWTRN WHERE \"Date From\" LIKE '2014-%'")),
        qint64(20000 * 365 / 731));
    // 2013 also has 365 days, giving the same 20000 * 365 / 731 = 9986 in integer division.
    QCOMPARE(
        e.count(QStringLiteral("SELECT count(*) FROM MWTRN WHERE \"Date From\" LIKE '2013-%'")),
        qint64(20000 * 365 / 731));
    // With two earlier years of 9986 rows each, the total is 20000 + 19972 = 39972.
    QCOMPARE(e.count(QStringLiteral("SELECT count(*) FROM MWTRN")), qint64(20000 + 2 * 9986));
}

void TestGenPractice::laterYears()
{
    // The years after 2016 come after the others too, and their patients are in MWPAT.
    QTemporaryDir dir;
    // --later-years 9 covers 2017 to 2025, and the check below allows no row after 2025.
    QCOMPARE(generate(dir.filePath(QStringLiteral("l")),
                      {QStringLiteral("--rows"), QStringLiteral("20000"), QStringLiteral("--seed"),
                       QStringLiteral("7"), QStringLiteral("--later-years"), QStringLiteral("9")}),
             0);
    const SqliteProbe a(dictionary(m_dir, QStringLiteral("a")));
    const SqliteProbe l(dictionary(dir, QStringLiteral("l")));
    QCOMPARE(l.hash(QStringLiteral("SELECT * FROM MWTRN WHERE \"Entry Number\" <= 20000 ORDER BY "
                                   "\"Entry Number\"")),
             a.hash(dumpTransactions));
    // 2025 has 365 days: 20000 * 365 / 731 = 9986 rows.
    QCOMPARE(
        l.count(QStringLiteral("SELECT count(*) FROM MWTRN WHERE \"Date From\" LIKE '2025-%'")),
        qint64(20000 * 365 / 731));
    // 2024 is a leap year: 20000 * 366 / 731 = 10013 rows in integer division.
    QCOMPARE(
        l.count(QStringLiteral("SELECT count(*) FROM MWTRN WHERE \"Date From\" LIKE '2024-%'")),
        qint64(20000 * 366 / 731));
    QCOMPARE(l.count(QStringLiteral("SELECT count(*) FROM MWTRN WHERE \"Date From\" > "
                                    "'2025-12-31'")),
             qint64(0));
    // Every chart number of the later years is in MWPAT, yet MWPAT hashes the same as in output a,
    // so the later years reuse patients already listed.
    QCOMPARE(l.count(QStringLiteral("SELECT count(DISTINCT \"Chart Number\") FROM MWTRN WHERE "
                                    "\"Chart Number\" NOT IN (SELECT \"Chart Number\" FROM "
                                    "MWPAT)")),
             qint64(0));
    QCOMPARE(l.hash(QStringLiteral("SELECT * FROM MWPAT ORDER BY 1")),
             a.hash(QStringLiteral("SELECT * FROM MWPAT ORDER BY 1")));
}

void TestGenPractice::practiceMix_data()
{
    // Each row is a count query and the inclusive range its result must fall in for output a,
    // which has 20,000 rows.
    QTest::addColumn<QString>("query");
    QTest::addColumn<qint64>("atLeast");
    QTest::addColumn<qint64>("atMost");

    // Prefix for counts over MWTRN; each row appends its own condition.
    const QString trn = QStringLiteral("SELECT count(*) FROM MWTRN WHERE ");
    // 20,000 rows / 20 gives about 1000 patients; the range allows 800 to 1000.
    QTest::newRow("patients about rows / 20")
        << "SELECT count(DISTINCT \"Chart Number\") FROM MWTRN" << qint64(800) << qint64(1000);
    // Types below 'I' count as charges here, and all eight letters from A to H must occur.
    QTest::newRow("charge types A to H")
        << "SELECT count(DISTINCT \"Transaction Type\") FROM MWTRN WHERE \"Transaction Type\" < 'I'"
        << qint64(8) << qint64(8);
    QTest::newRow("office visit lines the majority")
        << trn + "\"Transaction Type\" = 'A'" << qint64(8000) << qint64(16000);
    QTest::newRow("payments and adjustments")
        << trn + "\"Transaction Type\" >= 'I'" << qint64(2000) << qint64(10000);
    QTest::newRow("eight diagnoses on a line")
        << trn + "\"Diagnosis_Code8\" <> ''" << qint64(1) << qint64(2000);
    // A line may leave Diagnosis Code 2 blank and still fill Diagnosis Code 3.
    QTest::newRow("a blank column between diagnoses")
        << trn + "\"Diagnosis Code 2\" = '' AND \"Diagnosis Code 3\" <> ''" << qint64(1)
        << qint64(2000);
    QTest::newRow("charges without a diagnosis")
        << trn + "\"Transaction Type\" < 'I' AND \"Diagnosis Code 1\" = ''" << qint64(1)
        << qint64(20000);
    QTest::newRow("visits of several lines") << "SELECT count(*) FROM (SELECT \"Claim Number\" "
                                                "FROM MWTRN WHERE \"Transaction Type\" < 'I' "
                                                "GROUP BY 1 HAVING count(*) > 1)"
                                             << qint64(1000) << qint64(20000);
    QTest::newRow("claims without a carrier")
        << "SELECT count(*) FROM MWCLA WHERE \"Insurance Carrier 1\" = ''" << qint64(1)
        << qint64(3000);
    // A claim's first carrier may be blank, but any code given must exist in MWINS.
    QTest::newRow("carriers all known")
        << "SELECT count(*) FROM MWCLA WHERE \"Insurance Carrier 1\" <> '' AND "
           "\"Insurance Carrier 1\" NOT IN (SELECT Code FROM MWINS)"
        << qint64(0) << qint64(0);
    // This row needs MWDIA rows lacking Code 3, and the next row needs codes with no MWDIA row at
    // all; each must occur at least once.
    QTest::newRow("diagnoses without an ICD-10 code")
        << trn + "\"Diagnosis Code 1\" IN (SELECT \"Code 1\" FROM MWDIA WHERE \"Code 3\" = '')"
        << qint64(1) << qint64(20000);
    QTest::newRow("diagnoses without a diagnosis row")
        << trn + "\"Diagnosis Code 1\" <> '' AND \"Diagnosis Code 1\" NOT IN "
                 "(SELECT \"Code 1\" FROM MWDIA)"
        << qint64(1) << qint64(20000);
    QTest::newRow("telehealth visit lines: place 02 with modifier 95")
        << trn + "\"Place of Service\" = '02' AND \"Modifier 1\" = '95'" << qint64(50)
        << qint64(600);
    QTest::newRow("telehealth visit lines: place 10 with modifier GT")
        << trn + "\"Place of Service\" = '10' AND \"Modifier 1\" = 'GT'" << qint64(30)
        << qint64(400);
    QTest::newRow("visits at another place")
        << trn + "\"Place of Service\" = '22'" << qint64(50) << qint64(2000);
    QTest::newRow("modifier 25 at the office")
        << trn + "\"Place of Service\" = '11' AND \"Modifier 1\" = '25'" << qint64(100)
        << qint64(1500);
    QTest::newRow("patients all in MWPAT")
        << "SELECT count(DISTINCT \"Chart Number\") FROM MWTRN WHERE \"Chart Number\" NOT IN "
           "(SELECT \"Chart Number\" FROM MWPAT)"
        << qint64(0) << qint64(0);
    // Rows minus distinct chart numbers is zero only when no chart number repeats.
    QTest::newRow("one MWPAT row a patient")
        << "SELECT count(*) - count(DISTINCT \"Chart Number\") FROM MWPAT" << qint64(0)
        << qint64(0);
    // SQLite's date() gives NULL for text that is not a valid date, which the range comparisons
    // alone would miss.
    QTest::newRow("dates of birth from 1930 to 2025")
        << "SELECT count(*) FROM MWPAT WHERE \"Date of Birth\" < '1930-01-01' OR "
           "\"Date of Birth\" > '2025-12-31' OR date(\"Date of Birth\") IS NULL"
        << qint64(0) << qint64(0);
    QTest::newRow("women and men")
        << "SELECT count(*) FROM MWPAT WHERE Sex = 'Female'" << qint64(300) << qint64(700);
    // The OR needs no parentheses because the WHERE holds nothing else. Text comparison works
    // because the dates are written as YYYY-MM-DD.
    QTest::newRow("dates within 2015 and 2016")
        << trn + "\"Date From\" < '2015-01-01' OR \"Date From\" > '2016-12-31'" << qint64(0)
        << qint64(0);
    // At least two rows must fall on 2015-01-01 or 2016-12-31, the ends of the range.
    QTest::newRow("first and last day")
        << trn + "\"Date From\" IN ('2015-01-01', '2016-12-31')" << qint64(2) << qint64(20000);
    // Pairs each entry with the next entry number; among pairs of charges, the later entry must
    // never carry an earlier date. Payments and adjustments are left out.
    QTest::newRow("dates in entry order")
        << "SELECT count(*) FROM MWTRN a JOIN MWTRN b ON b.\"Entry Number\" = a.\"Entry Number\" + "
           "1 "
           "WHERE b.\"Transaction Type\" < 'I' AND a.\"Transaction Type\" < 'I' "
           "AND b.\"Date From\" < a.\"Date From\""
        << qint64(0) << qint64(0);
    // Many charges are candidates: an office visit line whose diagnosis a measure lists and
    // whose own procedure code belongs to that measure.
    QTest::newRow("self-confirming candidates")
        << "SELECT count(*) FROM MWTRN t JOIN MWDIA d ON d.\"Code 1\" = t.\"Diagnosis Code 1\" "
           "JOIN m.\"2016PQRSMeasures\" dx ON dx.\"Coding System\" = 'I10' AND dx.Code = d.\"Code "
           "3\" "
           "JOIN m.\"2016PQRSMeasures\" px ON px.Measure = dx.Measure AND px.\"Coding System\" = "
           "'C4' "
           "AND px.Code = t.\"Procedure Code\" WHERE t.\"Transaction Type\" = 'A'"
        << qint64(2000) << qint64(20000);
}

void TestGenPractice::practiceMix()
{
    QFETCH(QString, query);
    QFETCH(qint64, atLeast);
    QFETCH(qint64, atMost);
    // The measure table is attached as m for the self-confirming candidates query; the other
    // queries do not use it.
    SqliteProbe db(dictionary(m_dir, QStringLiteral("a")));
    db.attach(m_dir.filePath(QStringLiteral("a/root/Kestrowan/2016PQRSMeasures.adt")),
              QStringLiteral("m"));
    const qint64 n = db.count(query);
    // On failure the message shows the count found.
    QVERIFY2(n >= atLeast && n <= atMost, qPrintable(QString::number(n)));
}

void TestGenPractice::layout()
{
    const QDir out(m_dir.filePath(QStringLiteral("a")));
    // The measure table must sit under root/Kestrowan inside the output.
    QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("root/Kestrowan/2016PQRSMeasures.adt"))));
    QFile reg(out.filePath(QStringLiteral("config/kestrowan/registry.reg")));
    QVERIFY(reg.open(QIODevice::ReadOnly));
    // The entry must name this output's practice directory, in quotes, after "Current Practice"=.
    QVERIFY(reg.readAll().contains(QStringLiteral("\"Current Practice\"=\"%1\"")
                                       .arg(out.filePath(QStringLiteral("practice")))
                                       .toUtf8()));
    // Masking keeps only the group and other read bits, and both must be clear.
    QCOMPARE(reg.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void TestGenPractice::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Status 2 rejects bad arguments, 1 refuses a run that cannot go ahead, and 0 succeeds.
    QTest::newRow("no --rows") << QStringList{} << 2;
    QTest::newRow("rows not a number") << QStringList{"--rows", "many"} << 2;
    QTest::newRow("negative rows") << QStringList{"--rows", "-5"} << 2;
    QTest::newRow("bad seed") << QStringList{"--rows", "5", "--seed", "x"} << 2;
    QTest::newRow("bad earlier years") << QStringList{"--rows", "5", "--earlier-years", "-1"} << 2;
    QTest::newRow("bad later years") << QStringList{"--rows", "5", "--later-years", "x"} << 2;
    // The directory already holds a practice from the first run in arguments(), so only --force
    // lets the generator replace it.
    QTest::newRow("existing practice") << QStringList{"--rows", "5"} << 1;
    QTest::newRow("existing practice, forced") << QStringList{"--rows", "5", "--force"} << 0;
    // Even with --force, a missing code list must fail with the existing dictionary left as it
    // was.
    QTest::newRow("missing code list")
        << QStringList{"--rows", "5", "--force", "--measures", "/nonexistent.csv"} << 1;
}

void TestGenPractice::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QTemporaryDir dir;
    // Every case starts from a 3-row practice in the same directory, and the dictionary's bytes
    // are kept to compare afterwards.
    QCOMPARE(generate(dir.path(), {QStringLiteral("--rows"), QStringLiteral("3")}), 0);
    const QByteArray before = [&] {
        QFile f(dir.filePath(QStringLiteral("practice/mwddf.add")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QCOMPARE(generate(dir.path(), arguments), status);
    QFile f(dir.filePath(QStringLiteral("practice/mwddf.add")));
    // The dictionary must exist after every case. Only a failed run must leave its bytes exactly
    // as before, since a forced run may rewrite them.
    QVERIFY(f.open(QIODevice::ReadOnly));
    if (status != 0)
        QCOMPARE(f.readAll(), before);
}

QTEST_GUILESS_MAIN(TestGenPractice)
#include "tst_genpractice.moc"
