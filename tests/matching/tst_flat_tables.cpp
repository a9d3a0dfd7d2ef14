// The search's flat lookups: every key added is found with the value it was first given,
// through the table's growth and whatever bits the keys differ in; a key never added is not. The
// text pool keeps every text as it was given, under one number.

#include "FlatTables.h"

#include <QTest>
#include <algorithm>
#include <string>

class TestFlatTables : public QObject
{
    Q_OBJECT
private slots:
    void mapKeepsEveryKey_data();
    void mapKeepsEveryKey();
    void memoPerText();
    void poolKeepsEveryText_data();
    void poolKeepsEveryText();
};

void TestFlatTables::mapKeepsEveryKey_data()
{
    QTest::addColumn<quint64>("step"); // key n is n * step + offset
    QTest::addColumn<quint64>("offset");

    QTest::newRow("consecutive numbers") << quint64(1) << quint64(0);
    QTest::newRow("pairs differing in the high half") << (quint64(1) << 32) << quint64(7);
    QTest::newRow("negative claim numbers") << quint64(-3) << quint64(0);
    QTest::newRow("multiples of a large power of two") << (quint64(1) << 40) << quint64(1);
}

void TestFlatTables::mapKeepsEveryKey()
{
    QFETCH(quint64, step);
    QFETCH(quint64, offset);
    constexpr int kKeys = 100000;
    FlatMap64<int32_t> map;
    for (int n = 0; n < kKeys; ++n)
        QVERIFY(map.insert(quint64(n) * step + offset, n));
    // A second insert keeps the first value.
    QVERIFY(!map.insert(offset, -1));
    for (int n = 0; n < kKeys; ++n) {
        const int32_t* found = map.find(quint64(n) * step + offset);
        QVERIFY(found);
        QCOMPARE(*found, n);
    }
    QVERIFY(!map.contains(quint64(kKeys) * step + offset));
}

void TestFlatTables::memoPerText()
{
    TextMemo<uint32_t> memo(UINT32_MAX);
    memo.reserve(4);
    QVERIFY(!memo.known(memo[2]));
    memo[2] = 20;
    // A text number past the reserved ones, and no text at all, have places of their own.
    memo[1000] = 1;
    memo[YearRow::kNoText] = 5;
    QCOMPARE(memo[2], 20u);
    QCOMPARE(memo[1000], 1u);
    QCOMPARE(memo[YearRow::kNoText], 5u);
    QVERIFY(!memo.known(memo[999]));
}

void TestFlatTables::poolKeepsEveryText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("longest");       // text n is n's digits, then filler up to its length
    QTest::addColumn<QByteArray>("prefix"); // put before every text
    QTest::addColumn<bool>("nulEnds");      // text n is then text n / 4 and n % 4 NUL bytes

    QTest::newRow("many short codes") << 200000 << 12 << QByteArray() << false;
    QTest::newRow("lengths across the ends of storage blocks")
        << 3000 << 5000 << QByteArray() << false;
    QTest::newRow("texts larger than a storage block") << 4 << 700000 << QByteArray() << false;
    // A text's first eight bytes and its length tell most texts apart without their bytes.
    QTest::newRow("texts alike in their first eight bytes")
        << 50000 << 300 << QByteArray("CHART-00") << false;
    QTest::newRow("short texts differing only in NUL bytes at their ends")
        << 20000 << 4 << QByteArray() << true;
}

void TestFlatTables::poolKeepsEveryText()
{
    QFETCH(int, count);
    QFETCH(int, longest);
    QFETCH(QByteArray, prefix);
    QFETCH(bool, nulEnds);
    auto textOf = [longest, &prefix, nulEnds](int n) {
        const int stem = nulEnds ? n / 4 : n;
        std::string t = std::to_string(stem);
        t.resize(std::max(t.size(), size_t((stem * 7919L) % longest)), char('a' + stem % 26));
        return prefix.toStdString() + t + std::string(nulEnds ? size_t(n % 4) : 0, '\0');
    };
    TextPool pool;
    QCOMPARE(pool.intern(""), 0u);
    std::vector<uint32_t> ids;
    for (int n = 0; n < count; ++n)
        ids.push_back(pool.intern(textOf(n)));
    QCOMPARE(pool.size(), size_t(count) + 1);
    // Every text stays as it was put in, through the table's growth and new storage blocks,
    // and interning it again finds its number.
    for (int n = 0; n < count; ++n) {
        QVERIFY(pool.text(ids[size_t(n)]) == textOf(n));
        QCOMPARE(pool.intern(textOf(n)), ids[size_t(n)]);
    }
    QCOMPARE(pool.size(), size_t(count) + 1);
    QVERIFY(pool.text(0).empty());
}

QTEST_GUILESS_MAIN(TestFlatTables)
#include "tst_flat_tables.moc"
