// Rows posted to a folder's tables, written in the one transaction of the connection's handle:
// read at once by every table of the connection, committed before a file is attached or
// detached, and holding one table's rows at a time.
#include "AppError.h"
#include "FindRow.h"
#include "Fixtures.h"
#include "OtherReader.h"
#include "PqrsDatasets.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sqlite3.h>

using namespace Fixtures;

class TestFolderWrites : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void postedRowsAreReadBeforeAnyCommit();
    void groupIsCommittedBeforeAFileIsAttachedOrDetached_data();
    void groupIsCommittedBeforeAFileIsAttachedOrDetached();
    void anotherTableWaitsForTheGroup();
    void fileMadeAgainIsAttachedAnew();

private:
    void addResult(Table* table, const QString& chart);
    int committedRows() const;
    // The rows another table of the connection reads in the results file.
    int count();

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_file;
    std::unique_ptr<PqrsDatasets> m_data;
    Table* m_table = nullptr;
    qint64 m_clock = 0;
};

void TestFolderWrites::init()
{
    QVERIFY(m_dir.isValid());
    m_data.reset();
    m_folder = writeCompanionFolder(m_dir.path(), {{"001", "Diabetes", "I10", "E11.9"}});
    m_file = m_folder + "PQRSTemp.adt";
    for (const char* name : {"PQRSTemp.adt", "Scratch.adt"})
        QFile::remove(m_folder + name);
    m_data = std::make_unique<PqrsDatasets>();
    m_data->connKestrowan->setConnectPath(m_folder);
    m_data->mkPQRSTemp->execScript();
    m_table = m_data->tblPQRSTemp;
    m_table->setIndexFieldNames("ChartNumber;Measure");
    m_table->open();
    for (const char* chart : {"C1", "C2", "C3", "C4"})
        addResult(m_table, chart);
    m_clock = 0;
    m_table->setClock([this] { return m_clock; });
    m_table->setGroupedCommits(true);
}

void TestFolderWrites::cleanup()
{
    m_table->setGroupedCommits(false);
    m_table->setClock({});
}

void TestFolderWrites::addResult(Table* table, const QString& chart)
{
    table->append();
    table->setFieldValue("ChartNumber", chart);
    table->setFieldValue("Measure", "001");
    table->setFieldValue("InsuranceName", "Acme");
    table->post();
}

int TestFolderWrites::committedRows() const
{
    return querySql(m_file, "SELECT count(*) FROM PQRSTemp").value(0).toInt();
}

int TestFolderWrites::count()
{
    Table other("tblCount", m_data->connKestrowan);
    other.setTableName("PQRSTemp.adt");
    other.open();
    return other.recordCount();
}

void TestFolderWrites::postedRowsAreReadBeforeAnyCommit()
{
    QCOMPARE(count(), 4);
    addResult(m_table, "S1");
    addResult(m_table, "S2");
    // Another program sees the file as committed: the group is still open...
    QCOMPARE(committedRows(), 4);
    // ...while the other tables of the connection read it with its rows.
    QCOMPARE(count(), 6);
    Table other("tblOther", m_data->connKestrowan);
    other.setTableName("PQRSTemp.adt");
    other.setIndexFieldNames("ChartNumber;Measure");
    other.open();
    QCOMPARE(other.recordCount(), 6);
    QVERIFY(findRow(other, {"S2", "001"}));
    other.close();
    QCOMPARE(committedRows(), 4);
    m_table->flush();
    QCOMPARE(committedRows(), 6);
}

void TestFolderWrites::groupIsCommittedBeforeAFileIsAttachedOrDetached_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("locked");
    for (const char* operation : {"a table opens a file", "a file is deleted"}) {
        QTest::newRow(operation) << QString(operation) << false;
        QTest::newRow(qPrintable(QString(operation) + ", the commit refused"))
            << QString(operation) << true;
    }
}

void TestFolderWrites::groupIsCommittedBeforeAFileIsAttachedOrDetached()
{
    QFETCH(QString, operation);
    QFETCH(bool, locked);
    Connection* conn = m_data->connKestrowan;
    SqlScript create("mkScratch", conn);
    create.setSql("CREATE TABLE Scratch (Code Char(5))");
    create.execScript();
    Table scratch("tblScratch", conn);
    scratch.setTableName("Scratch.adt");
    if (operation == "a file is deleted") {
        scratch.open();
        scratch.close();
    }
    addResult(m_table, "S1");
    addResult(m_table, "S2");
    QCOMPARE(committedRows(), 4);

    std::unique_ptr<OtherReader> reader;
    if (locked) {
        reader = std::make_unique<OtherReader>(m_file);
        QVERIFY(reader->isReading());
    }
    const QString message = messageOf<DatabaseError>([&] {
        if (operation == "a table opens a file")
            scratch.open();
        else
            scratch.deleteTable(1000, {});
    });
    if (!locked) {
        QCOMPARE(message, QString("<no error>"));
        QCOMPARE(committedRows(), 6);
        // The table's next post begins a group of its own.
        addResult(m_table, "S3");
        QCOMPARE(committedRows(), 6);
    } else {
        QVERIFY2(message.contains("locked by another user"), qPrintable(message));
        // The refused commit holds other readers off until the next one: the file is read
        // from outside once the group is committed.
        reader->stop();
        // Nothing was lost: the group goes with the table's next commit.
        QCOMPARE(m_table->recordCount(), 6);
        addResult(m_table, "S3");
    }
    m_table->flush();
    QCOMPARE(committedRows(), 7);
    QCOMPARE(QFile::exists(m_folder + "Scratch.adt"), operation != "a file is deleted" || locked);
}

void TestFolderWrites::anotherTableWaitsForTheGroup()
{
    // The connection's transaction holds one table's rows: another table's post while the
    // run's group is open is refused, writes nothing and leaves the group as it was; once the
    // group is committed, the post goes through.
    Table grid("tblGrid", m_data->connKestrowan);
    grid.setTableName("PQRSTemp.adt");
    grid.setIndexFieldNames("ChartNumber;Measure");
    grid.open();
    addResult(m_table, "S1");
    QCOMPARE(messageOf<DatabaseError>([&] { addResult(&grid, "G1"); }),
             "tblGrid: The rows another table of the connection posted are not committed yet: " +
                 m_file);
    QVERIFY(grid.isEditing());
    QCOMPARE(m_table->recordCount(), 5);
    QVERIFY(!findRow(*m_table, {"G1", "001"}));
    QCOMPARE(committedRows(), 4);
    m_table->flush();
    QCOMPARE(committedRows(), 5);
    grid.post();
    QCOMPARE(committedRows(), 6);
    addResult(m_table, "S2");
    QCOMPARE(committedRows(), 6);
    m_table->flush();
    QCOMPARE(committedRows(), 7);
    QVERIFY(findRow(grid, {"G1", "001"}));
    grid.close();
}

void TestFolderWrites::fileMadeAgainIsAttachedAnew()
{
    // The results file goes behind the program's back while the connection has it attached; the
    // script makes it again, and the table's rows go to the new file.
    m_table->flush();
    m_table->close();
    QVERIFY(QFile::remove(m_file));
    m_data->mkPQRSTemp->execScript();
    m_table->setGroupedCommits(false);
    m_table->open();
    QCOMPARE(m_table->recordCount(), 0);
    addResult(m_table, "N1");
    QCOMPARE(committedRows(), 1);
    QCOMPARE(count(), 1);
}

QTEST_GUILESS_MAIN(TestFolderWrites)
#include "tst_folder_writes.moc"
