// What a run reads of a genuine practice's files, and what it leaves alone: a field it reads
// that is missing or of a type it cannot decode stops the run before the last results are
// dropped, naming the file and the field; a field nothing reads may hold anything; a date
// outside the calendar is passed over.

#include "AppError.h"
#include "Fixtures.h"
#include "ListSink.h"
#include "PQRSProcess.h"
#include "PqrsDatasets.h"
#include "PracticeFixture.h"
#include "TextListSink.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using Fixtures::messageOf;

namespace {
// A genuine table file's bytes, changed in place: a field's descriptor or a record's field.
class GenuineFile
{
public:
    explicit GenuineFile(const QString& path) : m_file(path)
    {
        QVERIFY(m_file.open(QIODevice::ReadWrite));
        m_bytes = m_file.readAll();
    }
    ~GenuineFile()
    {
        m_file.seek(0);
        m_file.write(m_bytes);
    }

    // The offset of the named field's descriptor.
    int descriptor(const QByteArray& name) const
    {
        const int fields = qFromLittleEndian<quint16>(m_bytes.constData() + 358);
        for (int i = 0; i < fields; ++i) {
            const int at = 400 + i * 200;
            if (QByteArray(m_bytes.constData() + at) == name)
                return at;
        }
        qFatal("no field %s", name.constData());
    }
    void setType(const QByteArray& field, quint16 type)
    {
        qToLittleEndian<quint16>(type, m_bytes.data() + descriptor(field) + 129);
    }
    void rename(const QByteArray& field, const QByteArray& name)
    {
        char* at = m_bytes.data() + descriptor(field);
        memset(at, 0, 128);
        memcpy(at, name.constData(), size_t(name.size()));
    }
    void setRecordInt32(int record, const QByteArray& field, qint32 value)
    {
        qToLittleEndian<qint32>(value, recordField(record, field));
    }
    void setRecordByte(int record, const QByteArray& field, char value)
    {
        *recordField(record, field) = value;
    }

private:
    char* recordField(int record, const QByteArray& field)
    {
        const int dataOffset = int(qFromLittleEndian<quint32>(m_bytes.constData() + 32));
        const int length = int(qFromLittleEndian<quint32>(m_bytes.constData() + 36));
        const int offset =
            qFromLittleEndian<quint16>(m_bytes.constData() + descriptor(field) + 131);
        return m_bytes.data() + dataOffset + record * length + offset;
    }

    QFile m_file;
    QByteArray m_bytes;
};

void pointAt(PqrsDatasets& data, const PracticeFixture& practice)
{
    data.connMedisoft->setConnectPath(practice.practiceDir() + "/mwddf.add");
    data.connKestrowan->setConnectPath(practice.kestrowanDir());
}

const QStringList kTwoPatients{"2016-02-01;P1;1;100;A;83036;250.00",
                               "2016-03-01;P2;2;200;A;99213;401.9"};
const QStringList kTwoRows{"P1|001|Diabetes|1|100|E11.9|83036|Aetna",
                           "P2|236|Controlling High Blood Pressure|2|200|I10|99213|Medicare"};
} // namespace

class TestGenuineReads : public QObject
{
    Q_OBJECT

private slots:
    void fieldsOfTheFiles_data();
    void fieldsOfTheFiles();
    void recordsThatDoNotDecode_data();
    void recordsThatDoNotDecode();
    void datesOutsideTheCalendar_data();
    void datesOutsideTheCalendar();
};

void TestGenuineReads::fieldsOfTheFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("renamedTo"); // empty: the field's type becomes code 99
    QTest::addColumn<QString>("error");        // empty: the run goes on as before

    QTest::newRow("a procedure code of a type not known")
        << "MWTRN.ADT" << QByteArray("Procedure Code") << QByteArray()
        << "qryDateOfService: %1: field Procedure Code has the type code 99, which this program "
           "cannot read";
    QTest::newRow("a carrier name of a type not known")
        << "MWINS.ADT" << QByteArray("Name") << QByteArray()
        << "tblMWINS: %1: field Name has the type code 99, which this program cannot read";
    QTest::newRow("the last diagnosis column missing")
        << "MWTRN.ADT" << QByteArray("Diagnosis_Code8") << QByteArray("Diagnosis_CodeX")
        << "qryMWTRN: The table MWTRN has no field Diagnosis_Code8 (%1)";
    QTest::newRow("the diagnoses' ICD-10 codes missing")
        << "MWDIA.ADT" << QByteArray("Code 3") << QByteArray("Code 9")
        << "tblMWDIA: The table MWDIA has no field Code 3 (%1)";
    QTest::newRow("units, which nothing reads, of a type not known")
        << "MWTRN.ADT" << QByteArray("Units") << QByteArray() << "";
    QTest::newRow("a second carrier, which nothing reads, of a type not known")
        << "MWCLA.ADT" << QByteArray("Insurance Carrier 2") << QByteArray() << "";
}

void TestGenuineReads::fieldsOfTheFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, renamedTo);
    QFETCH(QString, error);

    PracticeFixture practice(kTwoPatients, PracticeFormat::Adt);
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    // The last results, which a run that cannot read its data keeps whole.
    const QStringList lastResults = practice.results();
    QCOMPARE(lastResults, kTwoRows);

    const QString path = practice.practiceDir() + "/" + file;
    {
        GenuineFile genuine(path);
        if (renamedTo.isEmpty())
            genuine.setType(field, 99);
        else
            genuine.rename(field, renamedTo);
    }
    const QString message = messageOf<AppError>([&] { PQRSProcess(data, {}, list); });
    if (error.isEmpty()) {
        QCOMPARE(message, QString("<no error>"));
        QCOMPARE(practice.results(), kTwoRows);
        QCOMPARE(list.lines.size(), 3);
        return;
    }
    QCOMPARE(message, error.arg(path));
    QCOMPARE(list.lines.size(), 1);
    QCOMPARE(practice.results(), lastResults);
}

void TestGenuineReads::recordsThatDoNotDecode_data()
{
    // "Transaction Type" is declared Numeric: its 'A' is no number, a '1' is.
    QTest::addColumn<char>("firstRecordsType");

    QTest::newRow("the first record") << 'A';
    QTest::newRow("a record after one that decodes") << '1';
}

void TestGenuineReads::recordsThatDoNotDecode()
{
    QFETCH(char, firstRecordsType);
    PracticeFixture practice(kTwoPatients, PracticeFormat::Adt);
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    PQRSProcess(data, {}, list);
    const QString path = practice.practiceDir() + "/MWTRN.ADT";
    {
        GenuineFile genuine(path);
        genuine.setType("Transaction Type", 2);
        genuine.setRecordByte(0, "Transaction Type", firstRecordsType);
    }
    const QString message = messageOf<AppError>([&] { PQRSProcess(data, {}, list); });
    QCOMPARE(message,
             QString("qryMWTRN: %1: field Transaction Type: 'A' is not a number").arg(path));
    QCOMPARE(list.lines.size(), 1);
    QCOMPARE(practice.results(), kTwoRows);
}

void TestGenuineReads::datesOutsideTheCalendar_data()
{
    QTest::addColumn<qint32>("day"); // the Julian day number written into P1's "Date From"

    QTest::newRow("before the year 1") << qint32(1);
    QTest::newRow("negative") << qint32(-5);
    QTest::newRow("after the year 9999") << qint32(0x7FFFFFF0);
}

void TestGenuineReads::datesOutsideTheCalendar()
{
    QFETCH(qint32, day);
    // P1's own transaction would confirm it; without a date in the year it is no row at all.
    PracticeFixture practice(kTwoPatients + QStringList{"2016-02-01;P1;1;100;A;83036;"},
                             PracticeFormat::Adt);
    {
        GenuineFile genuine(practice.practiceDir() + "/MWTRN.ADT");
        genuine.setRecordInt32(0, "Date From", day);
    }
    PqrsDatasets data;
    pointAt(data, practice);
    ListSink list;
    const PqrsRunStats stats = PQRSProcess(data, {}, list);
    QCOMPARE(stats.transactionRows, qint64(1));
    QCOMPARE(list.lines.size(), 2);
    QCOMPARE(practice.results(), kTwoRows.mid(1));
}

QTEST_GUILESS_MAIN(TestGenuineReads)
#include "tst_genuine_reads.moc"
