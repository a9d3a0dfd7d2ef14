// The search's flat lookups: every key added is found with the value it was first given,
// through the table's growth and whatever bits the keys differ in; a key never added is not.

#include "FlatTables.h"

#include <QTest>

class TestFlatTables : public QObject
{
    Q_OBJECT
private slots:
    void mapKeepsEveryKey_data();
    void mapKeepsEveryKey();
    void memoPerText();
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

QTEST_GUILESS_MAIN(TestFlatTables)
#include "tst_flat_tables.moc"
