// The command-line run: arguments, outputs, exit statuses and error messages.

#include "BatchRun.h"
#include "PracticeFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
using Run = BatchRun;

// fileBytes comes from the fixture header, and its bytes are read here as UTF-8.
QString readAll(const QString& file)
{
    return QString::fromUtf8(fileBytes(file));
}

// Two rows are dated 2016 and one 2015, so a 2016 run sees 2 transaction rows. In the lists below,
// P1, 1 and 100 show up as chart, case and claim numbers.
const QStringList transactions{"2016-02-01;P1;1;100;A;83036;250.00",
                               "2016-02-01;P2;2;200;A;99999;401.9",
                               "2015-06-01;P3;3;100;A;99213;401.9"};
// One header line and one tab-separated line per 2016 row. Claims 100 and 200 show different
// insurer names.
const QString expected2016 =
    "Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance Name\n"
    "Diabetes\t001\tP1\t1\t100\tAetna\n"
    "Controlling High Blood Pressure\t236\tP2\t2\t200\tMedicare\n";
} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void listToFileAndSummary();
    void summaryCountsCutValues();
    void listToStandardOutputFromRegistry();
    void longListWithAccents();
    void badArguments_data();
    void badArguments();
    void failedRun_data();
    void failedRun();
};

void TestBatch::listToFileAndSummary()
{
    PracticeFixture practice(transactions);
    const QString list = practice.path() + "/list.txt";
    // The second argument of runBatch is the configuration folder (compare practice.configDir()
    // below). A folder that does not exist leaves the practice and root to come from the arguments
    // alone.
    const Run run = runBatch(
        {"--practice", practice.practiceDir(), "--root", practice.rootDir(), "--list", list},
        practice.path() + "/nowhere");
    // Exit statuses across these tests are 0 for success, 2 for bad arguments and 1 for a failed
    // run.
    QCOMPARE(run.status, 0);
    QCOMPARE(readAll(list), expected2016);
    QVERIFY(run.out.isEmpty());
    // The summary is one stderr line. The time matches [0-9.]+ and the results path is captured.
    // There are 2 list lines but 1 results row, because P2's line reaches the list and not the
    // results table.
    static const QRegularExpression summary(
        "^year 2016: 2 transaction rows, 2 list lines, 1 results rows, [0-9.]+ s, results in "
        "(.+)\n$");
    const auto match = summary.match(run.err);
    QVERIFY2(match.hasMatch(), qPrintable(run.err));
    QCOMPARE(match.captured(1), practice.resultsFile());
    QCOMPARE(practice.results(), QStringList{"P1|001|Diabetes|1|100|E11.9|83036|Aetna"});
    // The list must not be readable by group or others.
    QCOMPARE(QFile::permissions(list) & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions{});
}

void TestBatch::summaryCountsCutValues()
{
    PracticeFixture practice(transactions);
    // The topic grows to 81 characters, more than the results field can hold.
    practice.alterMeasures(
        QStringLiteral(
            "UPDATE \"2016PQRSMeasures\" SET \"PQRS Topic\" = '%1' WHERE Measure = '001'")
            .arg(QString(81, 'T')));
    const QString list = practice.path() + "/list.txt";
    const Run run = runBatch(
        {"--practice", practice.practiceDir(), "--root", practice.rootDir(), "--list", list},
        practice.path() + "/nowhere");
    QCOMPARE(run.status, 0);
    // The summary counts the one value that had to be cut.
    QVERIFY2(run.err.startsWith("year 2016: 2 transaction rows, 2 list lines, 1 results rows, 1 "
                                "values cut to their results field's width, "),
             qPrintable(run.err));
    // The list keeps all 81 characters, while the results table holds only the first 50.
    QVERIFY(readAll(list).contains(QString(81, 'T') + "\t001\tP1\t"));
    QCOMPARE(practice.results(),
             QStringList{"P1|001|" + QString(50, 'T') + "|1|100|E11.9|83036|Aetna"});
}

void TestBatch::longListWithAccents()
{
    // Several buffers' worth of lines, some of them not plain ASCII.
    QStringList many;
    // When i % 3 is nonzero the claim is 100, and every third row (i = 3, 6, …) has claim 200.
    for (int i = 1; i <= 2500; ++i)
        many << QStringLiteral("2016-02-01;P%1;%1;%2;A;83036;250.00").arg(i).arg(i % 3 ? 100 : 200);
    PracticeFixture practice(many);
    // Claim 200's insurer gets non-ASCII letters, so about a third of the lines carry multi-byte
    // UTF-8.
    practice.alterPractice(QStringLiteral("UPDATE MWINS SET Name = 'M\u00e9dicare \u00dcber' "
                                          "WHERE Code = 'MCR'"));
    const QString list = practice.path() + "/list.txt";
    const Run run = runBatch(
        {"--practice", practice.practiceDir(), "--root", practice.rootDir(), "--list", list},
        practice.path() + "/nowhere");
    QCOMPARE(run.status, 0);
    QString expected = "Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance Name\n";
    for (int i = 1; i <= 2500; ++i)
        expected +=
            QStringLiteral("Diabetes\t001\tP%1\t%1\t%2\t%3\n")
                .arg(i)
                .arg(i % 3 ? 100 : 200)
                .arg(i % 3 ? QStringLiteral("Aetna") : QStringLiteral("M\u00e9dicare \u00dcber"));
    // The check guards the test's purpose: the output passes 64 KiB, so it cannot be written in a
    // single small buffer.
    QVERIFY(expected.toUtf8().size() > 65536);
    const QString written = readAll(list);
    // The sizes are compared first, so lost or doubled text fails before the long string
    // comparison.
    QCOMPARE(written.size(), expected.size());
    QCOMPARE(written, expected);
}

void TestBatch::listToStandardOutputFromRegistry()
{
    PracticeFixture practice(transactions);
    // Without --practice and --root, both come from the registry file under configDir. --year 2015
    // keeps only P3's row, and "-" sends the list to standard output.
    const Run run = runBatch({"--year", "2015", "--list", "-"}, practice.configDir());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QString("Topic\tMeasure\tChart Number\tCase Number\tClaim Number\t"
                              "Insurance Name\n"
                              "Controlling High Blood Pressure\t236\tP3\t3\t100\tAetna\n"));
    QVERIFY2(run.err.startsWith("year 2015: "), qPrintable(run.err));
    QCOMPARE(practice.results(),
             QStringList{"P3|236|Controlling High Blood Pressure|3|100|I10|99213|Aetna"});
}

void TestBatch::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown") << QStringList{"--colour", "red"} << "unknown argument '--colour'";
    QTest::newRow("stray value") << QStringList{"--year", "2016", "2015"}
                                 << "unknown argument '2015'";
    // The message is matched only up to "to ", because the test does not fix the upper bound.
    QTest::newRow("year before") << QStringList{"--year", "2014"}
                                 << "--year must be a year from 2015 to ";
    // "2025a" is rejected as a whole even though its leading digits fall in range.
    QTest::newRow("year not a number")
        << QStringList{"--year", "2025a"} << "--year must be a year from 2015 to ";
    QTest::newRow("missing value") << QStringList{"--practice"} << "--practice needs a value";
    QTest::newRow("empty list") << QStringList{"--list", ""} << "--list needs a file name";
    // "/" and "/tmp/" are both folders. The second keeps its trailing slash in the message.
    QTest::newRow("list a folder")
        << QStringList{"--list", "/"} << "--list / names a folder, not a file";
    QTest::newRow("list a folder, with its slash")
        << QStringList{"--list", "/tmp/"} << "--list /tmp/ names a folder, not a file";
}

void TestBatch::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // An empty temporary folder serves as the configuration, so nothing comes from a registry.
    const Run run = runBatch(args, dir.path());
    // Bad arguments give status 2, the reason plus the usage line on stderr, and nothing on
    // stdout.
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.contains("usage: pqrs-batch"), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

void TestBatch::failedRun_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("message");

    // The practice folder is pointed at a place without its files, and the message names the
    // missing mwddf.add.
    QTest::newRow("no practice") << "practice"
                                 << "mwddf.add";
    QTest::newRow("no measure table") << "measures"
                                      << "PQRSMeasures: ";
    QTest::newRow("registry value of the wrong type") << "registry"
                                                      << "Root Data Path";
    // The registry file lives under the configuration folder at kestrowan/registry.reg.
    QTest::newRow("no registry file") << "no registry"
                                      << "kestrowan/registry.reg does not exist, so the \"Current "
                                         "Practice\" is not known: give --practice";
    // With the registry naming only "Current Practice", the root folder cannot be found.
    QTest::newRow("registry without the root") << "no root"
                                               << "holds no \"Root Data Path\" under "
                                                  "HKEY_CURRENT_USER\\Software\\Medisoft: give "
                                                  "--root";
}

void TestBatch::failedRun()
{
    QFETCH(QString, breakage);
    QFETCH(QString, message);

    PracticeFixture practice(transactions);
    QStringList args{"--list", practice.path() + "/list.txt"};
    // Only the argument or file that a row names is broken. Every other input stays as the fixture
    // built it.
    if (breakage == "practice")
        args << "--practice" << practice.path() + "/elsewhere";
    if (breakage == "measures")
        QVERIFY(QFile::remove(practice.kestrowanDir() + "2016PQRSMeasures.adt"));
    if (breakage == "no registry")
        QVERIFY(QFile::remove(practice.configDir() + "/kestrowan/registry.reg"));
    if (breakage == "no root") {
        QFile reg(practice.configDir() + "/kestrowan/registry.reg");
        QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The registry is rewritten with "Current Practice" alone, and "Root Data Path" is left
        // out.
        reg.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
                  "\"Current Practice\"=\"" +
                  QFile::encodeName(practice.practiceDir()) + "\"\n");
    }
    if (breakage == "registry") {
        QFile reg(practice.configDir() + "/kestrowan/registry.reg");
        QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // "Root Data Path" is given as a dword where a string is expected.
        reg.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
                  "\"Root Data Path\"=dword:00000010\n");
    }
    // An earlier list of that name survives a failed run.
    QFile earlier(practice.path() + "/list.txt");
    // An earlier list must survive, so the run may not create or truncate the list before it has
    // succeeded.
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\n");
    earlier.close();

    const Run run = runBatch(args, practice.configDir());
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // A failed run writes exactly one line to stderr.
    QCOMPARE(run.err.count('\n'), 1);
    QCOMPARE(readAll(practice.path() + "/list.txt"), QString("earlier\n"));
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
