// A lookup asked again and again reads only the fields its caller reads: the rows, their order
// and every field read later are the same as when it read them all.
#include "AppError.h"
#include "Connection.h"
#include "Fixtures.h"
#include "Query.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Fixtures;

namespace {
// More than enough opens for the query to take the fields it is asked for as known.
constexpr int kOpens = 100;

QString firstFields(Query& q, const QString& field, int limit = -1)
{
    QStringList values;
    for (q.first(); !q.eof() && values.size() != limit; q.next())
        values << q.fieldAsString(field);
    return values.join(',');
}
} // namespace

class TestNarrowReads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fieldReadLater_data();
    void fieldReadLater();
    void orderKeptWhereAnIndexCouldAnswer();
    void dataChangedBeforeAFieldIsRead();

private:
    // The lookup, opened kOpens times with other values, reading field a only.
    std::unique_ptr<Query> learnedLookup();

    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<Connection> m_conn;
    // Holds the file's read transaction, as the walk of the transactions does.
    std::unique_ptr<Query> m_walk;
};

void TestNarrowReads::init()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("n%1.add").arg(QDateTime::currentMSecsSinceEpoch()));
    // Group g has g rows (g = 1..200), in rowid order; U's index on (y, x) could answer a
    // read of y alone, in y's order, which is not the rows' order.
    execSql(m_file, "CREATE TABLE T (g INTEGER, a TEXT, b TEXT, c TEXT);"
                    "CREATE INDEX G ON T (g);"
                    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200),"
                    " r(g, i) AS (SELECT x, 1 FROM n UNION ALL SELECT g, i + 1 FROM r WHERE i < g)"
                    " INSERT INTO T SELECT g, 'a' || g || '.' || i, 'b' || i, 'c' || i FROM r"
                    " ORDER BY g, i;"
                    "CREATE TABLE U (x INTEGER, y TEXT, z TEXT);"
                    "CREATE INDEX YX ON U (y, x);"
                    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 50)"
                    " INSERT INTO U SELECT x, printf('%03d', 100 - x), 'z' FROM n;");
    m_conn = std::make_unique<Connection>("conn");
    m_conn->setConnectPath(m_file);
    m_walk = std::make_unique<Query>("qryWalk", m_conn.get());
    m_walk->setSql("Select g From T");
    m_walk->open();
}

std::unique_ptr<Query> TestNarrowReads::learnedLookup()
{
    auto q = std::make_unique<Query>("qryLookup", m_conn.get());
    q->setSql("Select * From T Where g = :g");
    q->declareParam("g", Query::ParamType::Integer);
    for (int g = 1; g <= kOpens; ++g) {
        q->close();
        q->setParamInteger("g", g);
        q->open();
        if (q->recordCount() != g || q->fieldAsString("a") != QStringLiteral("a%1.1").arg(g))
            return nullptr;
    }
    return q;
}

void TestNarrowReads::fieldReadLater_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("position"); // the row the other field is first read on; -1: past the
                                       // last row
    QTest::addColumn<bool>("counted"); // the rows were counted (held) first
    QTest::newRow("one row") << 1 << 0 << false;
    QTest::newRow("first row of many") << 180 << 0 << false;
    QTest::newRow("mid-walk") << 180 << 57 << false;
    QTest::newRow("mid-walk, counted") << 180 << 57 << true;
    QTest::newRow("past the last row") << 180 << -1 << true;
    QTest::newRow("a result read before") << 3 << 1 << true;
}

void TestNarrowReads::fieldReadLater()
{
    QFETCH(int, group);
    QFETCH(int, position);
    QFETCH(bool, counted);
    auto q = learnedLookup();
    QVERIFY(q);
    q->close();
    q->setParamInteger("g", group);
    q->open();
    // The rows are read with field a alone.
    QVERIFY(q->readsOnlyFieldsRead());
    if (counted)
        QCOMPARE(q->recordCount(), group);
    int row = 0;
    q->first();
    while (!q->eof() && row != position) {
        QCOMPARE(q->fieldAsString("a"), QStringLiteral("a%1.%2").arg(group).arg(row + 1));
        q->next();
        ++row;
    }
    const int at = position < 0 ? group : position + 1;
    QCOMPARE(q->fieldAsString("b"), QStringLiteral("b%1").arg(at));
    QCOMPARE(q->fieldAsString("a"), QStringLiteral("a%1.%2").arg(group).arg(at));
    // The rest of the walk, with both fields.
    for (q->next(); !q->eof(); q->next()) {
        ++row;
        QCOMPARE(q->fieldAsString("b") + q->fieldAsString("c"),
                 QStringLiteral("b%1c%1").arg(row + 1));
    }
    QCOMPARE(q->recordCount(), group);
    // Opened again with other values: every field is there.
    q->close();
    q->setParamInteger("g", 2);
    q->open();
    QCOMPARE(firstFields(*q, "c"), QString("c1,c2"));
}

void TestNarrowReads::orderKeptWhereAnIndexCouldAnswer()
{
    Query q("qryU", m_conn.get());
    q.setSql("Select * From U Where x > :min");
    q.declareParam("min", Query::ParamType::Integer);
    QString first;
    for (int min = 0; min < kOpens; ++min) {
        q.close();
        q.setParamInteger("min", min % 40);
        q.open();
        const QString ys = firstFields(q, "y", 3);
        if (min == 0)
            first = ys;
        QCOMPARE(ys, QStringLiteral("%1,%2,%3")
                         .arg(99 - min % 40, 3, 10, QChar('0'))
                         .arg(98 - min % 40, 3, 10, QChar('0'))
                         .arg(97 - min % 40, 3, 10, QChar('0')));
    }
    QCOMPARE(first, QString("099,098,097"));
}

void TestNarrowReads::dataChangedBeforeAFieldIsRead()
{
    for (bool changed : {false, true}) {
        m_walk->close();
        m_walk->open();
        auto q = learnedLookup();
        QVERIFY(q);
        q->close();
        // A value not asked before: its rows are read now, with field a only.
        q->setParamInteger("g", 150);
        q->open();
        QVERIFY(q->readsOnlyFieldsRead());
        QCOMPARE(q->recordCount(), 150);
        q->next();
        // The walk ends and its hold on the file with it.
        for (; !m_walk->eof(); m_walk->next()) {
        }
        if (!changed) {
            QCOMPARE(q->fieldAsString("c"), QString("c2"));
            continue;
        }
        execSql(m_file, "UPDATE T SET c = 'changed' WHERE g = 150");
        const QString message = messageOf<DatabaseError>([&] { q->fieldAsString("c"); });
        QCOMPARE(message, QString("qryLookup: The data of the query changed while it was open; "
                                  "it must be opened again"));
        // Opened again, it reads the file as it is now.
        q->close();
        q->open();
        QCOMPARE(q->fieldAsString("c"), QString("changed"));
    }
}

QTEST_GUILESS_MAIN(TestNarrowReads)
#include "tst_narrow_reads.moc"
