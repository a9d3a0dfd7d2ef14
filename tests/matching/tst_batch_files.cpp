// The files a command-line run touches, when its inputs name the wrong thing or are hostile.

#include "BatchRun.h"
#include "PracticeFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {
const QStringList transactions{"2016-02-01;P1;1;100;A;83036;250.00",
                               "2016-02-01;P2;2;200;A;99999;401.9"};
const QByteArray expectedList =
    "Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance Name\n"
    "Diabetes\t001\tP1\t1\t100\tAetna\n"
    "Controlling High Blood Pressure\t236\tP2\t2\t200\tMedicare\n";

QStringList placeArgs(const PracticeFixture& practice)
{
    return {"--practice", practice.practiceDir(), "--root", practice.rootDir()};
}

bool isFifo(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

bool isCharDevice(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}
} // namespace

class TestBatchFiles : public QObject
{
    Q_OBJECT

private slots:
    void listNamingARunFileIsRefused_data();
    void listNamingARunFileIsRefused();
    void listNamingAGenuinePracticeFileIsRefused_data();
    void listNamingAGenuinePracticeFileIsRefused();
    void listIntoAFifoIsWrittenInPlace();
    void listIntoAFullDeviceFailsInPlace();
    void killedRunLeavesEveryFileSound();
    void runWaitsForAnotherProgramsRun();
};

void TestBatchFiles::listNamingARunFileIsRefused_data()
{
    QTest::addColumn<QString>("list"); // %P practice folder, %K companion folder, %T temp folder
    QTest::addColumn<bool>("earlierRun");

    QTest::newRow("dictionary") << "%P/mwddf.add" << false;
    QTest::newRow("dictionary by another spelling") << "%P/../practice/./mwddf.add" << false;
    QTest::newRow("link to the dictionary") << "%T/link-to-dictionary" << false;
    QTest::newRow("measure table") << "%K2016PQRSMeasures.adt" << false;
    QTest::newRow("results file of an earlier run") << "%KPQRSTemp.adt" << true;
    QTest::newRow("results file not made yet") << "%KPQRSTemp.adt" << false;
    QTest::newRow("link to the results file not made yet") << "%T/link-to-results" << false;
    QTest::newRow("lock file of the results") << "%KPQRSTemp.adt.lock" << true;
}

void TestBatchFiles::listNamingARunFileIsRefused()
{
    QFETCH(QString, list);
    QFETCH(bool, earlierRun);

    PracticeFixture practice(transactions);
    QVERIFY(QFile::link(practice.practiceDir() + "/mwddf.add",
                        practice.path() + "/link-to-dictionary"));
    QVERIFY(QFile::link(practice.resultsFile(), practice.path() + "/link-to-results"));
    if (earlierRun)
        QCOMPARE(runBatch(placeArgs(practice), practice.configDir()).status, 0);
    list.replace("%P", practice.practiceDir())
        .replace("%K", practice.kestrowanDir())
        .replace("%T", practice.path());
    const QStringList watched{practice.practiceDir() + "/mwddf.add",
                              practice.kestrowanDir() + "2016PQRSMeasures.adt",
                              practice.resultsFile()};
    QList<QByteArray> before;
    for (const QString& file : watched)
        before << fileBytes(file);

    const BatchRun run = runBatch(placeArgs(practice) << "--list" << list, practice.configDir());

    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("names a file the run itself reads or writes"), qPrintable(run.err));
    for (int i = 0; i < watched.size(); ++i)
        QVERIFY2(fileBytes(watched.at(i)) == before.at(i), qPrintable(watched.at(i)));
    QCOMPARE(QFileInfo::exists(practice.resultsFile()), earlierRun);
}

void TestBatchFiles::listNamingAGenuinePracticeFileIsRefused_data()
{
    QTest::addColumn<QString>("name"); // in the practice folder

    QTest::newRow("a table file") << "MWCLA.ADT";
    // The program finds genuine files in any case: a new file so named would be taken for it.
    QTest::newRow("a table file in another case") << "mwtrn.adt";
    QTest::newRow("a table's memo file, not there") << "MWTRN.ADM";
    QTest::newRow("a table's index file, not there") << "mwdia.adi";
    QTest::newRow("the dictionary in another case") << "MWDDF.ADD";
}

void TestBatchFiles::listNamingAGenuinePracticeFileIsRefused()
{
    QFETCH(QString, name);

    PracticeFixture practice(transactions, PracticeFormat::Adt);
    const QDir folder(practice.practiceDir());
    const QStringList files = folder.entryList(QDir::Files);
    QList<QByteArray> before;
    for (const QString& file : files)
        before << fileBytes(folder.filePath(file));

    const BatchRun run =
        runBatch(placeArgs(practice) << "--list" << folder.filePath(name), practice.configDir());

    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("names a file the run itself reads or writes"), qPrintable(run.err));
    QCOMPARE(folder.entryList(QDir::Files), files);
    for (int i = 0; i < files.size(); ++i)
        QVERIFY2(fileBytes(folder.filePath(files.at(i))) == before.at(i), qPrintable(files.at(i)));
}

void TestBatchFiles::listIntoAFifoIsWrittenInPlace()
{
    PracticeFixture practice(transactions);
    const QString fifo = practice.path() + "/list.fifo";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QProcess batch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", practice.configDir());
    batch.setProcessEnvironment(env);
    batch.start(PQRS_BATCH, placeArgs(practice) << "--list" << fifo);
    // Read as another program would, on a thread: opening waits for the writer.
    QByteArray received;
    std::thread reader([&] {
        QFile file(fifo);
        if (file.open(QIODevice::ReadOnly))
            received = file.readAll();
    });
    QVERIFY(batch.waitForFinished(60000));
    // A run that never opened the FIFO leaves the reader waiting: a writer of our own lets it go.
    const int letGo = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (letGo >= 0)
        ::close(letGo);
    reader.join();
    QCOMPARE(batch.exitCode(), 0);
    QCOMPARE(received, expectedList);
    QVERIFY(isFifo(fifo));
}

void TestBatchFiles::listIntoAFullDeviceFailsInPlace()
{
    PracticeFixture practice(transactions);
    // A device node of our own for the system's full device, so that nothing outside the test
    // can be harmed.
    const QString device = practice.path() + "/full";
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP("making a device node needs root");

    const BatchRun run = runBatch(placeArgs(practice) << "--list" << device, practice.configDir());

    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("No space left on device"), qPrintable(run.err));
    QVERIFY(isCharDevice(device));
}

void TestBatchFiles::killedRunLeavesEveryFileSound()
{
    QStringList many;
    for (int i = 1; i <= 30000; ++i)
        many << QStringLiteral("2016-%1-01;P%2;%2;100;A;83036;250.00")
                    .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i);
    PracticeFixture practice(many);
    const QString dictionary = practice.practiceDir() + "/mwddf.add";
    const QByteArray dictionaryBefore = fileBytes(dictionary);
    const QString list = practice.path() + "/list.txt";
    {
        QFile earlier(list);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }

    QProcess batch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", practice.configDir());
    batch.setProcessEnvironment(env);
    batch.start(PQRS_BATCH, placeArgs(practice) << "--list" << list);
    QVERIFY(batch.waitForStarted());
    // Killed once it writes its results, mid-run on any machine this runs on.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(practice.resultsFile()) || batch.state() == QProcess::NotRunning, 30000);
    batch.kill();
    QVERIFY(batch.waitForFinished(30000));
    const bool killed = batch.exitStatus() == QProcess::CrashExit;

    QCOMPARE(fileBytes(dictionary), dictionaryBefore);
    if (killed)
        QCOMPARE(fileBytes(list), QByteArray("earlier\n"));
    if (QFileInfo::exists(practice.resultsFile())) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(practice.resultsFile()).constData(), &db),
                 SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(check), SQLITE_ROW);
        const QString verdict =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        sqlite3_finalize(check);
        sqlite3_close(db);
        QCOMPARE(verdict, QString("ok"));
    }

    // The next run starts cleanly and leaves nothing of the killed one behind.
    QCOMPARE(runBatch(placeArgs(practice), practice.configDir()).status, 0);
    QCOMPARE(QDir(practice.kestrowanDir()).entryList(QDir::Files),
             QStringList({"2016PQRSMeasures.adt", "PQRSTemp.adt", "PQRSTemp.adt.lock"}));
}

void TestBatchFiles::runWaitsForAnotherProgramsRun()
{
    PracticeFixture practice(transactions);
    QCOMPARE(runBatch(placeArgs(practice), practice.configDir()).status, 0);
    const QByteArray lastResults = fileBytes(practice.resultsFile());
    // Another program's run holds the results, as the desktop's does while it processes.
    const int held = ::open(QFile::encodeName(practice.resultsFile() + ".lock").constData(),
                            O_RDWR | O_CREAT, 0600);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    const BatchRun run = runBatch(placeArgs(practice), practice.configDir());
    ::close(held);

    QCOMPARE(run.status, 1);
    QCOMPARE(run.err,
             "The results file is in use by another run: " + practice.resultsFile() + "\n");
    QCOMPARE(fileBytes(practice.resultsFile()), lastResults);
}

QTEST_GUILESS_MAIN(TestBatchFiles)
#include "tst_batch_files.moc"
