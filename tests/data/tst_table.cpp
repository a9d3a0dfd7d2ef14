// The results table as a run and the grid use it: index lists, editing, widths, reads that
// follow posted rows, and a results file locked by another program.
#include "AppError.h"
#include "FindRow.h"
#include "Fixtures.h"
#include "OtherReader.h"
#include "PqrsDatasets.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace Fixtures;

class TestTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsFollowEveryChangeWhileRowsArePosted();
    void indexFieldNames_data();
    void indexFieldNames();
    void indexChangeOnAnOpenTable();
    void charWidths_data();
    void charWidths();
    void appendedTextsAsStored_data();
    void appendedTextsAsStored();
    void editDeleteAndGoto();
    void cancelledAppendRestoresTheRow_data();
    void cancelledAppendRestoresTheRow();
    void previousRunsTableIsWritable();
    void lockedResultsFile();
    void postedRowsReachOtherReaders();
    void postIsCommittedBeforeItReturns();
    void groupedPostsAreCommittedByAge();
    void groupsGrowWithTheRowsCommitted();
    void groupThatCannotBeCommittedFailsThePost();

private:
    void addResult(const QString& chart, const QString& measure, const QString& payer);
    QString current();

    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<PqrsDatasets> m_data;
    Table* m_table = nullptr;
};

void TestTable::init()
{
    QVERIFY(m_dir.isValid());
    // The last test's table goes first, with whatever it has not committed.
    m_data.reset();
    m_folder = writeCompanionFolder(m_dir.path(), {{"001", "Diabetes", "I10", "E11.9"}});
    QFile::remove(m_folder + "PQRSTemp.adt");
    m_data = std::make_unique<PqrsDatasets>();
    m_data->connKestrowan->setConnectPath(m_folder);
    m_data->mkPQRSTemp->execScript();
    m_table = m_data->tblPQRSTemp;
    m_table->setIndexFieldNames("ChartNumber;Measure");
    m_table->open();
    addResult("C2", "047", "Zeta");
    addResult("C1", "047", "Acme");
    addResult("C2", "001", "Acme");
    addResult("C1", "001", "Zeta");
    m_table->flush();
}

void TestTable::addResult(const QString& chart, const QString& measure, const QString& payer)
{
    m_table->append();
    m_table->setFieldValue("ChartNumber", chart);
    m_table->setFieldValue("Measure", measure);
    m_table->setFieldValue("InsuranceName", payer);
    m_table->post();
}

// The row the table stands on, as "chart/measure".
QString TestTable::current()
{
    return m_table->fieldAsString("ChartNumber") + "/" + m_table->fieldAsString("Measure");
}

void TestTable::readsFollowEveryChangeWhileRowsArePosted()
{
    const QString file = m_folder + "PQRSTemp.adt";
    auto payerOf = [&](const QStringList& key) {
        return findRow(*m_table, key) ? m_table->fieldAsString("InsuranceName") : QString("-");
    };
    addResult("C3", "001", "First");
    QCOMPARE(payerOf({"C3", "001"}), QString("First"));
    // A second row of the same key: the first posted is found first.
    addResult("C3", "001", "Second");
    QCOMPARE(payerOf({"C3", "001"}), QString("First"));
    // A key changed by an edit is found under its new value only.
    QVERIFY(findRow(*m_table, {"C1", "047"}));
    m_table->edit();
    m_table->setFieldValue("Measure", "048");
    m_table->post();
    QCOMPARE(payerOf({"C1", "047"}), QString("-"));
    QCOMPARE(payerOf({"C1", "048"}), QString("Acme"));
    // A deleted row is no longer found; the other row of its key is.
    QVERIFY(findRow(*m_table, {"C3", "001"}));
    m_table->deleteRow();
    addResult("C3", "500", "Open");
    QCOMPARE(payerOf({"C3", "001"}), QString("Second"));

    // Another program changes the file between two groups of posted rows.
    m_table->flush();
    execSql(file, "INSERT INTO PQRSTemp (ChartNumber, Measure, InsuranceName) "
                  "VALUES ('C8   ', '001', 'Other');"
                  "DELETE FROM PQRSTemp WHERE ChartNumber = 'C2' AND Measure = '047'");
    addResult("C4", "001", "Open");
    QCOMPARE(payerOf({"C8", "001"}), QString("Other"));
    QCOMPARE(payerOf({"C2", "047"}), QString("-"));
    QCOMPARE(payerOf({"C2", "001"}), QString("Acme"));
    QCOMPARE(payerOf({"C4", "001"}), QString("Open"));
}

void TestTable::indexFieldNames_data()
{
    QTest::addColumn<QString>("fields");
    // An index whose fields are these or begin with them: else the table does not open.
    QTest::addColumn<bool>("opens");
    QTest::newRow("exact") << "ChartNumber;Measure" << true;
    QTest::newRow("any letter case") << "CHARTNUMBER;MEASURE" << true;
    QTest::newRow("leading field of an index") << "chartnumber" << true;
    QTest::newRow("the other tag") << "InsuranceName;Measure" << true;
    QTest::newRow("second field alone") << "Measure" << false;
    QTest::newRow("fields in another order") << "Measure;ChartNumber" << false;
    QTest::newRow("longer than the index") << "ChartNumber;Measure;Diagnosis" << false;
    QTest::newRow("unknown field") << "Payer" << false;
}

void TestTable::indexFieldNames()
{
    QFETCH(QString, fields);
    QFETCH(bool, opens);
    m_table->close();
    m_table->setIndexFieldNames(fields);
    if (!opens) {
        const QString message = messageOf<DatabaseError>([&] { m_table->open(); });
        QCOMPARE(message,
                 QString("tblPQRSTemp: The table %1PQRSTemp.adt has no index on the fields %2")
                     .arg(m_folder, fields));
        QVERIFY(!m_table->isActive());
        return;
    }
    m_table->open();
    QCOMPARE(m_table->recordCount(), 4);
}

void TestTable::indexChangeOnAnOpenTable()
{
    QSignalSpy changed(m_table, &Table::orderChanged);
    QVERIFY(findRow(*m_table, {"C2", "001"}));
    m_table->setIndexFieldNames("InsuranceName;Measure");
    QCOMPARE(changed.count(), 1);
    // The row stays.
    QCOMPARE(current(), QString("C2/001"));
    const QString message =
        messageOf<DatabaseError>([&] { m_table->setIndexFieldNames("Diagnosis"); });
    QVERIFY2(message.startsWith("tblPQRSTemp: ") && message.contains("Diagnosis"),
             qPrintable(message));
    QCOMPARE(m_table->indexFieldNames(), QString("InsuranceName;Measure"));
    QCOMPARE(changed.count(), 1);
}

void TestTable::charWidths_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fits");
    QTest::newRow("Char(10) full") << "Diagnosis"
                                   << "ABCDEFGHIJ" << true;
    QTest::newRow("Char(10) one over") << "Diagnosis"
                                       << "ABCDEFGHIJK" << false;
    QTest::newRow("trailing blanks do not count") << "Diagnosis"
                                                  << "ABCDEFGHIJ   " << true;
    QTest::newRow("Char(1)") << "Gender"
                             << "FM" << false;
    QTest::newRow("Char(50) over") << "ChartNumber" << QString(51, 'X') << false;
}

void TestTable::charWidths()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, fits);
    m_table->append();
    m_table->setFieldValue("ChartNumber", "C3");
    m_table->setFieldValue("Measure", "001");
    m_table->setFieldValue(field, value);
    if (fits) {
        m_table->post();
        QCOMPARE(m_table->fieldAsString(field), value.trimmed());
        QCOMPARE(m_table->recordCount(), 5);
        return;
    }
    const QString message = messageOf<DatabaseError>([&] { m_table->post(); });
    QVERIFY2(message.startsWith("tblPQRSTemp: The value for field " + field), qPrintable(message));
    // Nothing was written; the row can still be put right or given up.
    QVERIFY(m_table->isEditing());
    QCOMPARE(m_table->recordCount(), 4);
    m_table->cancel();
    QCOMPARE(querySql(m_folder + "PQRSTemp.adt", "SELECT count(*) FROM PQRSTemp"),
             QStringList{"4"});
}

void TestTable::appendedTextsAsStored_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored"); // as the file holds it, in hexadecimal UTF-8
    QTest::newRow("plain") << "Acme"
                           << "41636D65";
    QTest::newRow("trailing blanks") << "Acme   "
                                     << "41636D65";
    QTest::newRow("blanks inside kept") << "A c "
                                        << "412063";
    QTest::newRow("blanks only") << "   "
                                 << "";
    QTest::newRow("not ASCII after ASCII") << QString("Caf") + QChar(0xE9) + "  "
                                           << "436166C3A9";
    QTest::newRow("not ASCII first") << QString(QChar(0x20AC)) + "5 "
                                     << "E282AC35";
}

void TestTable::appendedTextsAsStored()
{
    // A run's rows keep their texts without trailing blanks, as a posted row does.
    QFETCH(QString, value);
    QFETCH(QString, stored);
    const QStringList fields{"ChartNumber", "Measure", "InsuranceName"};
    const QVariant values[] = {QString("C9"), QString("001"), value};
    m_table->appendRow(fields, values);
    QCOMPARE(querySql(m_folder + "PQRSTemp.adt",
                      "SELECT hex(InsuranceName) FROM PQRSTemp WHERE ChartNumber = 'C9'"),
             QStringList{stored});
}

void TestTable::editDeleteAndGoto()
{
    QSignalSpy posted(m_table, &Table::rowPosted);
    QSignalSpy deleted(m_table, &Table::rowDeleted);
    QVERIFY(findRow(*m_table, {"C1", "047"}));
    const qint64 id = m_table->currentRowId();
    m_table->edit();
    m_table->setFieldValue("Diagnosis", "E11.9");
    m_table->setFieldValue("CaseNumber", "17");
    m_table->post();
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.at(0).at(0).toLongLong(), id);
    QCOMPARE(posted.at(0).at(1).toBool(), false);
    QCOMPARE(m_table->fieldValue("CaseNumber"), QVariant(qint64(17)));

    QVERIFY(messageOf<DatabaseError>([&] {
                m_table->setFieldValue("Gender", "F");
            }).startsWith("tblPQRSTemp: "));
    QCOMPARE(messageOf<ConversionError>([&] {
                 m_table->edit();
                 m_table->setFieldValue("ClaimNumber", "12x");
                 m_table->post();
             }).left(13),
             QString("tblPQRSTemp: "));
    m_table->cancel();
    QCOMPARE(m_table->fieldAsString("ClaimNumber"), QString());

    // A deleted row leaves the table standing on none.
    m_table->deleteRow();
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toLongLong(), id);
    QCOMPARE(m_table->currentRowId(), -1);
    QCOMPARE(current(), QString("/"));
    QVERIFY(messageOf<DatabaseError>([&] { m_table->deleteRow(); }).startsWith("tblPQRSTemp: "));
    QVERIFY(findRow(*m_table, {"C2", "047"}));
    m_table->deleteRow();
    QCOMPARE(m_table->recordCount(), 2);

    QVERIFY(!m_table->gotoRowId(id));
    QVERIFY(findRow(*m_table, {"C1"}));
    const qint64 first = m_table->currentRowId();
    QVERIFY(findRow(*m_table, {"C2"}));
    QVERIFY(m_table->gotoRowId(first));
    QCOMPARE(current(), QString("C1/001"));
}

void TestTable::cancelledAppendRestoresTheRow_data()
{
    QTest::addColumn<QString>("reachedBy");
    QTest::newRow("a find") << "find";
    QTest::newRow("a row id") << "goto";
    QTest::newRow("a post") << "post";
}

void TestTable::cancelledAppendRestoresTheRow()
{
    QFETCH(QString, reachedBy);
    if (reachedBy == "find") {
        QVERIFY(findRow(*m_table, {"C1", "047"}));
    } else if (reachedBy == "goto") {
        QVERIFY(findRow(*m_table, {"C1", "047"}));
        const qint64 id = m_table->currentRowId();
        QVERIFY(findRow(*m_table, {"C2"}));
        QVERIFY(m_table->gotoRowId(id));
    } else {
        findRow(*m_table, {"C1", "047"});
        m_table->edit();
        m_table->setFieldValue("Diagnosis", "E11.9");
        m_table->post();
    }
    const qint64 id = m_table->currentRowId();
    m_table->append();
    m_table->setFieldValue("ChartNumber", "C9");
    m_table->setFieldValue("InsuranceName", "Omega");
    m_table->cancel();
    QCOMPARE(m_table->currentRowId(), id);
    QCOMPARE(current() + "/" + m_table->fieldAsString("InsuranceName"), QString("C1/047/Acme"));
    QCOMPARE(m_table->recordCount(), 4);
}

void TestTable::previousRunsTableIsWritable()
{
    m_table->close();
    // A later run of the program: the results table opens for editing, the supplied measure
    // table does not.
    PqrsDatasets later;
    later.connKestrowan->setConnectPath(m_folder);
    later.tblPQRSTemp->setIndexFieldNames("ChartNumber;Measure");
    later.tblPQRSTemp->open();
    QVERIFY(findRow(*later.tblPQRSTemp, {"C2", "047"}));
    later.tblPQRSTemp->edit();
    later.tblPQRSTemp->setFieldValue("Diagnosis", "Z00.00");
    later.tblPQRSTemp->post();
    later.tblPQRSTemp->flush();
    QCOMPARE(
        querySql(m_folder + "PQRSTemp.adt",
                 "SELECT Diagnosis FROM PQRSTemp WHERE ChartNumber = 'C2' AND Measure = '047'"),
        QStringList{"Z00.00"});

    QFile measures(m_folder + "2016PQRSMeasures.adt");
    QVERIFY(measures.open(QIODevice::ReadOnly));
    const QByteArray before = measures.readAll();
    measures.close();
    later.PQRSMeasures->setTableName("2016PQRSMeasures.adt");
    later.PQRSMeasures->open();
    const QString message = messageOf<DatabaseError>([&] {
        later.PQRSMeasures->append();
        later.PQRSMeasures->setFieldValue("Measure", "999");
        later.PQRSMeasures->post();
    });
    QVERIFY2(message.startsWith("PQRSMeasures: ") && message.contains("readonly"),
             qPrintable(message));
    QVERIFY(measures.open(QIODevice::ReadOnly));
    QCOMPARE(measures.readAll(), before);
}

void TestTable::lockedResultsFile()
{
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open((m_folder + "PQRSTemp.adt").toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer timer;
    timer.start();
    const QString message = messageOf<DatabaseError>([&] { addResult("C7", "001", "Acme"); });
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(message,
             "tblPQRSTemp: The table is locked by another user: " + m_folder + "PQRSTemp.adt");
    m_table->cancel();
    m_table->close();
    QCOMPARE(messageOf<DatabaseError>([&] { m_table->open(); }),
             "tblPQRSTemp: The table file is locked by another user: " + m_folder + "PQRSTemp.adt");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    m_table->open();
    QCOMPARE(m_table->recordCount(), 4);
}

void TestTable::postedRowsReachOtherReaders()
{
    addResult("C3", "001", "Acme");
    addResult("C4", "001", "Acme");
    // Tables of this program see a posted row at once, in this program or a later one.
    addResult("C5", "001", "Acme");
    PqrsDatasets other;
    other.connKestrowan->setConnectPath(m_folder);
    other.tblPQRSTemp->setIndexFieldNames("ChartNumber;Measure");
    other.tblPQRSTemp->open();
    QCOMPARE(other.tblPQRSTemp->recordCount(), 7);
    QVERIFY(findRow(*other.tblPQRSTemp, {"C5", "001"}));
    other.tblPQRSTemp->close();

    // Another program sees them once they are flushed, or the table closes.
    addResult("C6", "001", "Acme");
    m_table->flush();
    QCOMPARE(querySql(m_folder + "PQRSTemp.adt", "SELECT count(*) FROM PQRSTemp"),
             QStringList{"8"});
    addResult("C7", "001", "Acme");
    m_table->close();
    QCOMPARE(querySql(m_folder + "PQRSTemp.adt", "SELECT count(*) FROM PQRSTemp"),
             QStringList{"9"});
}

namespace {
int committedRows(const QString& file, const QString& where = QString())
{
    return querySql(file, "SELECT count(*) FROM PQRSTemp" + where).value(0).toInt();
}
} // namespace

void TestTable::postIsCommittedBeforeItReturns()
{
    // One row edited in the grid is in the file when post returns; a post that cannot commit
    // says so, writes nothing and keeps the edit to be posted again.
    const QString file = m_folder + "PQRSTemp.adt";
    addResult("C3", "001", "Acme");
    QCOMPARE(committedRows(file), 5);

    OtherReader reader(file);
    QVERIFY(reader.isReading());
    m_table->edit();
    m_table->setFieldValue("InsuranceName", "Omega");
    QCOMPARE(messageOf<DatabaseError>([&] { m_table->post(); }),
             "tblPQRSTemp: The table is locked by another user: " + file);
    QVERIFY(m_table->isEditing());
    reader.stop();
    QCOMPARE(committedRows(file, " WHERE InsuranceName = 'Omega'"), 0);
    m_table->post();
    QCOMPARE(committedRows(file, " WHERE InsuranceName = 'Omega'"), 1);
    QCOMPARE(committedRows(file), 5);
}

void TestTable::groupedPostsAreCommittedByAge()
{
    // A run's rows go to the file a group at a time, once the group is a second old, while this
    // table sees every row at once.
    const QString file = m_folder + "PQRSTemp.adt";
    qint64 clock = 0;
    m_table->setClock([&clock] { return clock; });
    m_table->setGroupedCommits(true);
    addResult("S1", "001", "Acme");
    clock = 999;
    addResult("S2", "001", "Acme");
    QCOMPARE(committedRows(file), 4);
    QCOMPARE(m_table->recordCount(), 6);
    QVERIFY(findRow(*m_table, {"S1", "001"}));
    clock = 1000;
    addResult("S3", "001", "Acme");
    QCOMPARE(committedRows(file), 6);
    m_table->flush();
    QCOMPARE(committedRows(file), 7);
    m_table->setClock({});
}

void TestTable::groupsGrowWithTheRowsCommitted()
{
    // A group a second old waits until it holds as many rows as the run's groups committed
    // before it: a long run commits a few times, not once a second.
    const QString file = m_folder + "PQRSTemp.adt";
    qint64 clock = 0;
    m_table->setClock([&clock] { return clock; });
    m_table->setGroupedCommits(true);
    const struct
    {
        const char* chart;
        int committed; // rows in the file after this row's post
    } posts[] = {{"G1", 4}, {"G2", 5}, {"G3", 6}, {"G4", 6}, {"G5", 8},
                 {"G6", 8}, {"G7", 8}, {"G8", 8}, {"G9", 12}};
    for (const auto& post : posts) {
        addResult(post.chart, "001", "Acme");
        QVERIFY2(committedRows(file) == post.committed, post.chart);
        clock += 1000;
    }
    QCOMPARE(m_table->recordCount(), 13);
    m_table->flush();
    QCOMPARE(committedRows(file), 13);
    // Turned on again, grouping starts from one row.
    m_table->setGroupedCommits(true);
    addResult("H1", "001", "Acme");
    clock += 1000;
    addResult("H2", "001", "Acme");
    QCOMPARE(committedRows(file), 14);
    m_table->flush();
    m_table->setClock({});
}

void TestTable::groupThatCannotBeCommittedFailsThePost()
{
    // A group that another program keeps from its commit fails the post that tried, before the
    // new row is written; the group is kept and goes with the next commit.
    const QString file = m_folder + "PQRSTemp.adt";
    qint64 clock = 0;
    m_table->setClock([&clock] { return clock; });
    m_table->setGroupedCommits(true);
    addResult("S1", "001", "Acme");
    OtherReader reader(file);
    QVERIFY(reader.isReading());
    clock = 2000;
    QCOMPARE(messageOf<DatabaseError>([&] { addResult("S2", "001", "Acme"); }),
             "tblPQRSTemp: The table is locked by another user: " + file);
    QVERIFY(m_table->isEditing());
    reader.stop();
    m_table->post();
    m_table->flush();
    QCOMPARE(committedRows(file), 6);
    QVERIFY(findRow(*m_table, {"S2", "001"}));
    m_table->setClock({});
}

QTEST_GUILESS_MAIN(TestTable)
#include "tst_table.moc"
