// Bad inputs and the messages they give, and the practice dictionary staying unwritten.
#include "AppError.h"
#include "Fixtures.h"
#include "PqrsDatasets.h"
#include "SqliteUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Fixtures;

// Checks the exact DatabaseError messages for bad dictionary and folder paths, that the practice
// dictionary's bytes and folder stay unchanged under every write attempt, and that SqliteUtil
// writer errors start with the file's path.
class TestErrors : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs init before each test function. It builds the practice folder with one transaction
    // and one claim, the dictionary file, and a companion folder holding one measure.
    void init();
    void badInputs_data();
    void badInputs();
    void connectPathIsFixedWhileConnected();
    void dictionaryIsNeverWritten_data();
    void dictionaryIsNeverWritten();
    void walDictionaryIsReadWritingNothing_data();
    void walDictionaryIsReadWritingNothing();
    void writerErrorsNameTheFile_data();
    void writerErrorsNameTheFile();

private:
    // Returns an empty array when the file cannot be opened, so callers check for non-empty before
    // comparing.
    QByteArray dictionaryBytes() const;

    // Made once with the test object and shared by every function and row, so files that earlier
    // rows leave in it remain for later ones.
    QTemporaryDir m_dir;
    QString m_practice;
    QString m_dict;
    QString m_folder;
};

void TestErrors::init()
{
    QVERIFY(m_dir.isValid());
    m_practice = m_dir.filePath("practice");
    QVERIFY(QDir().mkpath(m_practice));
    Practice p;
    // Claim 10 with carrier INS1 is the row the WAL test reads back.
    p.transactions << Transaction{"2016-02-02", "C1", 1, 10, "A", "99213", {"D1"}};
    p.claims << Claim{10, "INS1"};
    // The expected messages show this path as practice/mwddf.add under the temporary folder.
    m_dict = writePracticeDictionary(m_practice, p);
    m_folder = writeCompanionFolder(m_dir.path(), {{"001", "Diabetes", "I10", "E11.9"}});
}

QByteArray TestErrors::dictionaryBytes() const
{
    QFile f(m_dict);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Action = std::function<void(PqrsDatasets&, const QString& /*dir*/)>;
// Registers the std::function type so it can be a QTest data column.
Q_DECLARE_METATYPE(Action)

namespace {
// The practice's claims as a table of the dictionary, in claim number order.
struct Claims : Table
{
    // The object name tblMWCLA is the prefix the expected error messages carry.
    explicit Claims(PqrsDatasets& d) : Table("tblMWCLA", d.connMedisoft)
    {
        setTableName("MWCLA");
        setIndexFieldNames("CLAIM NUMBER");
    }
};
} // namespace

// Each row pairs an action on freshly configured datasets with the exact message of the
// DatabaseError it must raise.
void TestErrors::badInputs_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("expected"); // %D the temporary folder

    // The folder nowhere is never created, so the dictionary path does not exist.
    QTest::newRow("missing dictionary") << Action([](PqrsDatasets& d, const QString& dir) {
        d.connMedisoft->setConnectPath(dir + "/nowhere/mwddf.add");
        d.connMedisoft->connect();
    }) << "The data dictionary does not exist: %D/nowhere/mwddf.add";
    // Writes 4096 bytes of 'x', which have no SQLite header.
    QTest::newRow("dictionary is no database") << Action([](PqrsDatasets& d, const QString& dir) {
        QFile f(dir + "/junk.add");
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, 'x'));
        f.close();
        d.connMedisoft->setConnectPath(dir + "/junk.add");
        d.connMedisoft->connect();
    }) << "The file is not a data dictionary: %D/junk.add";
    QTest::newRow("dictionary with a damaged schema")
        << Action([](PqrsDatasets& d, const QString& dir) {
               // First makes a well-formed database with one table, so only the damaged byte makes
               // it unreadable.
               execSql(dir + "/damaged.add", "CREATE TABLE MWTRN (x)");
               // The first page's b-tree, which holds the schema, of no known page type.
               QFile f(dir + "/damaged.add");
               f.open(QIODevice::ReadWrite);
               // SQLite's file header fills the first 100 bytes, so offset 100 is the page-type
               // byte of page 1.
               f.seek(100);
               f.write("\xff");
               f.close();
               d.connMedisoft->setConnectPath(dir + "/damaged.add");
               d.connMedisoft->connect();
           })
        << "The data dictionary cannot be read: %D/damaged.add (database disk image is malformed)";
    QTest::newRow("dictionary is a folder") << Action([](PqrsDatasets& d, const QString& dir) {
        QDir().mkpath(dir + "/folder.add");
        d.connMedisoft->setConnectPath(dir + "/folder.add");
        d.connMedisoft->connect();
    }) << "The data dictionary is a folder, not a file: %D/folder.add";
    QTest::newRow("dictionary is a FIFO") << Action([](PqrsDatasets& d, const QString& dir) {
        ::mkfifo(QFile::encodeName(dir + "/fifo.add").constData(), 0600);
        d.connMedisoft->setConnectPath(dir + "/fifo.add");
        d.connMedisoft->connect();
    }) << "The data dictionary is a FIFO, not a file: %D/fifo.add";
    QTest::newRow("dictionary is a device") << Action([](PqrsDatasets& d, const QString& dir) {
        // A symbolic link to /dev/zero, so the path resolves to a character device.
        QFile::link("/dev/zero", dir + "/zero.add");
        d.connMedisoft->setConnectPath(dir + "/zero.add");
        d.connMedisoft->connect();
    }) << "The data dictionary is a device, not a file: %D/zero.add";
    QTest::newRow("dictionary path too long")
        << Action([](PqrsDatasets& d, const QString& dir) {
               // One path component of 300 characters, for which the message reports a path that
               // is too long.
               d.connMedisoft->setConnectPath(dir + "/" + QString(300, 'x') + ".add");
               d.connMedisoft->connect();
           })
        << "The data dictionary cannot be reached: its path is too long: %D/" + QString(300, 'x') +
               ".add";
    QTest::newRow("unreadable practice folder") << Action([](PqrsDatasets& d, const QString& dir) {
        // Removes every permission from the practice folder; connect then uses m_dict, set by
        // badInputs, and badInputs restores the permissions after the action.
        QFile::setPermissions(dir + "/practice", {});
        d.connMedisoft->connect();
    }) << "The data dictionary cannot be reached (Permission denied): %D/practice/mwddf.add";
    QTest::newRow("companion folder is a file")
        << Action([](PqrsDatasets& d, const QString& dir) {
               // The path runs through the dictionary file and ends in a slash, so a file is used
               // as a folder.
               d.connKestrowan->setConnectPath(dir + "/practice/mwddf.add/");
               d.tblPQRSTemp->open();
           })
        << "The data folder cannot be reached: a part of its path is not a folder: "
           "%D/practice/mwddf.add/";
    // The messages show the companion folder as Kestrowan under the temporary folder.
    QTest::newRow("measure table is a FIFO") << Action([](PqrsDatasets& d, const QString& dir) {
        ::mkfifo(QFile::encodeName(dir + "/Kestrowan/Fifo.adt").constData(), 0600);
        d.PQRSMeasures->setTableName("Fifo.adt");
        d.PQRSMeasures->open();
    }) << "PQRSMeasures: The table file is a FIFO, not a file: %D/Kestrowan/Fifo.adt";
    // A table of the dictionary connection, which refuses to open as a table.
    QTest::newRow("table of the dictionary")
        << Action([](PqrsDatasets& d, const QString&) { Claims(d).open(); })
        << "tblMWCLA: The tables of the data dictionary are not opened as tables: "
           "%D/practice/mwddf.add";
    QTest::newRow("missing companion folder") << Action([](PqrsDatasets& d, const QString& dir) {
        d.connKestrowan->setConnectPath(dir + "/NoFolder/");
        d.tblPQRSTemp->open();
    }) << "The data folder does not exist: %D/NoFolder/";
    QTest::newRow("missing results table") << Action([](PqrsDatasets& d, const QString&) {
        // No script has created PQRSTemp.adt in this row, so opening finds no file.
        d.tblPQRSTemp->setIndexFieldNames("ChartNumber;Measure");
        d.tblPQRSTemp->open();
    }) << "tblPQRSTemp: The table file does not exist: %D/Kestrowan/PQRSTemp.adt";
    QTest::newRow("missing measure table") << Action([](PqrsDatasets& d, const QString&) {
        d.PQRSMeasures->open(); // still the 2014 name stored with the component
    }) << "PQRSMeasures: The table file does not exist: %D/Kestrowan/2014PQRSMeasures.adt";
    QTest::newRow("measure table is no database")
        << Action([](PqrsDatasets& d, const QString& dir) {
               QFile f(dir + "/Kestrowan/2014PQRSMeasures.adt");
               f.open(QIODevice::WriteOnly);
               f.write("not a table");
               f.close();
               d.PQRSMeasures->open();
           })
        << "PQRSMeasures: The file is not a table file: %D/Kestrowan/2014PQRSMeasures.adt";
    QTest::newRow("measure table without its index")
        << Action([](PqrsDatasets& d, const QString& dir) {
               // With the last argument false, the row expects no index on CODING SYSTEM;CODE.
               writeMeasureTable(dir + "/Kestrowan/2016PQRSMeasures.adt", {}, false);
               d.PQRSMeasures->setTableName("2016PQRSMeasures.adt");
               d.PQRSMeasures->open();
           })
        << "PQRSMeasures: The table %D/Kestrowan/2016PQRSMeasures.adt has no index on the fields "
           "CODING SYSTEM;CODE";
    QTest::newRow("unknown field") << Action([](PqrsDatasets& d, const QString&) {
        // The 2016 table exists in the companion folder, so the error comes only from the field
        // lookup.
        d.PQRSMeasures->setTableName("2016PQRSMeasures.adt");
        d.PQRSMeasures->open();
        d.PQRSMeasures->fieldAsString("Carrier");
    }) << "PQRSMeasures: Field not found: Carrier";
}

// Points fresh datasets at the fixtures, runs the row's action, records its message, restores the
// folder, then compares with %D replaced by the temporary folder.
void TestErrors::badInputs()
{
    QFETCH(Action, action);
    QFETCH(QString, expected);
    // Root reads the folder anyway, so no error would be raised.
    if (QByteArray(QTest::currentDataTag()) == "unreadable practice folder" && ::geteuid() == 0)
        QSKIP("root reads every folder");
    PqrsDatasets data;
    data.connMedisoft->setConnectPath(m_dict);
    data.connKestrowan->setConnectPath(m_folder);
    // Other tests compare this with the text "<no error>" when nothing is thrown.
    const QString message = messageOf<DatabaseError>([&] { action(data, m_dir.path()); });
    // Restored before QCOMPARE, which returns on failure, so later rows and cleanup can still
    // enter the folder.
    QFile::setPermissions(m_practice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(message, expected.replace("%D", m_dir.path()));
}

// Opening a table connects the companion connection; changing its path then raises an error, and
// after disconnect, which also closes the table, the path can be set.
void TestErrors::connectPathIsFixedWhileConnected()
{
    PqrsDatasets data;
    data.connKestrowan->setConnectPath(m_folder);
    data.PQRSMeasures->setTableName("2016PQRSMeasures.adt");
    data.PQRSMeasures->open();
    QVERIFY(data.connKestrowan->isConnected());
    // The message must name an error, not the text for an action that threw nothing.
    QVERIFY(!messageOf<DatabaseError>([&] {
                 data.connKestrowan->setConnectPath("x");
             }).contains("no error"));
    data.connKestrowan->disconnect();
    QVERIFY(!data.PQRSMeasures->isActive());
    data.connKestrowan->setConnectPath("x");
    QCOMPARE(data.connKestrowan->connectPath(), QString("x"));
}

// Each row tries to write through the dictionary connection: a posted row, SQL changes, a
// journal-mode switch, an attached file, or deleting a table.
void TestErrors::dictionaryIsNeverWritten_data()
{
    QTest::addColumn<Action>("action");
    QTest::newRow("append to a table") << Action([](PqrsDatasets& d, const QString&) {
        Claims claims(d);
        claims.open();
        claims.append();
        // Claim 11 differs from the fixture's claim 10, so a refusal cannot come from a duplicate
        // key.
        claims.setFieldValue("Claim Number", 11);
        claims.post();
    });
    QTest::newRow("delete statement") << Action([](PqrsDatasets& d, const QString&) {
        SqlScript q("qryWrite", d.connMedisoft);
        q.setSql("Delete From MWTRN");
        q.execScript();
    });
    QTest::newRow("create table script") << Action([](PqrsDatasets& d, const QString&) {
        SqlScript q("qryWrite", d.connMedisoft);
        q.setSql("Create Table X( A Char( 2 ) );");
        q.execScript();
    });
    QTest::newRow("index procedure") << Action([](PqrsDatasets& d, const QString&) {
        SqlScript q("qryWrite", d.connMedisoft);
        q.setSql("EXECUTE PROCEDURE sp_CreateIndex90( 'MWTRN', 'MWTRN.adi', 'X', 'Procedure "
                 "Code', '', 2, 512, NULL );");
        q.execScript();
    });
    QTest::newRow("journal mode") << Action([](PqrsDatasets& d, const QString&) {
        SqlScript q("qryWrite", d.connMedisoft);
        // Switches the journal mode and updates in one script; both would change the file or add
        // files beside it.
        q.setSql("PRAGMA journal_mode = WAL; Update MWTRN Set [Chart Number] = 'X'");
        q.execScript();
    });
    QTest::newRow("attach another file") << Action([](PqrsDatasets& d, const QString& dir) {
        SqlScript q("qryWrite", d.connMedisoft);
        // ATTACH would create other.db, which the test checks is absent afterwards.
        q.setSql(QString("ATTACH DATABASE '%1/other.db' AS o").arg(dir));
        q.execScript();
    });
    QTest::newRow("delete the dictionary table")
        << Action([](PqrsDatasets& d, const QString&) { Claims(d).deleteTable(); });
}

// Snapshots the dictionary, requires an error from the action, disconnects, then requires
// identical bytes, no other file in the practice folder and no other.db.
void TestErrors::dictionaryIsNeverWritten()
{
    QFETCH(Action, action);
    const QByteArray before = dictionaryBytes();
    // An empty snapshot would make the byte comparison pass without proving anything.
    QVERIFY(!before.isEmpty());
    PqrsDatasets data;
    data.connMedisoft->setConnectPath(m_dict);
    const QString message = messageOf<DatabaseError>([&] { action(data, m_dir.path()); });
    QVERIFY2(message != "<no error>", qPrintable(message));
    // Disconnects first so the bytes are compared after the connection is closed.
    data.connMedisoft->disconnect();
    QCOMPARE(dictionaryBytes(), before);
    QCOMPARE(QDir(m_practice).entryList(QDir::Files), QStringList{"mwddf.add"});
    QVERIFY(!QFile::exists(m_dir.filePath("other.db")));
}

void TestErrors::walDictionaryIsReadWritingNothing_data()
{
    QTest::addColumn<bool>("openElsewhere");
    QTest::newRow("no log beside it") << false;
    QTest::newRow("the practice program has it open with a change") << true;
}

void TestErrors::walDictionaryIsReadWritingNothing()
{
    QFETCH(bool, openElsewhere);
    // Switches the dictionary to WAL mode; once execSql is done the folder holds only the
    // dictionary file, as the next line checks.
    execSql(m_dict, "PRAGMA journal_mode = WAL");
    QCOMPARE(QDir(m_practice).entryList(QDir::Files), QStringList{"mwddf.add"});
    sqlite3* practiceProgram = nullptr;
    if (openElsewhere) {
        // A second handle stays open, so its committed update stays in the write-ahead log;
        // reading INS9 shows the run read that log.
        QCOMPARE(sqlite3_open(QFile::encodeName(m_dict).constData(), &practiceProgram), SQLITE_OK);
        QCOMPARE(sqlite3_exec(practiceProgram, "UPDATE MWCLA SET \"Insurance Carrier 1\" = 'INS9'",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
    }
    // Taken after the other handle has made its files, so the run must neither add nor remove any.
    const QStringList before = QDir(m_practice).entryList(QDir::Files);
    // Root writes in a read-only folder all the same: the folder's listing tells there.
    QFile::setPermissions(m_practice, QFile::ReadOwner | QFile::ExeOwner);

    // Stays empty if the query returns no row.
    QString carrier;
    const QString message = messageOf<DatabaseError>([&] {
        // Built inside the lambda so the datasets are destroyed before the permissions are
        // restored.
        PqrsDatasets data;
        data.connMedisoft->setConnectPath(m_dict);
        data.connMedisoft->connect();
        // A run reads the stand-in's tables through the connection's handle.
        SqliteUtil::Statement claim;
        // handle() is the connection's raw sqlite3 handle, used here for a plain query.
        claim.reset(SqliteUtil::prepare(data.connMedisoft->handle(),
                                        "SELECT \"Insurance Carrier 1\" FROM MWCLA "
                                        "WHERE \"Claim Number\" = 10",
                                        QString()));
        // One step reads claim 10's carrier.
        if (sqlite3_step(claim.get()) == SQLITE_ROW)
            carrier = SqliteUtil::column(claim.get(), 0).toString();
    });

    QFile::setPermissions(m_practice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(message, QString("<no error>"));
    // INS9 only when the other handle's change was read through the log.
    QCOMPARE(carrier, QString(openElsewhere ? "INS9" : "INS1"));
    QCOMPARE(QDir(m_practice).entryList(QDir::Files), before);
    // sqlite3_close does nothing when the pointer is null, as it stays when openElsewhere is
    // false.
    sqlite3_close(practiceProgram);
}

// Each row gives SQL for a one-key table and the message after the file's path and a colon.
void TestErrors::writerErrorsNameTheFile_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message"); // after "<file>: "

    QTest::newRow("does not parse") << "INSERT INTO t VALUES("
                                    << "cannot prepare \"INSERT INTO t VALUES(\": incomplete input";
    QTest::newRow("no such table")
        << "INSERT INTO u VALUES(1)"
        << "cannot prepare \"INSERT INTO u VALUES(1)\": no such table: u";
    // The first execute inserts key 1; the second repeats it and breaks the primary key.
    QTest::newRow("a key written twice") << "INSERT INTO t VALUES(1)"
                                         << "cannot write: UNIQUE constraint failed: t.k";
}

// Creates a fresh database with table t, prepares the row's SQL, executes it twice, and expects
// the AppError message to be the path, a colon and the row's text.
void TestErrors::writerErrorsNameTheFile()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("w.db");
    SqliteUtil::Database db(path);
    db.exec("CREATE TABLE t(k INTEGER PRIMARY KEY)");
    QString error;
    try {
        // The first two rows throw here, before any execute runs.
        SqliteUtil::Prepared insert(db.handle(), sql, path);
        insert.execute();
        insert.execute();
    } catch (const AppError& e) {
        error = e.message();
    }
    // If nothing throws, error stays empty and the comparison fails.
    QCOMPARE(error, path + ": " + message);
}

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
