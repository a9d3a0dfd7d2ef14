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
// These two transactions seed most tests; expectedList is the whole text list a run over them must
// write.
const QStringList transactions{"2016-02-01;P1;1;100;A;83036;250.00",
                               "2016-02-01;P2;2;200;A;99999;401.9"};
// Tab-separated, with a header line and a newline after every row; compared byte for byte with
// what a run writes.
const QByteArray expectedList =
    "Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance Name\n"
    "Diabetes\t001\tP1\t1\t100\tAetna\n"
    "Controlling High Blood Pressure\t236\tP2\t2\t200\tMedicare\n";

// Every batch command line starts with these arguments, so callers append more to the returned
// list with <<.
QStringList placeArgs(const PracticeFixture& practice)
{
    return {"--practice", practice.practiceDir(), "--root", practice.rootDir()};
}

// lstat does not follow a symbolic link, so a link at the path counts as no FIFO; this proves the
// run left the FIFO itself in place.
bool isFifo(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// lstat again, so only the device node itself passes, not a regular file or a link put in its
// place.
bool isCharDevice(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

// The engine's verdict on a database file: "ok" when it is sound.
QString integrityOf(const QString& file)
{
    // sqlite3_close accepts a null handle and also releases a handle left by a failed open, so the
    // close at the end runs on every path.
    sqlite3* db = nullptr;
    // This verdict stays when the read-only open fails, and also when prepare or step fails after
    // opening.
    QString verdict = QStringLiteral("cannot be opened");
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        // Only the first row is read: a sound file gives "ok", and a damaged one gives its first
        // reported problem instead.
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            verdict =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        // Finalizing a null statement does nothing, so this runs whether or not prepare succeeded.
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return verdict;
}

// Line i has chart P<i> and case number i (%2 appears twice), and its month is i % 12 + 1, padded
// to two digits: i = 1 gives "2016-02-01;P1;1;…" and i = 12 gives "2016-01-01;P12;12;…".
QStringList transactionsOfManyLines(int count)
{
    QStringList many;
    for (int i = 1; i <= count; ++i)
        many << QStringLiteral("2016-%1-01;P%2;%2;100;A;83036;250.00")
                    .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i);
    return many;
}
} // namespace

// Each slot sets up a practice with PracticeFixture, runs the batch program with hostile or
// mistaken inputs, then checks its exit status and standard error text, and that the files around
// the run are left as they were.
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
    void listToAFailingStandardOutput_data();
    void listToAFailingStandardOutput();
    void killedRunLeavesEveryFileSound();
    void runWaitsForAnotherProgramsRun();
    void unsafeResultsPlaceIsRefused_data();
    void unsafeResultsPlaceIsRefused();
    void specialFileInPlaceOfAnInputIsRefused_data();
    void specialFileInPlaceOfAnInputIsRefused();
};

void TestBatchFiles::listNamingARunFileIsRefused_data()
{
    QTest::addColumn<QString>("list"); // %P practice folder, %K companion folder, %T temp folder
    // When true, a plain run first creates the results and their lock file, so the named file
    // exists; when false, the results file must still be absent after the refusal.
    QTest::addColumn<bool>("earlierRun");

    QTest::newRow("dictionary") << "%P/mwddf.add" << false;
    // The dictionary is reached through ".." and "." components, so the refusal must not depend on
    // how the path is spelled.
    QTest::newRow("dictionary by another spelling") << "%P/../practice/./mwddf.add" << false;
    QTest::newRow("link to the dictionary") << "%T/link-to-dictionary" << false;
    QTest::newRow("measure table") << "%K2016PQRSMeasures.adt" << false;
    QTest::newRow("results file of an earlier run") << "%KPQRSTemp.adt" << true;
    // The list is refused even though the results file does not exist yet, because the run would
    // create it.
    QTest::newRow("results file not made yet") << "%KPQRSTemp.adt" << false;
    // This link dangles, since the results file is not there yet.
    QTest::newRow("link to the results file not made yet") << "%T/link-to-results" << false;
    QTest::newRow("lock file of the results") << "%KPQRSTemp.adt.lock" << true;
}

void TestBatchFiles::listNamingARunFileIsRefused()
{
    QFETCH(QString, list);
    QFETCH(bool, earlierRun);

    PracticeFixture practice(transactions);
    // Both links live in the fixture's folder, and the one to the results dangles until a run
    // creates them.
    QVERIFY(QFile::link(practice.practiceDir() + "/mwddf.add",
                        practice.path() + "/link-to-dictionary"));
    QVERIFY(QFile::link(practice.resultsFile(), practice.path() + "/link-to-results"));
    if (earlierRun)
        QCOMPARE(runBatch(placeArgs(practice), practice.configDir()).status, 0);
    // "%K" is joined without a slash, as kestrowanDir() is joined to file names elsewhere in this
    // file.
    list.replace("%P", practice.practiceDir())
        .replace("%K", practice.kestrowanDir())
        .replace("%T", practice.path());
    // These are the files a mistaken list could overwrite; their bytes are compared after the
    // refused run.
    const QStringList watched{practice.practiceDir() + "/mwddf.add",
                              practice.kestrowanDir() + "2016PQRSMeasures.adt",
                              practice.resultsFile()};
    QList<QByteArray> before;
    for (const QString& file : watched)
        before << fileBytes(file);

    const BatchRun run = runBatch(placeArgs(practice) << "--list" << list, practice.configDir());

    // Status 2 goes with this refusal of the list, as against the 1 given for the failures tested
    // further down.
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("names a file the run itself reads or writes"), qPrintable(run.err));
    for (int i = 0; i < watched.size(); ++i)
        QVERIFY2(fileBytes(watched.at(i)) == before.at(i), qPrintable(watched.at(i)));
    // The refusal comes before any work, so without an earlier run no results file may appear.
    QCOMPARE(QFileInfo::exists(practice.resultsFile()), earlierRun);
}

void TestBatchFiles::listNamingAGenuinePracticeFileIsRefused_data()
{
    QTest::addColumn<QString>("name"); // in the practice folder

    QTest::newRow("a table file") << "MWCLA.ADT";
    // The program finds genuine files in any case: a new file so named would be taken for it.
    QTest::newRow("a table file in another case") << "mwtrn.adt";
    // The file is absent but would belong to an existing table, so creating it is refused too.
    QTest::newRow("a table's memo file, not there") << "MWTRN.ADM";
    QTest::newRow("a table's index file, not there") << "mwdia.adi";
    QTest::newRow("the dictionary in another case") << "MWDDF.ADD";
}

void TestBatchFiles::listNamingAGenuinePracticeFileIsRefused()
{
    QFETCH(QString, name);

    // The genuine format, so the folder holds real table files for the list to collide with.
    PracticeFixture practice(transactions, PracticeFormat::Adt);
    const QDir folder(practice.practiceDir());
    // The listing is compared after the run, which catches a new file made under a name differing
    // only in case.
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
    // If the run writes through the FIFO, it neither replaced it with a regular file nor failed on
    // it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The run is started directly, not through runBatch, because the FIFO needs a reader running
    // alongside it.
    QProcess batch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_HOME points the run's configuration lookup at the fixture's folder.
    env.insert("XDG_CONFIG_HOME", practice.configDir());
    batch.setProcessEnvironment(env);
    batch.start(PQRS_BATCH, placeArgs(practice) << "--list" << fifo);
    // Read as another program would, on a thread: opening waits for the writer.
    QByteArray received;
    // received is captured by reference and only read after join.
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
    // The whole list must arrive through the FIFO, byte for byte.
    QCOMPARE(received, expectedList);
    QVERIFY(isFifo(fifo));
}

void TestBatchFiles::listIntoAFullDeviceFailsInPlace()
{
    PracticeFixture practice(transactions);
    // A device node of our own for the system's full device, so that nothing outside the test
    // can be harmed.
    const QString device = practice.path() + "/full";
    // mknod of a character device needs privilege, so the test is skipped for ordinary users.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP("making a device node needs root");

    const BatchRun run = runBatch(placeArgs(practice) << "--list" << device, practice.configDir());

    // The write failure must surface as status 1 with the system's error text, and the device node
    // must stay a device.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("No space left on device"), qPrintable(run.err));
    QVERIFY(isCharDevice(device));
}

void TestBatchFiles::listToAFailingStandardOutput_data()
{
    QTest::addColumn<QString>("output"); // "full", "closed" or "reader gone"
    // A count of 2 uses the shared transactions; any other count generates that many lines.
    QTest::addColumn<int>("transactionCount");
    QTest::addColumn<QString>("reason");

    QTest::newRow("full disk") << "full" << 2 << "No space left on device";
    QTest::newRow("closed") << "closed" << 2 << "it is closed or cannot be written";
    QTest::newRow("reader gone") << "reader gone" << 2 << "Broken pipe";
    // Some lines reach the reader's pipe before the run learns that nobody reads them.
    QTest::newRow("reader gone mid-run") << "reader gone" << 3000 << "Broken pipe";
}

void TestBatchFiles::listToAFailingStandardOutput()
{
    QFETCH(QString, output);
    QFETCH(int, transactionCount);
    QFETCH(QString, reason);

    PracticeFixture practice(transactionCount == 2 ? transactions
                                                   : transactionsOfManyLines(transactionCount));
    int pipeEnds[2] = {-1, -1};
    // O_CLOEXEC keeps both ends out of any child, except where setup copies the write end with
    // dup2, which gives the copy no close-on-exec flag.
    QCOMPARE(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[0]); // nobody will read
    const int writeEnd = pipeEnds[1];
    // Each branch leaves standard output in one failing state: closed, writing to the full device,
    // or a pipe without a reader, matching the reason column.
    const std::function<void()> setup = [output, writeEnd] {
        if (output == QLatin1String("closed")) {
            ::close(STDOUT_FILENO);
        } else if (output == QLatin1String("full")) {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, STDOUT_FILENO);
        } else {
            ::dup2(writeEnd, STDOUT_FILENO);
        }
    };

    const BatchRun run = runBatch(placeArgs(practice) << "--list"
                                                      << "-",
                                  practice.configDir(), setup);
    ::close(writeEnd);

    QCOMPARE(run.status, 1);
    // Standard error must be exactly this one line, with no other message.
    QCOMPARE(run.err, "Cannot write the text list to standard output: " + reason + "\n");
    // A run that got as far as writing results must leave them sound even when its list fails.
    if (QFileInfo::exists(practice.resultsFile()))
        QCOMPARE(integrityOf(practice.resultsFile()), QString("ok"));
}

void TestBatchFiles::killedRunLeavesEveryFileSound()
{
    // Thirty thousand transactions, so the run is still busy when the results file first appears.
    PracticeFixture practice(transactionsOfManyLines(30000));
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
    // A run that finished before the kill exits normally, and then it rightly replaced the list,
    // so the list check is skipped.
    const bool killed = batch.exitStatus() == QProcess::CrashExit;

    QCOMPARE(fileBytes(dictionary), dictionaryBefore);
    if (killed)
        QCOMPARE(fileBytes(list), QByteArray("earlier\n"));
    if (QFileInfo::exists(practice.resultsFile()))
        QCOMPARE(integrityOf(practice.resultsFile()), QString("ok"));

    // The next run starts cleanly and leaves nothing of the killed one behind.
    QCOMPARE(runBatch(placeArgs(practice), practice.configDir()).status, 0);
    // Exactly these three files: no journal or other leftover of the killed run remains in the
    // companion folder.
    QCOMPARE(QDir(practice.kestrowanDir()).entryList(QDir::Files),
             QStringList({"2016PQRSMeasures.adt", "PQRSTemp.adt", "PQRSTemp.adt.lock"}));
}

void TestBatchFiles::runWaitsForAnotherProgramsRun()
{
    PracticeFixture practice(transactions);
    // A first run creates the results and their lock file; their bytes are what the refused run
    // must leave.
    QCOMPARE(runBatch(placeArgs(practice), practice.configDir()).status, 0);
    const QByteArray lastResults = fileBytes(practice.resultsFile());
    // Another program's run holds the results, as the desktop's does while it processes.
    const int held = ::open(QFile::encodeName(practice.resultsFile() + ".lock").constData(),
                            O_RDWR | O_CREAT, 0600);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    // The run must report the held lock with status 1 and leave the results as they were; closing
    // held afterwards releases the lock.
    const BatchRun run = runBatch(placeArgs(practice), practice.configDir());
    ::close(held);

    QCOMPARE(run.status, 1);
    QCOMPARE(run.err,
             "The results file is in use by another run: " + practice.resultsFile() + "\n");
    QCOMPARE(fileBytes(practice.resultsFile()), lastResults);
}

void TestBatchFiles::unsafeResultsPlaceIsRefused_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("message");

    // "place" picks a setup branch below, and "message" is a fragment the error must contain.
    QTest::newRow("results file a link into the practice")
        << "results link to dictionary"
        << "PQRSTemp.adt is a symbolic link (to ";
    QTest::newRow("results file a link elsewhere") << "results link elsewhere"
                                                   << "PQRSTemp.adt is a symbolic link (to ";
    QTest::newRow("journal a link into the practice, nothing there yet")
        << "journal link"
        << "PQRSTemp.adt-journal is a symbolic link (to ";
    QTest::newRow("companion folder is the practice folder")
        << "same folder"
        << "(the Root Data Path's Kestrowan folder) is the practice folder ";
    QTest::newRow("companion folder a link to the practice folder")
        << "linked folder"
        << "(the Root Data Path's Kestrowan folder) is the practice folder ";
    QTest::newRow("root path of 500 characters") << "long root"
                                                 << "opens files by paths of at most 504 bytes";
}

void TestBatchFiles::unsafeResultsPlaceIsRefused()
{
    QFETCH(QString, place);
    QFETCH(QString, message);

    PracticeFixture practice(transactions);
    // This first run leaves real results that the later, refused run must not disturb.
    QCOMPARE(runBatch(placeArgs(practice), practice.configDir()).status, 0);
    QString practiceDir = practice.practiceDir();
    QString root = practice.rootDir();
    // A copy of real results outside the companion folder, which is the target of the "elsewhere"
    // link and is watched so that no write through a link lands there.
    const QString elsewhere = practice.path() + "/elsewhere.adt";
    QVERIFY(QFile::copy(practice.resultsFile(), elsewhere));
    if (place == "results link to dictionary" || place == "results link elsewhere") {
        QVERIFY(QFile::remove(practice.resultsFile()));
        QVERIFY(QFile::link(place.endsWith("elsewhere") ? elsewhere : practiceDir + "/mwddf.add",
                            practice.resultsFile()));
    } else if (place == "journal link") {
        // The link dangles, so a run that created its journal through it would make a new file in
        // the practice folder.
        QVERIFY(
            QFile::link(practiceDir + "/mwddf.add-journal", practice.resultsFile() + "-journal"));
    } else if (place == "same folder") {
        // The practice moved into a Kestrowan folder, its measure table beside its dictionary.
        root = practice.path() + "/shared";
        QVERIFY(QDir().mkpath(root));
        // The practice folder itself becomes root/Kestrowan, so the companion folder and the
        // practice folder are one.
        QVERIFY(QDir().rename(practiceDir, root + "/Kestrowan"));
        practiceDir = root + "/Kestrowan";
        QVERIFY(QFile::copy(practice.kestrowanDir() + "2016PQRSMeasures.adt",
                            practiceDir + "/2016PQRSMeasures.adt"));
    } else if (place == "linked folder") {
        root = practice.path() + "/linked";
        QVERIFY(QDir().mkpath(root));
        // root/Kestrowan is a symbolic link to the practice folder, which a check of the path's
        // text alone would not catch.
        QVERIFY(QFile::link(practiceDir, root + "/Kestrowan"));
        QVERIFY(QFile::copy(practice.kestrowanDir() + "2016PQRSMeasures.adt",
                            practiceDir + "/2016PQRSMeasures.adt"));
    } else if (place == "long root") {
        // Five folders of 96 characters: the results file's path is about 500 characters long.
        root = practice.path();
        // Five folders 'a' to 'e' of 96 characters each add 485 characters, and
        // "/Kestrowan/PQRSTemp.adt" adds 23 more, past the 504-byte limit the message names.
        for (char c = 'a'; c < 'f'; ++c)
            root += '/' + QString(96, QLatin1Char(c));
        QVERIFY(QDir().mkpath(root + "/Kestrowan"));
        // The long root holds a complete companion folder, so only its path length is wrong.
        for (const char* name : {"2016PQRSMeasures.adt", "PQRSTemp.adt"})
            QVERIFY(QFile::copy(practice.kestrowanDir() + name, root + "/Kestrowan/" + name));
        QVERIFY(QFile::encodeName(root + "/Kestrowan/PQRSTemp.adt").size() > 500);
    }
    // What must stay as it is: the practice folder, the file a link leads to, earlier results.
    const QDir practiceFolder(practiceDir);
    // Hidden files are included, so a dot file made by the run is caught too.
    const QStringList practiceFiles = practiceFolder.entryList(QDir::Files | QDir::Hidden);
    QStringList watched{elsewhere};
    for (const QString& name : practiceFiles)
        watched << practiceFolder.filePath(name);
    // Earlier results under the new root are watched only where they exist; isFile follows a link,
    // so a results link to a file counts.
    if (QFileInfo(root + "/Kestrowan/PQRSTemp.adt").isFile())
        watched << root + "/Kestrowan/PQRSTemp.adt";
    QList<QByteArray> before;
    for (const QString& file : watched)
        before << fileBytes(file);

    // The arguments are spelled out because this case may have moved the practice or root folder.
    const BatchRun run =
        runBatch({"--practice", practiceDir, "--root", root, "--list", practice.path() + "/list"},
                 practice.configDir());

    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(practiceFolder.entryList(QDir::Files | QDir::Hidden), practiceFiles);
    for (int i = 0; i < watched.size(); ++i)
        QVERIFY2(fileBytes(watched.at(i)) == before.at(i), qPrintable(watched.at(i)));
    // The refusal must come before the list is written.
    QVERIFY(!QFileInfo::exists(practice.path() + "/list"));
}

void TestBatchFiles::specialFileInPlaceOfAnInputIsRefused_data()
{
    QTest::addColumn<QString>("input"); // in the practice folder, or %K for the companion folder
    // True writes the list to a file, false to standard output through "-".
    QTest::addColumn<bool>("listFile");
    QTest::addColumn<QString>("message");

    QTest::newRow("dictionary, with a list file")
        << "mwddf.add" << true << "The data dictionary is a FIFO, not a file";
    QTest::newRow("dictionary, list to standard output")
        << "mwddf.add" << false << "The data dictionary is a FIFO, not a file";
    QTest::newRow("measure table, with a list file")
        << "%K2016PQRSMeasures.adt" << true << "is a FIFO, not a file";
}

void TestBatchFiles::specialFileInPlaceOfAnInputIsRefused()
{
    QFETCH(QString, input);
    QFETCH(bool, listFile);
    QFETCH(QString, message);

    PracticeFixture practice(transactions);
    // A "%K" prefix is stripped with mid(2) and the rest joined to the companion folder; other
    // names go in the practice folder.
    const QString path = input.startsWith("%K") ? practice.kestrowanDir() + input.mid(2)
                                                : practice.practiceDir() + '/' + input;
    QVERIFY(QFile::remove(path));
    // A blocking open of this FIFO for reading would wait for a writer that never comes, so the
    // run must refuse it before opening it.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    const BatchRun run =
        runBatch(placeArgs(practice) << "--list" << (listFile ? practice.path() + "/list" : "-"),
                 practice.configDir());

    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The FIFO must still be there, neither removed nor replaced.
    QVERIFY(isFifo(path));
}

// Runs every slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBatchFiles)
#include "tst_batch_files.moc"
