// The creation script of the results table and deleting a table with its files.
#include "AppError.h"
#include "Fixtures.h"
#include "PqrsDatasets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Fixtures;

class TestScript : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createsTheResultsTable();
    void existingTableIsAnError();
    void failingScriptLeavesNoFile_data();
    void failingScriptLeavesNoFile();
    void deleteTableRemovesItsFiles();

private:
    // Hidden files are listed too, and sorting by name gives a fixed order, so a leftover index,
    // journal or WAL file shows up in the comparisons.
    QStringList folderEntries() const
    {
        return QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<PqrsDatasets> m_data;
};

void TestScript::init()
{
    QVERIFY(m_dir.isValid());
    // m_dir lives as long as the test object, so each test's init reuses the same temporary folder
    // and its files.
    m_folder = writeCompanionFolder(m_dir.path(), {{"001", "Diabetes", "I10", "E11.9"}});
    // Removes the results file that an earlier test created, so each test starts with only the
    // supplied measure table in the folder.
    QFile::remove(m_folder + "PQRSTemp.adt");
    // Replacing m_data destroys the previous test's datasets before the new ones are bound to the
    // folder.
    m_data = std::make_unique<PqrsDatasets>();
    m_data->connKestrowan->setConnectPath(m_folder);
}

void TestScript::createsTheResultsTable()
{
    m_data->mkPQRSTemp->execScript();
    const QString file = m_folder + "PQRSTemp.adt";
    QVERIFY(QFile::exists(file));
    // The mask keeps the owner, user, group and other bits, so this requires read and write for
    // the owner only, with no execute bit and nothing for group or others.
    QCOMPARE(QFile::permissions(file) & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // Only the measure table and the new results file are present, so the script's index step
    // leaves no separate index file beside the table.
    QCOMPARE(folderEntries(), QStringList({"2016PQRSMeasures.adt", "PQRSTemp.adt"}));

    // Lists each index of PQRSTemp as its name followed by its columns joined with ';', ordered by
    // index name, so the expected strings fix both the index names and their column order.
    const QStringList tags = querySql(
        file,
        "SELECT name || ':' || (SELECT group_concat(name, ';') FROM pragma_index_info(l.name))"
        " FROM pragma_index_list('PQRSTemp') l ORDER BY name");
    QCOMPARE(tags,
             QStringList({"IDXPayerMeasure:InsuranceName;Measure", "PRIMARY:ChartNumber;Measure"}));

    Table* t = m_data->tblPQRSTemp;
    t->setIndexFieldNames("ChartNumber;Measure");
    t->open();
    QCOMPARE(t->fieldNames(),
             QStringList({"PQRSTopic", "Measure", "ChartNumber", "FirstName", "LastName",
                          "CaseNumber", "ClaimNumber", "Diagnosis", "ProcedureCode",
                          "InsuranceName", "IsMedicare", "PlaceOfService", "Gender", "DOB"}));
    QCOMPARE(t->recordCount(), 0);
    // The results table is written by this program.
    t->append();
    t->setFieldValue("ChartNumber", "C1");
    t->setFieldValue("Measure", "001");
    t->setFieldValue("CaseNumber", 12);
    t->setFieldValue("DOB", QDate(1950, 2, 3));
    t->post();
    QCOMPARE(t->recordCount(), 1);
    QCOMPARE(t->fieldAsString("CaseNumber"), QString("12"));
    // DOB reads back as a date and CaseNumber as the text "12", so the declared field types
    // survive the round trip.
    QCOMPARE(t->fieldValue("DOB"), QVariant(QDate(1950, 2, 3)));
    QCOMPARE(t->fieldAsString("FirstName"), QString());
}

void TestScript::existingTableIsAnError()
{
    m_data->mkPQRSTemp->execScript();
    QFile file(m_folder + "PQRSTemp.adt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's bytes are kept so the failed second run can be shown to have left it untouched.
    const QByteArray before = file.readAll();
    file.close();
    const QString message = messageOf<DatabaseError>([&] { m_data->mkPQRSTemp->execScript(); });
    QCOMPARE(message, "mkPQRSTemp: The table file already exists: " + m_folder + "PQRSTemp.adt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestScript::failingScriptLeavesNoFile_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");
    // Each row names a piece of the script text to replace and the error message it must then
    // produce.
    QTest::newRow("index on a missing field") << "'InsuranceName;Measure'"
                                              << "'InsuranceName;Payer'"
                                              << "no such column";
    QTest::newRow("unknown procedure") << "sp_CreateIndex90( 'PQRSTemp', 'PQRSTemp.adi', 'IDX"
                                       << "sp_Nothing( 'PQRSTemp', 'PQRSTemp.adi', 'IDX"
                                       << "Unknown procedure sp_Nothing";
    QTest::newRow("unknown field type") << "DOB Date"
                                        << "DOB Blurb"
                                        << "Unsupported type Blurb";
    QTest::newRow("index on another table") << "'PQRSTemp', 'PQRSTemp.adi', 'IDX"
                                            << "'Other', 'Other.adi', 'IDX"
                                            << "which the script does not create";
    QTest::newRow("another statement")
        << "EXECUTE PROCEDURE sp_CreateIndex90( 'PQRSTemp', 'PQRSTemp.adi', 'IDX"
        << "Drop Table PQRSTemp; EXECUTE PROCEDURE sp_CreateIndex90( 'PQRSTemp', 'PQRSTemp.adi', "
           "'IDX"
        << "runs only Create Table and EXECUTE PROCEDURE statements: Drop Table PQRSTemp";
}

void TestScript::failingScriptLeavesNoFile()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    QString text = m_data->mkPQRSTemp->sql();
    // This check keeps a row from passing with an unchanged script if its text is no longer in the
    // script.
    QVERIFY(text.contains(from));
    text.replace(from, to);
    m_data->mkPQRSTemp->setSql(text);
    const QString message = messageOf<DatabaseError>([&] { m_data->mkPQRSTemp->execScript(); });
    QVERIFY2(message.startsWith("mkPQRSTemp: ") && message.contains(error), qPrintable(message));
    // After any failure the folder again holds only the measure table, so no partly built results
    // file is left behind.
    QCOMPARE(folderEntries(), QStringList({"2016PQRSMeasures.adt"}));
}

void TestScript::deleteTableRemovesItsFiles()
{
    m_data->mkPQRSTemp->execScript();
    Table* t = m_data->tblPQRSTemp;
    t->open();
    // Deleting a table that is still open fails and names the table.
    QVERIFY(messageOf<DatabaseError>([&] { t->deleteTable(); }).startsWith("tblPQRSTemp: "));
    // A closed table leaves its file attached to the connection; the delete lets go of it.
    t->close();
    // Empty side files are created so the check below also covers their removal along with the
    // table file.
    for (const char* side : {"PQRSTemp.adi", "PQRSTemp.adt-journal", "PQRSTemp.adt-wal"}) {
        QFile f(m_folder + side);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    t->deleteTable();
    QCOMPARE(folderEntries(), QStringList({"2016PQRSMeasures.adt"}));

    // The next run creates it again and another table finds the new one's rows.
    m_data->mkPQRSTemp->execScript();
    t->open();
    t->append();
    t->setFieldValue("ChartNumber", "C1");
    t->post();
    // A second table on the same connection, opened by file name, finds the row posted through t,
    // so the connection now reads the newly created file rather than the deleted one.
    Table other("tblOther", m_data->connKestrowan);
    other.setTableName("PQRSTemp.adt");
    other.open();
    QCOMPARE(other.recordCount(), 1);
}

QTEST_GUILESS_MAIN(TestScript)
#include "tst_script.moc"
