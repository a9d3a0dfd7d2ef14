// A query whose rows are read on a thread of their own: the same rows, counts and errors as a
// query read in one thread, and the file held still until its last row.
#include "AppError.h"
#include "Connection.h"
#include "Fixtures.h"
#include "Query.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace Fixtures;

namespace {
// Rows 1..:last of a table T in their stored order: x, a text, and a column that fails past
// failAfter.
QString selectText(int failAfter)
{
    return QStringLiteral("Select x, [Name], CASE WHEN x > %1 THEN abs(-9223372036854775807 - 1) "
                          "ELSE x * 2 END Twice From T Where x <= :last")
        .arg(failAfter);
}

QStringList walk(Query& q, int limit = -1)
{
    QStringList rows;
    for (q.first(); !q.eof() && rows.size() != limit; q.next())
        rows << q.fieldAsString("x") + ":" + q.fieldAsString("Name") + ":" +
                    q.fieldAsString("Twice");
    return rows;
}

// Tries a write to the file on a handle of its own, without waiting for a lock.
int tryWrite(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const int rc =
        sqlite3_exec(db, "UPDATE T SET Name = Name WHERE x = 1", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return rc;
}
} // namespace

class TestReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameRowsAsReadInOneThread_data();
    void sameRowsAsReadInOneThread();
    void movesWhileRowsAreReadAhead();
    void errorAfterSomeRows();
    void fileHeldStillToTheLastRow();
    void walModeFileReadInOneThread();

private:
    std::unique_ptr<Query> query(const QString& file, bool readAhead, int failAfter = 1 << 30);

    QTemporaryDir m_dir;
    QString m_file;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

void TestReadAhead::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath("mwddf.add");
    execSql(m_file, "CREATE TABLE T (x INTEGER, Name TEXT);"
                    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5000)"
                    " INSERT INTO T SELECT x, 'row ' || x || '   ' FROM n;");
}

std::unique_ptr<Query> TestReadAhead::query(const QString& file, bool readAhead, int failAfter)
{
    auto conn = std::make_unique<Connection>("conn");
    conn->setConnectPath(file);
    auto q = std::make_unique<Query>("qryT", conn.get());
    q->setSql(selectText(failAfter));
    q->declareParam("last", Query::ParamType::Integer);
    q->setReadAhead(readAhead);
    m_connections.push_back(std::move(conn));
    return q;
}

void TestReadAhead::sameRowsAsReadInOneThread_data()
{
    QTest::addColumn<int>("rows");
    // None, one, the first handover's size and one more, and many handovers.
    for (int rows : {0, 1, 64, 65, 1024, 5000})
        QTest::newRow(qPrintable(QString::number(rows))) << rows;
}

void TestReadAhead::sameRowsAsReadInOneThread()
{
    QFETCH(int, rows);
    auto plain = query(m_file, false);
    auto ahead = query(m_file, true);
    for (Query* q : {plain.get(), ahead.get()}) {
        q->setParamInteger("last", rows);
        q->open();
    }
    const QStringList expected = walk(*plain);
    QCOMPARE(expected.size(), rows);
    QCOMPARE(walk(*ahead), expected);
    // Past the last row the fields keep that row's values.
    QCOMPARE(ahead->fieldAsString("x"), plain->fieldAsString("x"));
    QCOMPARE(ahead->recordCount(), rows);
    QCOMPARE(ahead->isEmpty(), rows == 0);
}

void TestReadAhead::movesWhileRowsAreReadAhead()
{
    auto q = query(m_file, true);
    q->setParamInteger("last", 5000);
    q->open();
    QCOMPARE(walk(*q, 100).size(), 100);
    QCOMPARE(q->fieldAsString("x"), QString("101"));
    QCOMPARE(q->recordCount(), 5000);
    // From the start again, after a count.
    q->first();
    QCOMPARE(q->fieldAsString("x"), QString("1"));
    QCOMPARE(walk(*q).size(), 5000);

    // Closed mid-walk and opened again with another value: the thread before is gone.
    q->close();
    q->open();
    QCOMPARE(walk(*q, 3000).size(), 3000);
    q->close();
    q->setParamInteger("last", 70);
    q->open();
    const QStringList rows = walk(*q);
    QCOMPARE(rows.size(), 70);
    QCOMPARE(rows.last(), QString("70:row 70:140"));
}

void TestReadAhead::errorAfterSomeRows()
{
    for (bool readAhead : {false, true}) {
        auto q = query(m_file, readAhead, 3000);
        q->setParamInteger("last", 5000);
        q->open();
        int read = 0;
        const QString message = messageOf<DatabaseError>([&] {
            for (q->first(); !q->eof(); q->next())
                ++read;
        });
        QCOMPARE(read, 3000);
        QVERIFY2(message.startsWith("qryT: integer overflow (") &&
                     message.contains(QDir::toNativeSeparators(m_file)),
                 qPrintable(message));
        q->close();
    }
}

void TestReadAhead::fileHeldStillToTheLastRow()
{
    auto q = query(m_file, true);
    q->setParamInteger("last", 5000);
    q->open();
    QCOMPARE(walk(*q, 10).size(), 10);
    // Lookups on the query's handle see the file as the walk does: nobody writes it meanwhile.
    QCOMPARE(tryWrite(m_file), SQLITE_BUSY);
    walk(*q);
    QVERIFY(q->eof());
    QCOMPARE(tryWrite(m_file), SQLITE_OK);
}

void TestReadAhead::walModeFileReadInOneThread()
{
    const QString file = m_dir.filePath("wal.add");
    execSql(file, "PRAGMA journal_mode = WAL; CREATE TABLE T (x INTEGER, Name TEXT);"
                  "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000)"
                  " INSERT INTO T SELECT x, 'row ' || x FROM n;");
    auto q = query(file, true);
    q->setParamInteger("last", 2000);
    q->open();
    const QStringList rows = walk(*q);
    QCOMPARE(rows.size(), 2000);
    QCOMPARE(rows.first(), QString("1:row 1:2"));
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "tst_read_ahead.moc"
