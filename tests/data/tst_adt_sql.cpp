// Genuine table files copied for SQL (a genuine measure table of the companion folder): values
// are found as the run decodes them, columns compare as the engine compares them, and a table
// opened again after its file changed reads the file as it is then.

#include "AdtCatalog.h"
#include "AdtFormat.h"
#include "AdtPracticeWriter.h"
#include "AdtTableWriter.h"
#include "AppError.h"
#include "Connection.h"
#include "FileFormat.h"
#include "FindRow.h"
#include "PracticeWriter.h"
#include "SqliteUtil.h"
#include "Table.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

// A handle with genuine tables copied, and the rows of a text with named parameters.
class Db
{
public:
    // Each Db is a fresh in-memory database, so a table name copied in one never clashes with
    // another Db.
    Db() : m_db(QStringLiteral(":memory:")) {}
    // The table file at path as table name; the error's text, empty when it was copied.
    QString copy(const QString& name, const QString& path)
    {
        try {
            // The table file is copied into schema main under name; any AppError becomes the
            // returned text.
            AdtCatalog::copyTable(m_db.handle(), QStringLiteral("main"), name, path);
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    }
    // Every row as "a|b|c", in the order the engine gives them.
    QStringList rows(const QString& sql, const QVariantMap& params, QString* error = nullptr)
    {
        QStringList out;
        try {
            SqliteUtil::Statement stmt;
            stmt.reset(SqliteUtil::prepare(m_db.handle(), sql, QString()));
            for (auto it = params.begin(); it != params.end(); ++it) {
                // Each key is bound as :key; a key the statement lacks has index 0 and is skipped,
                // and every value is bound as text.
                const int i =
                    sqlite3_bind_parameter_index(stmt.get(), (":" + it.key()).toUtf8().constData());
                if (i > 0)
                    SqliteUtil::bind(stmt.get(), i, it.value().toString());
            }
            int rc;
            // Rows are collected until the step stops; each cell becomes text, so a NULL gives an
            // empty cell between the bars.
            while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
                QStringList cells;
                for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c)
                    cells << SqliteUtil::column(stmt.get(), c).toString();
                out << cells.join(QLatin1Char('|'));
            }
            // A step ending in an error is reported only when the caller passed error; rows read
            // before it are still returned.
            if (rc != SQLITE_DONE && error)
                *error = SqliteUtil::lastError(m_db.handle());
        } catch (const AppError& e) {
            if (error)
                *error = e.message();
        }
        return out;
    }

private:
    SqliteUtil::Database m_db;
};

// Writes the same transactions, claims, carrier and diagnoses through either writer type, so both
// folders made in initTestCase describe one practice.
template <typename Writer> void fill(Writer& w)
{
    // caseNumber is claim modulo 7, so claims 1 to 3 give cases 1 to 3; braces with fewer than
    // eight diagnoses leave the rest of the array empty.
    auto trn = [&](const char* date, const char* chart, qint64 claim, const char* type,
                   const char* proc, std::array<QString, 8> dx) {
        TransactionRow r;
        r.dateFrom = QString::fromLatin1(date);
        r.chartNumber = QString::fromLatin1(chart);
        r.caseNumber = claim % 7;
        r.claimNumber = claim;
        r.transactionType = QString::fromLatin1(type);
        r.procedureCode = QString::fromLatin1(proc);
        r.diagnosis = dx;
        w.addTransaction(r);
    };
    trn("2016-01-05", "AAA01", 1, "A", "99213", {"E11", "I10", "", "J45"});
    trn("2016-01-05", "AAA01", 1, "B", "3044F", {"E11", "", "", "", "", "", "", "Z00"});
    trn("2015-12-31", "BBB02", 2, "A", "99214", {"E11"});
    trn("2016-12-31", "BBB02", 2, "C", "99214", {"", "I10"});
    trn("2017-01-01", "CCC03", 3, "A", "99214", {"E11"});
    trn("2016-06-01", "CCC03", 3, "I", "", {"E11", "I10"});
    w.addClaim(
        {1, QStringLiteral("AAA01"), 1, QStringLiteral("MC"), {}, QStringLiteral("2016-01-05")});
    w.addClaim({2, QStringLiteral("BBB02"), 2, {}, {}, QStringLiteral("2016-01-06")});
    w.addCarrier({QStringLiteral("MC"), QStringLiteral("Medicare Part B"), {}, {}, {}});
    w.addDiagnosis({QStringLiteral("E11"), {}, {}, QStringLiteral("E11.9")});
    w.addDiagnosis({QStringLiteral("I10"), {}, {}, QStringLiteral("I10")});
    w.addDiagnosis({QStringLiteral("J45"), {}, {}, {}});
    // commit is called last, after every row has been added.
    w.commit();
}

} // namespace

class TestAdtSql : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ciCharacterComparesWithoutCase();
    void valuesAreFoundAsDecoded_data();
    void valuesAreFoundAsDecoded();
    void readsEveryBlockAndEachRowid();
    void datesOutsideTheYearsOneTo9999AreRefused();
    void unreadableFieldIsLeftOut();
    void columnTypeFollowsTheFieldType_data();
    void columnTypeFollowsTheFieldType();
    void fileChangedBeforeOpening();
    void formatIsToldFromTheFirstBytes_data();
    void formatIsToldFromTheFirstBytes();

private:
    QTemporaryDir m_dir;
};

void TestAdtSql::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir().mkpath(m_dir.filePath(QStringLiteral("sqlite")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("adt")));
    PracticeWriter standIn(m_dir.filePath(QStringLiteral("sqlite/mwddf.add")), false);
    fill(standIn);
    AdtPracticeWriter genuine(m_dir.filePath(QStringLiteral("adt/mwddf.add")), false);
    fill(genuine);
}

void TestAdtSql::ciCharacterComparesWithoutCase()
{
    AdtTableWriter w;
    w.addField(QStringLiteral("Code"), Adt::CICharacter, 6);
    w.addField(QStringLiteral("Exact"), Adt::Character, 6);
    w.addRecord({QStringLiteral("abc"), QStringLiteral("abc")});
    w.addRecord({QStringLiteral("ABD"), QStringLiteral("ABD")});
    const QString path = m_dir.filePath(QStringLiteral("CI.ADT"));
    w.save(path);
    Db db;
    QCOMPARE(db.copy(QStringLiteral("CI"), path), QString());
    // The CICharacter column finds stored abc for parameter ABC; the Character column holding the
    // same text does not.
    QCOMPARE(db.rows(QStringLiteral("select Code from CI where Code = :c"), {{"c", "ABC"}}),
             QStringList{"abc"});
    QCOMPARE(db.rows(QStringLiteral("select Code from CI where Exact = :c"), {{"c", "ABC"}}),
             QStringList{});
    // Without case, abc sorts below abd and ABD equals it, so only ABD is returned.
    QCOMPARE(db.rows(QStringLiteral("select Code from CI where Code >= 'abd'"), {}),
             QStringList{"ABD"});
}

void TestAdtSql::valuesAreFoundAsDecoded_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("values"); // of field Value, one record each
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QStringList>("rows"); // "record number|value"

    // A Character field's text ends at its first NUL byte.
    QTest::newRow("NUL inside a Character field")
        << int(Adt::Character) << QVariantList{QStringLiteral("AB\u0000CD"), QStringLiteral("AB")}
        << "AB" << QStringList{"1|AB", "2|AB"};
    // ab matches AB without case; ABCD is longer and does not.
    QTest::newRow("NUL inside a CICharacter field")
        << int(Adt::CICharacter)
        << QVariantList{QStringLiteral("ab\u0000CD"), QStringLiteral("ABCD")} << "AB"
        << QStringList{"1|ab"};
    // A NULL memo reads as the empty text, and is found as it.
    QTest::newRow("NULL memo") << int(Adt::Memo) << QVariantList{QVariant(), QVariant()} << ""
                               << QStringList{"1|", "2|"};
}

void TestAdtSql::valuesAreFoundAsDecoded()
{
    QFETCH(int, type);
    QFETCH(QVariantList, values);
    QFETCH(QString, parameter);
    QFETCH(QStringList, rows);

    AdtTableWriter w;
    w.addField(QStringLiteral("Number"), Adt::Integer);
    // Every row gives Value a length of 8, whatever its type.
    w.addField(QStringLiteral("Value"), uint16_t(type), 8);
    for (int i = 0; i < values.size(); ++i)
        w.addRecord({i + 1, values.at(i)});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.ADT"));
    w.save(path);
    Db db;
    QCOMPARE(db.copy(QStringLiteral("T"), path), QString());
    QCOMPARE(
        db.rows(QStringLiteral("select Number, Value from T where Value = :p"), {{"p", parameter}}),
        rows);
}

void TestAdtSql::readsEveryBlockAndEachRowid()
{
    // Records of about 2,000 bytes, some 130 to a block of reads: three blocks and a part, every
    // seventh record deleted.
    AdtTableWriter w;
    w.addField(QStringLiteral("Number"), Adt::Integer);
    w.addField(QStringLiteral("Text"), Adt::Character, 1990);
    // With every seventh record deleted, 71 of the 500 go and 429 stay; their Numbers sum to
    // 125250 − 7 × 2556 = 107358.
    const int records = 500;
    int kept = 0;
    qint64 keptSum = 0;
    for (int n = 1; n <= records; ++n) {
        const bool deleted = n % 7 == 0;
        // The second argument marks the record deleted.
        w.addRecord({n, QStringLiteral("r%1").arg(n)}, deleted);
        if (!deleted) {
            ++kept;
            keptSum += n;
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BIG.ADT"));
    w.save(path);
    Db db;
    QCOMPARE(db.copy(QStringLiteral("BIG"), path), QString());
    // count and sum see live records only, so they must equal kept and keptSum.
    QCOMPARE(db.rows(QStringLiteral("select count(*), sum(Number) from BIG"), {}),
             QStringList{QStringLiteral("%1|%2").arg(kept).arg(keptSum)});
    // The rowid is the record number + 1; a deleted record and one past the end are not there.
    const QString byRowid = QStringLiteral("select Number, Text from BIG where rowid = :r");
    QCOMPARE(db.rows(byRowid, {{"r", "1"}}), QStringList{"1|r1"});
    QCOMPARE(db.rows(byRowid, {{"r", "300"}}), QStringList{"300|r300"});
    QCOMPARE(db.rows(byRowid, {{"r", "500"}}), QStringList{"500|r500"});
    // Record 7 is deleted, 501 is past the last record and 0 below the first, so each returns
    // nothing.
    QCOMPARE(db.rows(byRowid, {{"r", "7"}}), QStringList{});
    QCOMPARE(db.rows(byRowid, {{"r", "501"}}), QStringList{});
    QCOMPARE(db.rows(byRowid, {{"r", "0"}}), QStringList{});
    // Looked up by value rather than rowid, the row shows rowid and Number agree at 499 too.
    QCOMPARE(db.rows(QStringLiteral("select rowid, Number from BIG where Number = 499"), {}),
             QStringList{"499|499"});
    // A join reads the table again for each outer row, each read from its first record.
    QCOMPARE(db.rows(QStringLiteral("select count(*) from BIG a join BIG b on a.Number = "
                                    "b.Number + 1 where a.Number < 20"),
                     {}),
             QStringList{"14"});
}

void TestAdtSql::datesOutsideTheYearsOneTo9999AreRefused()
{
    // Builds a fresh writer of Number and Day records; every call's table is saved over the same
    // path.
    auto days = [](const QVariantList& dates) {
        AdtTableWriter w;
        w.addField(QStringLiteral("Number"), Adt::Integer);
        w.addField(QStringLiteral("Day"), Adt::Date);
        for (int i = 0; i < dates.size(); ++i)
            w.addRecord({i + 1, dates.at(i)});
        return w;
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DAYS.ADT"));
    days({QDate(1, 1, 1), QDate(9999, 12, 31), QVariant()}).save(path);
    Db db;
    QCOMPARE(db.copy(QStringLiteral("DAYS"), path), QString());
    // The two ends of the accepted range come through as ISO dates, the NULL date as an empty
    // cell.
    QCOMPARE(db.rows(QStringLiteral("select Number, Day from DAYS"), {}),
             (QStringList{"1|0001-01-01", "2|9999-12-31", "3|"}));
    // Each out-of-range date is saved over the same file and copied into a fresh Db, which must
    // refuse it with an error naming the path and the field Day.
    for (const QDate& date : {QDate(10000, 1, 1), QDate(-1, 12, 31)}) {
        days({QDate(2016, 1, 5), date}).save(path);
        Db other;
        const QString error = other.copy(QStringLiteral("DAYS"), path);
        QVERIFY2(error.contains(path) && error.contains(QLatin1String("Day")) &&
                     error.contains(QLatin1String("outside the years 1 to 9999")),
                 qPrintable(error));
    }
}

void TestAdtSql::unreadableFieldIsLeftOut()
{
    AdtTableWriter w;
    w.addField(QStringLiteral("Code"), Adt::Character, 4);
    w.addField(QStringLiteral("Odd"), 23, 10); // a type whose layout is not known
    w.addRecord({QStringLiteral("X1")});
    const QString path = m_dir.filePath(QStringLiteral("ODD.ADT"));
    w.save(path);
    Db db;
    // The copy succeeds despite the field of unknown type.
    QCOMPARE(db.copy(QStringLiteral("ODD"), path), QString());
    QCOMPARE(db.rows(QStringLiteral("select Code from ODD"), {}), QStringList{"X1"});
    QString error;
    // Only selecting the unknown field fails, with an error naming it; the known field reads as
    // usual.
    db.rows(QStringLiteral("select Odd from ODD"), {}, &error);
    QVERIFY2(error.contains(QLatin1String("Odd")), qPrintable(error));
}

void TestAdtSql::columnTypeFollowsTheFieldType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("length"); // bytes in the record; 0 where the type decides
    QTest::addColumn<QString>("declared");

    // The collation carries the field type's comparison rule into SQL: RTRIM for Character, NOCASE
    // for CICharacter.
    QTest::newRow("Character") << int(Adt::Character) << 8 << "CHAR(8) COLLATE RTRIM";
    // NChar's 16 bytes hold 8 characters, so the declared length is the byte length halved.
    QTest::newRow("NChar: two bytes a character")
        << int(Adt::NChar) << 16 << "CHAR(8) COLLATE RTRIM";
    QTest::newRow("CICharacter") << int(Adt::CICharacter) << 6 << "CHAR(6) COLLATE NOCASE";
    QTest::newRow("Memo") << int(Adt::Memo) << 9 << "TEXT";
    QTest::newRow("Date") << int(Adt::Date) << 0 << "DATE";
    QTest::newRow("TimeStamp") << int(Adt::TimeStamp) << 0 << "TIMESTAMP";
    QTest::newRow("Logical") << int(Adt::Logical) << 0 << "INTEGER";
    QTest::newRow("Money") << int(Adt::Money) << 0 << "REAL";
    QTest::newRow("Raw") << int(Adt::Raw) << 4 << "BLOB";
}

void TestAdtSql::columnTypeFollowsTheFieldType()
{
    // The declared type gives the column its affinity and collation, so that a value compares
    // in SQL as the run compares it.
    QFETCH(int, type);
    QFETCH(int, length);
    QFETCH(QString, declared);
    AdtTableWriter w;
    w.addField(QStringLiteral("Value"), uint16_t(type), length);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.ADT"));
    w.save(path);
    Db db;
    QCOMPARE(db.copy(QStringLiteral("T"), path), QString());
    // In a fresh in-memory database the copied table is the only schema entry, so one sql row is
    // expected and its column list ends with the declaration.
    const QStringList sql = db.rows(QStringLiteral("select sql from sqlite_master"), {});
    QCOMPARE(sql.size(), 1);
    QVERIFY2(sql.front().endsWith("(\"Value\" " + declared + ")"), qPrintable(sql.front()));
}

void TestAdtSql::fileChangedBeforeOpening()
{
    // A genuine table of a folder opened again after its file changed reads it as it is then.
    auto measures = [](const QStringList& codes) {
        AdtTableWriter w;
        w.addField(QStringLiteral("Coding System"), Adt::Character, 5);
        w.addField(QStringLiteral("Code"), Adt::Character, 20);
        for (const QString& code : codes)
            w.addRecord({QStringLiteral("I10"), code});
        return w;
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("M.adt"));
    measures({"E11.9", "I10"}).save(path);
    Connection conn(QStringLiteral("connKestrowan"));
    conn.setConnectPath(dir.path() + QLatin1Char('/'));
    Table table(QStringLiteral("PQRSMeasures"), &conn);
    table.setTableName(QStringLiteral("M.adt"));
    table.setIndexFieldNames(QStringLiteral("Coding System;Code"));
    // The index fields name both columns, so findRow can look up a pair of values later.
    table.open();
    QCOMPARE(table.recordCount(), 2);
    // Closed before the file changes; the next open must read the file as it is then.
    table.close();

    // Written over the file in place, longer, as a copy over the folder does.
    const QString later = dir.filePath(QStringLiteral("LATER.ADT"));
    measures({"E11.9", "I10", "J45"}).save(later);
    {
        QFile from(later);
        QFile to(path);
        // ReadWrite without Truncate overwrites the old bytes in place; the new content is longer,
        // so none of the old file remains after it.
        QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::ReadWrite));
        const QByteArray bytes = from.readAll();
        QCOMPARE(to.write(bytes), bytes.size());
    }
    table.open();
    // The third record, present only in the new file, is counted and found by its index pair.
    QCOMPARE(table.recordCount(), 3);
    QVERIFY(findRow(table, {QStringLiteral("I10"), QStringLiteral("J45")}));
}

void TestAdtSql::formatIsToldFromTheFirstBytes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("format");
    QTest::newRow("stand-in dictionary") << "sqlite/mwddf.add" << int(FileFormat::Sqlite);
    QTest::newRow("genuine dictionary") << "adt/mwddf.add" << int(FileFormat::AdtDictionary);
    QTest::newRow("genuine table") << "adt/MWTRN.ADT" << int(FileFormat::AdtTable);
    // A missing file and a folder both give Other rather than an error.
    QTest::newRow("missing") << "adt/none.adt" << int(FileFormat::Other);
    QTest::newRow("a folder") << "adt" << int(FileFormat::Other);
}

void TestAdtSql::formatIsToldFromTheFirstBytes()
{
    QFETCH(QString, file);
    QFETCH(int, format);
    QCOMPARE(int(detectFileFormat(m_dir.filePath(file))), format);
}

QTEST_GUILESS_MAIN(TestAdtSql)
#include "tst_adt_sql.moc"
