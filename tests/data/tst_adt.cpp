// The reader of Advantage table and dictionary files: engine-written samples read against an
// independent decoding, files written here read back, and damaged files refused by name.

#include "AdtDictionary.h"
#include "AdtDictionaryWriter.h"
#include "AdtFieldValue.h"
#include "AdtFormat.h"
#include "AdtTableFile.h"
#include "AdtTableWriter.h"
#include "AppError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

// Field f of record as the one decoder gives it, in the types the samples' JSON speaks of.
QVariant asVariant(AdtTableFile& file, int f, const char* record)
{
    std::string scratch;
    // The decoder's result carries a kind plus per-kind members (integer, real, day, bytes); only
    // the member matching v.kind is read below.
    const AdtScalar v = AdtFieldValue::read(file, f, record, scratch);
    const AdtField& field = file.fields().at(size_t(f));
    const uint16_t type = field.type;
    // The program reads a NULL text as the empty text; the engine's own reading, which the
    // samples hold, tells it by its bytes, all NUL.
    const bool text = type == Adt::Character || type == Adt::CICharacter || type == Adt::NChar;
    // Checked before the decoder's kind, so for these three types an all-NUL field gives NULL
    // whatever the decoder returned.
    if (text &&
        QByteArray(record + field.offset, field.length).count('\0') == qsizetype(field.length))
        return QVariant();
    // Built before the switch because Time, TimeStamp and ModTime come back as the Text kind and
    // are parsed from this string after it.
    const QString value = QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size()));
    switch (v.kind) {
    case AdtScalar::Null:
        return QVariant();
    case AdtScalar::Integer:
        // Logical values come back as integers, so the field type decides between bool and qint64
        // and the JSON side compares a bool with true or false.
        return type == Adt::Logical ? QVariant(v.integer != 0) : QVariant(qint64(v.integer));
    case AdtScalar::Real:
        return v.real;
    case AdtScalar::Day:
        // The decoder's day is a Julian day number, which QDate converts directly.
        return QDate::fromJulianDay(v.day);
    case AdtScalar::Blob:
        return QByteArray(v.bytes.data(), qsizetype(v.bytes.size()));
    case AdtScalar::Text:
        break;
    }
    // Only the Text kind reaches here; time types are parsed from their text, anything else is
    // returned as the text itself.
    if (type == Adt::Time)
        return QTime::fromString(value, QStringLiteral("HH:mm:ss.zzz"));
    if (type == Adt::TimeStamp || type == Adt::ModTime)
        return QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return value;
}

// Every live record of a file, field by field.
QList<QList<QVariant>> readAll(AdtTableFile& file)
{
    QList<QList<QVariant>> rows;
    QByteArray block;
    // One read fetches every record, live or deleted, into block; record r then starts at r times
    // the record length.
    file.readRecords(0, file.recordCount(), block);
    for (uint32_t r = 0; r < file.recordCount(); ++r) {
        const char* record = block.constData() + size_t(r) * file.recordLength();
        // Deleted records keep their place in the file, so they are skipped here and the row list
        // can be shorter than recordCount.
        if (AdtTableFile::isDeleted(record))
            continue;
        QList<QVariant> row;
        for (int f = 0; f < int(file.fields().size()); ++f)
            row.append(asVariant(file, f, record));
        rows.append(row);
    }
    return rows;
}

// A value as the sample's JSON writes it.
QJsonValue asJson(const QVariant& v)
{
    // An invalid QVariant is the NULL asVariant gives, and it must match the sample's JSON null.
    if (!v.isValid())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        // Written with milliseconds and a T between date and time, the form the samples' JSON uses
        // for timestamps.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
        // Integers become doubles so they compare as JSON numbers with the parsed sample and take
        // the fuzzy branch of the comparison.
        return double(v.toLongLong());
    case QMetaType::Double:
        return v.toDouble();
    default:
        return v.toString();
    }
}

// Runs action and returns the AppError's message, or an empty string when it returned normally;
// any other exception passes through.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // On failure QVERIFY and QCOMPARE mark the test failed but return only from this void helper,
    // so the caller continues with a missing or partial file.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A small table of the practice's kind of fields.
AdtTableWriter sampleTable()
{
    // Three records: the first fills every field, the second is written deleted, and the third is
    // NULL everywhere except Code, which holds only blanks, and Row.
    AdtTableWriter w;
    w.addField(QStringLiteral("Chart Number"), Adt::Character, 8);
    w.addField(QStringLiteral("Code"), Adt::CICharacter, 6);
    w.addField(QStringLiteral("Date From"), Adt::Date);
    w.addField(QStringLiteral("Claim Number"), Adt::Integer);
    w.addField(QStringLiteral("Amount"), Adt::Money);
    w.addField(QStringLiteral("Posted"), Adt::TimeStamp);
    w.addField(QStringLiteral("Paid"), Adt::Logical);
    w.addField(QStringLiteral("Units"), Adt::ShortInt);
    w.addField(QStringLiteral("Rate"), Adt::Double);
    w.addField(QStringLiteral("Fee"), Adt::Numeric, 8, 2);
    w.addField(QStringLiteral("At"), Adt::Time);
    w.addField(QStringLiteral("Row"), Adt::AutoInc);
    // Values follow the field order; the chart number has characters outside ASCII so the writer's
    // and reader's code-page conversions are both exercised.
    w.addRecord({QStringLiteral("MÜLLER€"), QStringLiteral("a1"), QDate(2016, 1, 5), 42, 39.99,
                 QDateTime(QDate(2016, 1, 5), QTime(10, 0)), true, 3, 0.5, 95.0, QTime(14, 30), 1});
    // The trailing true marks this record deleted.
    w.addRecord({QStringLiteral("GONE"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 2}, true);
    w.addRecord({{}, QStringLiteral("   "), {}, {}, {}, {}, {}, {}, {}, {}, {}, 3});
    return w;
}

} // namespace

class TestAdt : public QObject
{
    Q_OBJECT

private slots:
    void readsEngineWrittenSamples_data();
    void readsEngineWrittenSamples();
    void readsWhatTheWriterWrites();
    void findsFieldsAndFilesWithoutRegardToCase();
    void dictionaryNamesTableFiles();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void failsWhenCutShortWhileReading();
    void refusesMoreRecordsThanMemoryHolds();
    void readsLogicalBytes_data();
    void readsLogicalBytes();
    void readsMemoValues_data();
    void readsMemoValues();
};

void TestAdt::readsEngineWrittenSamples_data()
{
    QTest::addColumn<QString>("file");
    // Each row names a sample file; the test reads the same name with .json appended for the
    // expected header, fields and live records.
    QTest::newRow("AbrGru: ShortInt, Logical, Double, NULL integers") << "AbrGru.ADT";
    QTest::newRow("A: Date, Integer, Double, NULL text") << "A.ADT";
    QTest::newRow("test: 128-character name, AutoInc, CICharacter") << "test.adt";
}

void TestAdt::readsEngineWrittenSamples()
{
    QFETCH(QString, file);
    // PQRS_ADT_SAMPLES must be a string literal, since it is pasted onto the slash by literal
    // concatenation inside QStringLiteral.
    const QString path = QStringLiteral(PQRS_ADT_SAMPLES "/") + file;
    QFile jsonFile(path + QStringLiteral(".json"));
    QVERIFY(jsonFile.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(jsonFile.readAll()).object();

    // Opening reads the header and field descriptors; these are compared with the JSON before any
    // record is decoded.
    AdtTableFile table(path);
    const QJsonObject header = expected.value(QStringLiteral("header")).toObject();
    QCOMPARE(int(table.recordCount()), header.value(QStringLiteral("record_count")).toInt());
    QCOMPARE(int(table.recordLength()), header.value(QStringLiteral("record_length")).toInt());

    const QJsonArray fields = expected.value(QStringLiteral("fields")).toArray();
    QCOMPARE(int(table.fields().size()), fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        const QJsonObject f = fields.at(i).toObject();
        const AdtField& got = table.fields().at(size_t(i));
        QCOMPARE(got.name, f.value(QStringLiteral("name")).toString());
        QCOMPARE(int(got.type), f.value(QStringLiteral("type")).toInt());
        QCOMPARE(int(got.offset), f.value(QStringLiteral("offset")).toInt());
        QCOMPARE(int(got.length), f.value(QStringLiteral("length")).toInt());
        QCOMPARE(int(got.decimals), f.value(QStringLiteral("decimals")).toInt());
    }

    const QJsonArray records = expected.value(QStringLiteral("records")).toArray();
    // readAll skips deleted records, so the JSON is expected to list live records only, in file
    // order.
    const QList<QList<QVariant>> rows = readAll(table);
    QCOMPARE(rows.size(), records.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject record = records.at(r).toObject();
        for (int i = 0; i < fields.size(); ++i) {
            const QString name = table.fields().at(size_t(i)).name;
            // A name the JSON record lacks yields an undefined value, which never equals anything
            // asJson returns, so the check fails on it.
            const QJsonValue want = record.value(name);
            const QJsonValue got = asJson(rows.at(r).at(i));
            // qFuzzyCompare cannot compare a value with zero, so 1.0 is added to both sides; 0
            // against 0 becomes 1 against 1 and passes.
            if (want.isDouble() && got.isDouble())
                QVERIFY2(qFuzzyCompare(1.0 + want.toDouble(), 1.0 + got.toDouble()),
                         qPrintable(QStringLiteral("record %1 %2").arg(r + 1).arg(name)));
            else
                QVERIFY2(want == got, qPrintable(QStringLiteral("record %1 %2: %3 read as %4")
                                                     .arg(r + 1)
                                                     .arg(name, want.toVariant().toString(),
                                                          got.toVariant().toString())));
        }
    }
}

void TestAdt::readsWhatTheWriterWrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.ADT"));
    // The writer's output is read back by the reader class, so this checks the two agree on layout
    // and encoding.
    sampleTable().save(path);
    AdtTableFile table(path);
    QCOMPARE(table.kind(), AdtTableFile::Kind::Table);
    // recordCount includes the deleted record.
    QCOMPARE(table.recordCount(), 3u);
    const QList<QList<QVariant>> rows = readAll(table);
    QCOMPARE(rows.size(), 2); // the deleted record is skipped

    const QList<QVariant>& a = rows.at(0);
    QCOMPARE(a.at(0).toString(), QStringLiteral("MÜLLER€")); // cp1252 both ways, blanks dropped
    QCOMPARE(a.at(1).toString(), QStringLiteral("a1"));
    QCOMPARE(a.at(2).toDate(), QDate(2016, 1, 5));
    QCOMPARE(a.at(3).toLongLong(), 42);
    QCOMPARE(a.at(4).toDouble(), 39.99);
    QCOMPARE(a.at(5).toDateTime(), QDateTime(QDate(2016, 1, 5), QTime(10, 0)));
    QCOMPARE(a.at(6).toBool(), true);
    QCOMPARE(a.at(7).toLongLong(), 3);
    QCOMPARE(a.at(8).toDouble(), 0.5);
    QCOMPARE(a.at(9).toDouble(), 95.0);
    QCOMPARE(a.at(10).toTime(), QTime(14, 30));
    QCOMPARE(a.at(11).toLongLong(), 1);

    // Every NULL sentinel reads as NULL; a field of blanks is empty text, not NULL.
    const QList<QVariant>& b = rows.at(1);
    // b is the third record written, since readAll dropped the deleted second one.
    QVERIFY(!b.at(0).isValid());
    QCOMPARE(b.at(1), QVariant(QString()));
    // Indexes 2 to 10 cover every typed field between Code and Row; Row, an AutoInc holding 3, is
    // left out of the NULL check.
    for (int i = 2; i <= 10; ++i)
        QVERIFY2(!b.at(i).isValid(), qPrintable(table.fields().at(size_t(i)).name));
}

void TestAdt::findsFieldsAndFilesWithoutRegardToCase()
{
    QTemporaryDir dir;
    sampleTable().save(dir.filePath(QStringLiteral("T.ADT")));
    AdtTableFile table(dir.filePath(QStringLiteral("T.ADT")));
    // Indexes follow addField order: Claim Number was added fourth, giving 3; an unknown name
    // gives -1.
    QCOMPARE(table.fieldIndex(QStringLiteral("CLAIM NUMBER")), 3);
    QCOMPARE(table.fieldIndex(QStringLiteral("date from")), 2);
    QCOMPARE(table.fieldIndex(QStringLiteral("Missing")), -1);
}

void TestAdt::dictionaryNamesTableFiles()
{
    QTemporaryDir dir;
    // Files as a copy from Windows may name them: other letter case than the Table objects.
    sampleTable().save(dir.filePath(QStringLiteral("MWTRN.ADT")));
    // The dictionary entries below spell each of these two files in the other case, so resolution
    // must match names on disk without regard to case.
    sampleTable().save(dir.filePath(QStringLiteral("mwcla.adt")));
    // A folder whose name the code page holds in bytes 0x80 to 0x9F, which Latin-1 reads as
    // control characters.
    const QString folder = QStringLiteral("\u0160t\u20acff \u201cB\u201d");
    // The folder exists on disk under its Unicode name; the dictionary stores it in the code page
    // and the reader must decode it back to reach MWDIA.ADT.
    QVERIFY(QDir(dir.path()).mkdir(folder));
    sampleTable().save(dir.filePath(folder + QStringLiteral("/MWDIA.ADT")));
    const QString add = dir.filePath(QStringLiteral("mwddf.add"));
    // Paths are relative with backslashes; OLD's third value, true, marks it deleted, and no
    // MWINS.ADT is ever saved.
    writeAdtDictionary(add, {{QStringLiteral("MWTRN"), QStringLiteral(".\\mwtrn.adt")},
                             {QStringLiteral("MWCLA"), QStringLiteral(".\\MWCLA.ADT")},
                             {QStringLiteral("MWDIA"), folder + QStringLiteral("\\MWDIA.ADT")},
                             {QStringLiteral("OLD"), QStringLiteral(".\\old.adt"), true},
                             {QStringLiteral("MWINS"), QStringLiteral(".\\MWINS.ADT")}});

    // An .add file opens through AdtTableFile as well, and its kind must report a dictionary.
    QCOMPARE(AdtTableFile(add).kind(), AdtTableFile::Kind::Dictionary);
    const AdtDictionary dictionary(add);
    // tableFile returns the path of the file actually on disk, in its own case and with forward
    // slashes, not the dictionary's spelling.
    QCOMPARE(dictionary.tableFile(QStringLiteral("mwtrn")),
             dir.filePath(QStringLiteral("MWTRN.ADT")));
    QCOMPARE(dictionary.tableFile(QStringLiteral("MWCLA")),
             dir.filePath(QStringLiteral("mwcla.adt")));
    QCOMPARE(dictionary.tableFile(QStringLiteral("MWDIA")),
             dir.filePath(folder + QStringLiteral("/MWDIA.ADT")));

    // A deleted entry must read as no table of that name; an entry whose file is absent must name
    // the dictionary, the file and say it is missing.
    const QString deleted = errorOf([&] { dictionary.tableFile(QStringLiteral("OLD")); });
    QVERIFY2(deleted.contains(QLatin1String("no table OLD")), qPrintable(deleted));
    const QString missing = errorOf([&] { dictionary.tableFile(QStringLiteral("MWINS")); });
    QVERIFY2(missing.contains(add) && missing.contains(QLatin1String("MWINS.ADT")) &&
                 missing.contains(QLatin1String("missing")),
             qPrintable(missing));
}

void TestAdt::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("readField"); // -1: the error comes when the file opens
    QTest::addColumn<QString>("message");

    // good is a valid table; each row either shortens it or overwrites a few bytes with patched,
    // so that one header or descriptor check fails while the rest stay valid.
    const QByteArray good = sampleTable().bytes();
    const int recordLength = sampleTable().recordLength();
    // replace with an equal-length array overwrites in place, so the file keeps its size and only
    // the targeted bytes change.
    auto patched = [&](int offset, QByteArray with) {
        QByteArray b = good;
        b.replace(offset, with.size(), with);
        return b;
    };
    // Rows with -1 must fail in the constructor; only the last row opens and fails when field 1 is
    // asked to be readable.
    QTest::newRow("empty") << QByteArray() << -1 << "too short to be a table";
    QTest::newRow("header only in part") << good.left(399) << -1 << "too short to be a table";
    QTest::newRow("a text file") << QByteArray(500, 'x') << -1 << "not an Advantage table";
    // Dropping the last record's bytes leaves the header's record count larger than the data
    // holds.
    QTest::newRow("records missing")
        << good.left(good.size() - recordLength) << -1 << "shorter than its header says";
    QTest::newRow("data offset off")
        << patched(32, QByteArray("\x01\x00\x00\x00", 4)) << -1 << "may be encrypted";
    QTest::newRow("field past the record")
        << patched(400 + 131, QByteArray("\xF0\x00", 2)) << -1 << "outside the record";
    QTest::newRow("name not text")
        << patched(400, QByteArray("\x01\x9c\x07", 3)) << -1 << "may be encrypted";
    QTest::newRow("Integer of 3 bytes")
        << patched(400 + 200 * 3 + 135, QByteArray("\x03\x00", 2)) << -1 << "may be encrypted";
    // An unknown type code passes when the file opens and is refused only by requireReadable on
    // that field, with the code in the message.
    QTest::newRow("unknown type read")
        << patched(400 + 200 * 1 + 129, QByteArray("\x63\x00", 2)) << 1 << "type code 99";
}

void TestAdt::refusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, readField);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BAD.ADT"));
    // Errors must name the file's path as well as the problem, so both are checked.
    writeBytes(path, bytes);
    const QString error = errorOf([&] {
        AdtTableFile table(path);
        if (readField >= 0)
            table.requireReadable(readField);
    });
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestAdt::failsWhenCutShortWhileReading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.ADT"));
    sampleTable().save(path);
    // The table is opened while the file is whole, so the constructor's length check passes; after
    // truncation the shortfall shows only when readRecords reaches the missing bytes.
    AdtTableFile table(path);
    QVERIFY(QFile::resize(path, 400 + 200 * 12));
    QByteArray block;
    const QString error = errorOf([&] { table.readRecords(0, table.recordCount(), block); });
    QVERIFY2(error.contains(path) && error.contains(QLatin1String("cut short")), qPrintable(error));
}

void TestAdt::refusesMoreRecordsThanMemoryHolds()
{
    // A header declaring 2^32 - 1 records of 1 KiB, in a sparse file as long as they need: the
    // size check passes, so only the memory check stands between the reader and 4 TiB.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HUGE.ADT"));
    sampleTable().save(path);
    const uint32_t count = 0xFFFFFFFFu;
    const uint32_t length = 1024;
    uint32_t dataOffset = 0;
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray header = f.read(Adt::kHeaderSize);
        // The data offset is taken from the header the writer wrote, so the sparse file below ends
        // exactly where the declared records would.
        dataOffset = Adt::u32(reinterpret_cast<const unsigned char*>(header.constData()) +
                              Adt::Header::DataOffset);
        // put writes v least significant byte first at offset, replacing four header bytes.
        auto put = [&f](int offset, uint32_t v) {
            const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            QVERIFY(f.seek(offset));
            QCOMPARE(f.write(bytes, 4), qint64(4));
        };
        put(Adt::Header::RecordCount, count);
        put(Adt::Header::RecordLength, length);
    }
    // The size is computed in qint64: 4294967295 × 1024 = 4398046510080, far beyond uint32; f was
    // closed when its block ended, before the resize.
    QVERIFY(QFile::resize(path, qint64(dataOffset) + qint64(count) * length));

    // Constructing the table is enough; the refusal must come before any record is read.
    const QString error = errorOf([&] { AdtTableFile table(path); });
    QVERIFY2(error.startsWith(path + QStringLiteral(": the header declares 4294967295 records of "
                                                    "1024 bytes")),
             qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("more than this computer's memory")), qPrintable(error));
}

// The one field of a one-field table's only record, its bytes replaced by field.
QString oneFieldTable(const QString& folder, uint16_t type, const QByteArray& field)
{
    // The record is written with a NULL value, so only the bytes replaced below decide what the
    // field holds.
    AdtTableWriter w;
    w.addField(QStringLiteral("F"), type);
    w.addRecord({QVariant()});
    QByteArray bytes = w.bytes();
    // The record follows the header and the one descriptor, past its 5-byte prefix.
    bytes.replace(Adt::kHeaderSize + Adt::kDescriptorSize + Adt::kRecordPrefix, field.size(),
                  field);
    // Every call writes T.ADT in folder, so a test that needs another table passes another folder.
    const QString path = folder + QStringLiteral("/T.ADT");
    writeBytes(path, bytes);
    return path;
}

// The value of the one field of oneFieldTable(), or the error reading it.
QString readOneField(const QString& path, QVariant* value)
{
    // value is set only when the read succeeds; on an error it keeps what the caller passed and
    // the message is returned instead.
    return errorOf([&] {
        AdtTableFile table(path);
        QByteArray block;
        table.readRecords(0, 1, block);
        *value = asVariant(table, 0, block.constData());
    });
}

void TestAdt::readsLogicalBytes_data()
{
    QTest::addColumn<char>("byte");
    QTest::addColumn<QVariant>("value"); // invalid: NULL
    QTest::addColumn<bool>("refused");

    // Five bytes read as true and five as false; blank and NUL read as NULL, and any other byte is
    // refused with an error naming the field.
    for (const char c : {'T', 't', 'Y', 'y', '1'})
        QTest::addRow("true %c", c) << c << QVariant(true) << false;
    for (const char c : {'F', 'f', 'N', 'n', '0'})
        QTest::addRow("false %c", c) << c << QVariant(false) << false;
    QTest::newRow("NULL blank") << ' ' << QVariant() << false;
    QTest::newRow("NULL zero byte") << '\0' << QVariant() << false;
    QTest::newRow("refused ?") << '?' << QVariant() << true;
    QTest::newRow("refused 2") << '2' << QVariant() << true;
}

void TestAdt::readsLogicalBytes()
{
    QFETCH(char, byte);
    QFETCH(QVariant, value);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    // The Logical field's single byte is overwritten with the row's byte.
    const QString path = oneFieldTable(dir.path(), Adt::Logical, QByteArray(1, byte));
    QVariant read;
    const QString error = readOneField(path, &read);
    if (refused) {
        // The error names the path and then the field, so both are checked as one prefix.
        QVERIFY2(error.startsWith(path + QStringLiteral(": field F: ")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("is not a logical value")), qPrintable(error));
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // An invalid expected QVariant matches the invalid one asVariant returns for NULL.
        QCOMPARE(read, value);
    }
}

void TestAdt::readsMemoValues_data()
{
    QTest::addColumn<QString>("memoName"); // empty: no memo file
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error"); // the memo file's path, then this

    // Block 1 of 8 bytes starts at byte 8, right after the memo header, and its 5 bytes are
    // exactly the text written there.
    QTest::newRow("text from cp1252") << "T.adm" << 8 << 1 << 5 << "H\u00e4ll\u20ac"
                                      << "";
    QTest::newRow("memo file in another case") << "t.ADM" << 8 << 1 << 5 << "H\u00e4ll\u20ac"
                                               << "";
    // Block 2 of 4 bytes also starts at byte 8, so the same five bytes come back.
    QTest::newRow("a later block") << "T.adm" << 4 << 2 << 5 << "H\u00e4ll\u20ac"
                                   << "";
    // A zero reference is an empty value, read without any memo file.
    QTest::newRow("no reference, no file needed") << "" << 8 << 0 << 0 << ""
                                                  << "";
    QTest::newRow("memo file missing") << "" << 8 << 1 << 5 << ""
                                       << ": the memo file of the table is missing";
    // The memo file holds 8 + 5 = 13 bytes, so 6 bytes from byte 8 run one byte past its end.
    QTest::newRow("value past the end") << "T.adm" << 8 << 1 << 6 << ""
                                        << ": a memo value at block 1 of 6 bytes lies outside";
    // Block 1000 of 8 bytes would start at byte 8000, far past the 13-byte file.
    QTest::newRow("block past the end") << "T.adm" << 8 << 1000 << 1 << ""
                                        << ": a memo value at block 1000 of 1 bytes lies";
    QTest::newRow("block size 0") << "T.adm" << 0 << 1 << 5 << ""
                                  << ": the block size 0 is not";
}

void TestAdt::readsMemoValues()
{
    QFETCH(QString, memoName);
    QFETCH(int, blockSize);
    QFETCH(int, block);
    QFETCH(int, length);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // Block number in bytes 0 to 3, length in bytes 4 to 7, least significant first; block 2 with
    // length 5 gives 02 00 00 00 05 00 00 00.
    QByteArray reference(Adt::kMemoReferenceSize, '\0');
    for (int i = 0; i < 4; ++i) {
        reference[i] = char(block >> (8 * i));
        reference[4 + i] = char(length >> (8 * i));
    }
    const QString path = oneFieldTable(dir.path(), Adt::Memo, reference);
    if (!memoName.isEmpty()) {
        // The header's second word, big-endian, is the block size; the text follows the header,
        // at byte 8.
        QByteArray memo(8, '\0');
        // Only the low byte of the big-endian word is set, enough for every block size the rows
        // use, 0 to 8.
        memo[7] = char(blockSize);
        // Five text bytes follow the eight-byte header; each row's expected value is their cp1252
        // reading.
        writeBytes(dir.filePath(memoName), memo + "H\xe4ll\x80");
    }
    QVariant read;
    const QString message = readOneField(path, &read);
    if (error.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(read.toString(), value);
    } else {
        // With no memo file written, the error is still expected to name T.adm, the path the
        // reader looks for beside T.ADT.
        const QString memoPath =
            dir.filePath(memoName.isEmpty() ? QStringLiteral("T.adm") : memoName);
        // The message must begin with the memo file's path followed by the row's text.
        QVERIFY2(message.startsWith(memoPath + error), qPrintable(message));
    }
}

QTEST_GUILESS_MAIN(TestAdt)
#include "tst_adt.moc"
