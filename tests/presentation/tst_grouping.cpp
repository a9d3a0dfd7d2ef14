/*
 * Checks GroupingProxyModel and GridFilterModel as models. It covers the tree of group rows, data
 * rows and footers they build, how that tree follows grouping, sorting and filters, and how
 * appends, inserts, edits and removals change it in place without a reset. Each test starts from
 * six fixture rows in a QStandardItemModel. QAbstractItemModelTester watches both the proxy and
 * the filter model beneath it, so any inconsistent signal fails the test. Results are read with
 * dump, which renders the tree as indented text, and checked with verifyMapping, which requires
 * every shown row to map to its table row and back; signal spies count the inserts, data changes
 * and resets each change emits.
 */
#include "GridFilterModel.h"
#include "GroupingProxyModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

namespace {

enum Column { Insurance, Measure, Chart };
using ColumnFilters = QHash<int, QString>;

// C01, C03 and C06 share a carrier, C02 and C05 another, and C04 stands alone; M1 covers C01, C04
// and C06, and M2 covers C02, C03 and C05.
const QList<QStringList> fixtureRows = {
    {"Aetna", "M1", "C01"}, {"Medicare", "M2", "C02"}, {"Aetna", "M2", "C03"},
    {"Cigna", "M1", "C04"}, {"Medicare", "M2", "C05"}, {"Aetna", "M1", "C06"},
};

QList<QStandardItem*> makeRow(const QStringList& values)
{
    QList<QStandardItem*> items;
    for (const QString& v : values)
        items << new QStandardItem(v);
    return items;
}

void fill(QStandardItemModel& model, const QList<QStringList>& rows)
{
    model.setColumnCount(3);
    model.setHorizontalHeaderLabels({"InsuranceName", "Measure", "ChartNumber"});
    for (const QStringList& row : rows)
        model.appendRow(makeRow(row));
}

// The tree as text: a group row as its display text, a footer as "-", a data row as its
// chart number; children indented by two blanks.
void dumpInto(const GroupingProxyModel& proxy, const QModelIndex& parent, const QString& indent,
              QStringList& out)
{
    // Only group rows have children, so the recursion stops at footers and data rows; a footer is
    // listed at its group's own level after the group's rows.
    for (int row = 0; row < proxy.rowCount(parent); ++row) {
        const QModelIndex index = proxy.index(row, 0, parent);
        switch (proxy.rowKind(index)) {
        case GroupingProxyModel::GroupRow:
            out << indent + index.data().toString();
            dumpInto(proxy, index, indent + "  ", out);
            break;
        case GroupingProxyModel::FooterRow:
            out << indent + "-";
            break;
        case GroupingProxyModel::DataRow:
            out << indent + index.siblingAtColumn(Chart).data().toString();
            break;
        }
    }
}

QStringList dump(const GroupingProxyModel& proxy)
{
    QStringList out;
    dumpInto(proxy, {}, QString(), out);
    return out;
}

// Every shown row maps to its table row and back.
void verifyMapping(const GroupingProxyModel& proxy, const QAbstractItemModel& source)
{
    // Walks every shown data row and checks it maps to the given table with the same data and maps
    // back to itself. Every table row with a valid mapFromTable is then counted, and the two
    // counts must match, so a row hidden by a filter maps to an invalid index.
    int shown = 0;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < proxy.rowCount(parent); ++row) {
            // Indexes are taken at the Chart column so the data comparison uses the chart number;
            // children hang under column 0, hence the sibling for the recursion.
            const QModelIndex index = proxy.index(row, Chart, parent);
            if (proxy.rowKind(index) == GroupingProxyModel::GroupRow)
                walk(index.siblingAtColumn(0));
            if (proxy.rowKind(index) != GroupingProxyModel::DataRow)
                continue;
            ++shown;
            const QModelIndex s = proxy.mapToTable(index);
            // mapToTable reaches the table itself, past the filter model that sits between.
            QCOMPARE(s.model(), &source);
            QCOMPARE(s.data(), index.data());
            QCOMPARE(proxy.mapFromTable(s), index);
        }
    };
    walk({});
    int accepted = 0;
    for (int r = 0; r < source.rowCount(); ++r)
        accepted += proxy.mapFromTable(source.index(r, 0)).isValid() ? 1 : 0;
    QCOMPARE(shown, accepted);
}

} // namespace

class TestGrouping : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buildsTheTree_data();
    void buildsTheTree();
    void liveAppendTouchesOnlyItsGroup_data();
    void liveAppendTouchesOnlyItsGroup();
    void appendedRowsWaitForTheBatch();
    void changedGroupValueMovesTheRow_data();
    void changedGroupValueMovesTheRow();
    void removedRowsLeaveTheirGroups_data();
    void removedRowsLeaveTheirGroups();
    void insertionInTheMiddleKeepsTheMapping();
    void sortingKeepsPersistentIndexes();
    void editsGoToTheSource();
    void rowsFollowTheSourcesOwnOrder_data();
    void rowsFollowTheSourcesOwnOrder();
    void filterModelKeepsMatchingRows_data();
    void filterModelKeepsMatchingRows();
    void editsMoveRowsAcrossTheFilters_data();
    void editsMoveRowsAcrossTheFilters();

private:
    QStandardItemModel* m_source = nullptr;
    GroupingProxyModel* m_proxy = nullptr;
    QAbstractItemModelTester* m_tester = nullptr;
    QAbstractItemModelTester* m_filterTester = nullptr;
};

void TestGrouping::init()
{
    m_source = new QStandardItemModel(this);
    fill(*m_source, fixtureRows);
    m_proxy = new GroupingProxyModel(this);
    m_proxy->setSourceModel(m_source);
    // Failures are reported through QtTest, so any inconsistent signal or index fails the test
    // that caused it.
    m_tester = new QAbstractItemModelTester(
        m_proxy, QAbstractItemModelTester::FailureReportingMode::QtTest, this);
    // The filter model between the table and the tree.
    m_filterTester = new QAbstractItemModelTester(
        m_proxy->sourceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest, this);
}

void TestGrouping::cleanup()
{
    // Testers go before the models they watch, and the proxy before its source.
    delete m_tester;
    delete m_filterTester;
    delete m_proxy;
    delete m_source;
}

void TestGrouping::buildsTheTree_data()
{
    QTest::addColumn<QList<int>>("groupColumns");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<ColumnFilters>("filters");
    QTest::addColumn<QStringList>("expected");

    // With no grouping the tree is flat and has no footers.
    QTest::newRow("ungrouped: the source's rows in its order")
        << QList<int>{} << -1 << ColumnFilters{}
        << QStringList{"C01", "C02", "C03", "C04", "C05", "C06"};
    // Groups come in ascending order of their value, each with its count, its rows in table order
    // and a footer.
    QTest::newRow("by carrier: one group per carrier with its count")
        << QList<int>{Insurance} << -1 << ColumnFilters{}
        << QStringList{"Aetna (3)", "  C01", "  C03",        "  C06", "-",     "Cigna (1)",
                       "  C04",     "-",     "Medicare (2)", "  C02", "  C05", "-"};
    // Every inner group gets its own footer at its level, before the outer group's footer.
    QTest::newRow("nested: counts at both levels")
        << QList<int>{Insurance, Measure} << -1 << ColumnFilters{}
        << QStringList{"Aetna (3)", "  M1 (2)", "    C01", "    C06", "  -",
                       "  M2 (1)",  "    C03",  "  -",     "-",       "Cigna (1)",
                       "  M1 (1)",  "    C04",  "  -",     "-",       "Medicare (2)",
                       "  M2 (2)",  "    C02",  "    C05", "  -",     "-"};
    // Rows inside each group keep table order; only the groups reverse.
    QTest::newRow("descending sort on the group column reverses the groups")
        << QList<int>{Insurance} << int(Insurance) << ColumnFilters{}
        << QStringList{"Medicare (2)", "  C02", "  C05", "-",     "Cigna (1)", "  C04", "-",
                       "Aetna (3)",    "  C01", "  C03", "  C06", "-"};
    // "m2" matches M2 ignoring case. C04, its carrier's only row, fails the filter, so that group
    // and its footer vanish, and the counts show only passing rows.
    QTest::newRow("filter: counts only the rows that pass, empty groups vanish")
        << QList<int>{Insurance} << -1 << ColumnFilters{{Measure, "m2"}}
        << QStringList{"Aetna (1)", "  C03", "-", "Medicare (2)", "  C02", "  C05", "-"};
    // Sorting on a column that is not grouped leaves the groups ascending and orders the rows
    // inside each group.
    QTest::newRow("sorting orders the rows within each group")
        << QList<int>{Measure} << int(Chart) << ColumnFilters{}
        << QStringList{"M1 (3)", "  C06", "  C04", "  C01", "-",
                       "M2 (3)", "  C05", "  C03", "  C02", "-"};
}

void TestGrouping::buildsTheTree()
{
    QFETCH(QList<int>, groupColumns);
    QFETCH(int, sortColumn);
    QFETCH(ColumnFilters, filters);
    QFETCH(QStringList, expected);

    m_proxy->setGroupColumns(groupColumns);
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        m_proxy->setColumnFilter(it.key(), it.value());
    // Every sorted data row sorts descending; -1 means no sort.
    if (sortColumn >= 0)
        m_proxy->sort(sortColumn, Qt::DescendingOrder);

    QCOMPARE(dump(*m_proxy), expected);
    verifyMapping(*m_proxy, *m_source);
}

void TestGrouping::liveAppendTouchesOnlyItsGroup_data()
{
    QTest::addColumn<QList<int>>("groupColumns");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QStringList>("expected");
    // How many dataChanged signals may come: one per existing group row whose count changes.
    QTest::addColumn<int>("groupRowsChanged");

    QTest::newRow("into an existing group")
        << QList<int>{Insurance} << QStringList{"Cigna", "M3", "C07"}
        << QStringList{"Aetna (3)", "  C01", "  C03",        "  C06", "-",     "Cigna (2)", "  C04",
                       "  C07",     "-",     "Medicare (2)", "  C02", "  C05", "-"}
        << 1;
    // The new group row arrives with the insertion and no existing count changes, so 0.
    QTest::newRow("into a new group between existing ones")
        << QList<int>{Insurance} << QStringList{"Blue Cross", "M1", "C07"}
        << QStringList{"Aetna (3)", "  C01", "  C03",     "  C06", "-", "Blue Cross (1)",
                       "  C07",     "-",     "Cigna (1)", "  C04", "-", "Medicare (2)",
                       "  C02",     "  C05", "-"}
        << 0;
    // The outer group's count changes; the new inner group arrives with the insertion.
    QTest::newRow("a new inner group in an existing outer group")
        << QList<int>{Insurance, Measure} << QStringList{"Cigna", "M2", "C07"}
        << QStringList{"Aetna (3)", "  M1 (2)", "    C01", "    C06",   "  -",      "  M2 (1)",
                       "    C03",   "  -",      "-",       "Cigna (2)", "  M1 (1)", "    C04",
                       "  -",       "  M2 (1)", "    C07", "  -",       "-",        "Medicare (2)",
                       "  M2 (2)",  "    C02",  "    C05", "  -",       "-"}
        << 1;
    QTest::newRow("ungrouped: appended at the end")
        << QList<int>{} << QStringList{"Aetna", "M1", "C07"}
        << QStringList{"C01", "C02", "C03", "C04", "C05", "C06", "C07"} << 0;
}

void TestGrouping::liveAppendTouchesOnlyItsGroup()
{
    QFETCH(QList<int>, groupColumns);
    QFETCH(QStringList, row);
    QFETCH(QStringList, expected);
    QFETCH(int, groupRowsChanged);

    m_proxy->setGroupColumns(groupColumns);
    // Spies start after grouping so only the append's signals are counted.
    QSignalSpy resets(m_proxy, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(m_proxy, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserts(m_proxy, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(m_proxy, &QAbstractItemModel::dataChanged);

    m_source->appendRow(makeRow(row));

    QCOMPARE(dump(*m_proxy), expected);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(layouts.count(), 0);
    // Exactly one insertion, even when a new group row and its footer appear together, and no
    // reset or layout change.
    QCOMPARE(inserts.count(), 1);
    // Only the group rows above the new row change (their counts), nothing else.
    QCOMPARE(changes.count(), groupRowsChanged);
    for (const QList<QVariant>& change : std::as_const(changes)) {
        const QModelIndex changed = change.at(0).value<QModelIndex>();
        QCOMPARE(m_proxy->rowKind(changed), GroupingProxyModel::GroupRow);
    }
    verifyMapping(*m_proxy, *m_source);
}

void TestGrouping::appendedRowsWaitForTheBatch()
{
    m_proxy->setGroupColumns({Insurance});
    // While held, appended rows wait for flushPendingRows and the tree stays as it was.
    m_proxy->setHoldAppendedRows(true);
    QSignalSpy resets(m_proxy, &QAbstractItemModel::modelReset);
    QSignalSpy pending(m_proxy, &GroupingProxyModel::rowsPending);
    QSignalSpy placed(m_proxy, &GroupingProxyModel::pendingRowsPlaced);
    const QStringList before = dump(*m_proxy);

    m_source->appendRow(makeRow({"Cigna", "M1", "C07"}));
    m_source->appendRow(makeRow({"Zurich", "M1", "C08"}));
    QCOMPARE(m_proxy->pendingRowCount(), 2);
    QVERIFY(!pending.isEmpty());
    QCOMPARE(dump(*m_proxy), before);

    // Placing the batch emits pendingRowsPlaced once and no reset; C07 joins an existing group and
    // C08 opens a new last one.
    m_proxy->flushPendingRows();
    QCOMPARE(m_proxy->pendingRowCount(), 0);
    QCOMPARE(placed.size(), 1);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(dump(*m_proxy), (QStringList{"Aetna (3)", "  C01", "  C03", "  C06", "-", "Cigna (2)",
                                          "  C04", "  C07", "-", "Medicare (2)", "  C02", "  C05",
                                          "-", "Zurich (1)", "  C08", "-"}));

    // Changes to placed rows while others wait must not disturb the waiting ones.
    m_source->appendRow(makeRow({"Aetna", "M1", "C09"}));
    // While C09 waits, row 0 (C01) is removed, then the new row 0, C02, moves to C04's group.
    // C09's table row shifts by one under it and it must still land in its group.
    m_source->removeRow(0);
    m_source->item(0, Insurance)->setText("Cigna");
    QCOMPARE(m_proxy->pendingRowCount(), 1);
    m_proxy->flushPendingRows();
    // C02 comes before C04 in its new group because rows inside a group follow table order and C02
    // is now table row 0.
    QCOMPARE(dump(*m_proxy), (QStringList{"Aetna (3)", "  C03", "  C06", "  C09", "-", "Cigna (3)",
                                          "  C02", "  C04", "  C07", "-", "Medicare (1)", "  C05",
                                          "-", "Zurich (1)", "  C08", "-"}));
    verifyMapping(*m_proxy, *m_source);
}

void TestGrouping::changedGroupValueMovesTheRow_data()
{
    QTest::addColumn<int>("sourceRow");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("to another existing group")
        << 0 << int(Insurance) << "Cigna"
        << QStringList{"Aetna (2)", "  C03", "  C06",        "-",     "Cigna (2)", "  C01",
                       "  C04",     "-",     "Medicare (2)", "  C02", "  C05",     "-"};
    // Row 3 is C04, the only row of its group, so the group row and its footer go.
    QTest::newRow("leaving its group empty")
        << 3 << int(Insurance) << "Aetna"
        << QStringList{"Aetna (4)", "  C01",        "  C03", "  C04", "  C06",
                       "-",         "Medicare (2)", "  C02", "  C05", "-"};
    // Row 1, C02, opens a new group sorting between the second and third, and the group it left
    // drops to 1.
    QTest::newRow("to a new group")
        << 1 << int(Insurance) << "Humana"
        << QStringList{"Aetna (3)", "  C01",        "  C03", "  C06",      "-",
                       "Cigna (1)", "  C04",        "-",     "Humana (1)", "  C02",
                       "-",         "Medicare (1)", "  C05", "-"};
    // Only grouped columns decide where a row sits.
    QTest::newRow("a column that is not grouped leaves it in place")
        << 0 << int(Measure) << "M9"
        << QStringList{"Aetna (3)", "  C01", "  C03",        "  C06", "-",     "Cigna (1)",
                       "  C04",     "-",     "Medicare (2)", "  C02", "  C05", "-"};
}

void TestGrouping::changedGroupValueMovesTheRow()
{
    QFETCH(int, sourceRow);
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);

    m_proxy->setGroupColumns({Insurance});
    QSignalSpy resets(m_proxy, &QAbstractItemModel::modelReset);
    m_source->item(sourceRow, column)->setText(value);

    QCOMPARE(dump(*m_proxy), expected);
    QCOMPARE(resets.count(), 0);
    verifyMapping(*m_proxy, *m_source);
}

void TestGrouping::removedRowsLeaveTheirGroups_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");

    // Row 2 is C03, one of three rows in its group.
    QTest::newRow("one row of a larger group")
        << 2 << 1 << QStringList{"Aetna (2)",    "  C01", "  C06", "-", "Cigna (1)", "  C04", "-",
                                 "Medicare (2)", "  C02", "  C05", "-"};
    QTest::newRow("the last row of a group removes group and footer")
        << 3 << 1 << QStringList{"Aetna (3)",    "  C01", "  C03", "  C06", "-",
                                 "Medicare (2)", "  C02", "  C05", "-"};
    // Rows 1 to 4, C02 to C05, span all three groups and leave only C01 and C06.
    QTest::newRow("a range across groups")
        << 1 << 4 << QStringList{"Aetna (2)", "  C01", "  C06", "-"};
}

void TestGrouping::removedRowsLeaveTheirGroups()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QStringList, expected);

    m_proxy->setGroupColumns({Insurance});
    QSignalSpy resets(m_proxy, &QAbstractItemModel::modelReset);
    m_source->removeRows(first, count);

    QCOMPARE(dump(*m_proxy), expected);
    QCOMPARE(resets.count(), 0);
    verifyMapping(*m_proxy, *m_source);
}

void TestGrouping::insertionInTheMiddleKeepsTheMapping()
{
    m_proxy->setGroupColumns({Insurance});
    // The table then reads C00, C01, C1a, C02 and on, and each group lists its rows in that order,
    // so C00 and C1a lead their groups.
    m_source->insertRow(1, makeRow({"Medicare", "M1", "C1a"}));
    m_source->insertRow(0, makeRow({"Aetna", "M1", "C00"}));

    QCOMPARE(dump(*m_proxy),
             (QStringList{"Aetna (4)", "  C00", "  C01", "  C03", "  C06", "-", "Cigna (1)",
                          "  C04", "-", "Medicare (3)", "  C1a", "  C02", "  C05", "-"}));
    verifyMapping(*m_proxy, *m_source);
}

void TestGrouping::sortingKeepsPersistentIndexes()
{
    m_proxy->setGroupColumns({Insurance});
    const QModelIndex aetna = m_proxy->index(0, 0);
    const QPersistentModelIndex group(aetna);
    const QPersistentModelIndex footer(m_proxy->index(1, 0));
    const QPersistentModelIndex c01(m_proxy->index(0, Chart, aetna));
    QCOMPARE(c01.data().toString(), "C01");

    // Descending by InsuranceName puts the first carrier last: group rows sit at 0, 2 and 4 with
    // footers after each, so the group moves to row 4 and its footer to 5.
    m_proxy->sort(Insurance, Qt::DescendingOrder);
    QCOMPARE(group.data().toString(), "Aetna (3)");
    QCOMPARE(group.row(), 4);
    QCOMPARE(m_proxy->rowKind(footer), GroupingProxyModel::FooterRow);
    QCOMPARE(footer.row(), 5);
    QCOMPARE(c01.data().toString(), "C01");

    // Sorting on Chart brings the groups back to ascending order, the group to row 0, and orders
    // its rows C06, C03, C01, so C01 moves to row 2.
    m_proxy->sort(Chart, Qt::DescendingOrder);
    QCOMPARE(c01.data().toString(), "C01");
    QCOMPARE(c01.row(), 2);
    QCOMPARE(group.row(), 0);
}

void TestGrouping::editsGoToTheSource()
{
    m_proxy->setGroupColumns({Insurance});
    // Top-level row 2 is C04's group, after the first group row and its footer.
    const QModelIndex cigna = m_proxy->index(2, 0);
    // An edit to a data row goes to the matching table cell, table row 3.
    QVERIFY(m_proxy->setData(m_proxy->index(0, Chart, cigna), "C44"));
    QCOMPARE(m_source->item(3, Chart)->text(), "C44");
    // A group row refuses data and a footer, top-level row 3, is not editable.
    QVERIFY(!m_proxy->setData(cigna, "x"));
    QVERIFY(!(m_proxy->flags(m_proxy->index(3, 0)) & Qt::ItemIsEditable));
}

void TestGrouping::rowsFollowTheSourcesOwnOrder_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("flat") << false << QStringList{"C08", "C06", "C05", "C07", "C11", "C04",
                                                  "C03", "C10", "C02", "C01", "C09"};
    QTest::newRow("grouped") << true
                             << QStringList{"Aetna (5)", "  C06", "  C07",        "  C03", "  C10",
                                            "  C01",     "-",     "Cigna (3)",    "  C08", "  C11",
                                            "  C04",     "-",     "Medicare (3)", "  C05", "  C02",
                                            "  C09",     "-"};
}

// A source that lists its rows in another order than it keeps them: rows appended in a batch
// are merged into that order (two into the same gap; one whose place equals a held row's after
// it), a row without a place comes last, and an index held on a row stays on it.
void TestGrouping::rowsFollowTheSourcesOwnOrder()
{
    QFETCH(bool, grouped);
    QFETCH(QStringList, shown);

    // C01 to C06 are kept in the reverse of their order.
    for (int row = 0; row < m_source->rowCount(); ++row)
        m_source->item(row, 0)->setData(QByteArray(1, char('y' - row)),
                                        GroupingProxyModel::SourceOrderRole);
    if (grouped)
        m_proxy->setGroupColumns({Insurance});
    const QModelIndex c03 = m_proxy->mapFromTable(m_source->index(2, Chart));
    const QPersistentModelIndex held(c03);
    QCOMPARE(held.data().toString(), "C03");

    m_proxy->setHoldAppendedRows(true);
    // C07's "u5" and C11's "u6" both fall between C05's "u" and C04's "v", C08's "a" comes first,
    // C10's "w" equals C03's and goes after it, and C09 has no key.
    const QList<std::pair<QStringList, QByteArray>> appended{{{"Aetna", "M1", "C07"}, "u5"},
                                                             {{"Cigna", "M2", "C08"}, "a"},
                                                             {{"Medicare", "M1", "C09"}, {}},
                                                             {{"Aetna", "M2", "C10"}, "w"},
                                                             {{"Cigna", "M1", "C11"}, "u6"}};
    for (const auto& [values, key] : appended) {
        QList<QStandardItem*> items = makeRow(values);
        if (!key.isEmpty())
            items.first()->setData(key, GroupingProxyModel::SourceOrderRole);
        m_source->appendRow(items);
    }
    QCOMPARE(m_proxy->pendingRowCount(), 5);
    m_proxy->flushPendingRows();

    // In ascending key order the flat list is C08, C06, C05, C07, C11, C04, C03, C10, C02, C01,
    // then the keyless C09; grouping keeps that order inside each group.
    QCOMPARE(dump(*m_proxy), shown);
    // C03 keeps the index held on it though rows were placed before it.
    QVERIFY(held.isValid());
    QCOMPARE(held.data().toString(), "C03");
    verifyMapping(*m_proxy, *m_source);
}

void TestGrouping::filterModelKeepsMatchingRows_data()
{
    QTest::addColumn<ColumnFilters>("filters");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("none: every row in the table's order")
        << ColumnFilters{} << QString() << QStringList{"C01", "C02", "C03", "C04", "C05", "C06"};
    // "ETN" is found inside one carrier's name despite case, giving C01, C03 and C06.
    QTest::newRow("a column filter ignores case and matches within the text")
        << ColumnFilters{{Insurance, "ETN"}} << QString() << QStringList{"C01", "C03", "C06"};
    QTest::newRow("two column filters must both match")
        << ColumnFilters{{Insurance, "aetna"}, {Measure, "m1"}} << QString()
        << QStringList{"C01", "C06"};
    // "c0" occurs in every chart number, so the search keeps all rows.
    QTest::newRow("the search text matches in any column")
        << ColumnFilters{} << "c0" << QStringList{"C01", "C02", "C03", "C04", "C05", "C06"};
    // Among the M2 rows only C02 and C05 also contain "care" in some cell.
    QTest::newRow("the search text on top of a column filter")
        << ColumnFilters{{Measure, "M2"}} << "care" << QStringList{"C02", "C05"};
    QTest::newRow("nothing matches") << ColumnFilters{} << "Humana" << QStringList{};
    // Column 7 is beyond the table's three columns; its filter is accepted and has no effect.
    QTest::newRow("a filter on a column the table lacks is left out")
        << ColumnFilters{{7, "x"}} << QString()
        << QStringList{"C01", "C02", "C03", "C04", "C05", "C06"};
}

void TestGrouping::filterModelKeepsMatchingRows()
{
    QFETCH(ColumnFilters, filters);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    // A standalone filter model with its own tester, apart from the one inside the proxy.
    GridFilterModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setSourceModel(m_source);
    // setColumnFilter returns true for every filter here, including one on a missing column.
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        QVERIFY(model.setColumnFilter(it.key(), it.value()));
    // setSearchText returns true for a non-empty text and false for the empty one the other rows
    // pass.
    QCOMPARE(model.setSearchText(search), !search.isEmpty());

    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.index(row, Chart).data().toString();
    QCOMPARE(shown, expected);
    // The same through the grouping proxy, whose count the status line shows.
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        m_proxy->setColumnFilter(it.key(), it.value());
    m_proxy->setSearchText(search);
    // The proxy is ungrouped, so its tree is the same flat list.
    QCOMPARE(dump(*m_proxy), expected);
    QCOMPARE(m_proxy->shownRowCount(), expected.size());
    verifyMapping(*m_proxy, *m_source);
    // Clearing brings every row back.
    m_proxy->clearColumnFilters();
    m_proxy->setSearchText(QString());
    QCOMPARE(m_proxy->shownRowCount(), m_source->rowCount());
}

void TestGrouping::editsMoveRowsAcrossTheFilters_data()
{
    QTest::addColumn<int>("sourceRow");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QStringList>("expected");

    // Filtered to M2, the first group holds only C03; making it M1 drops it and with it the whole
    // group.
    QTest::newRow("a row that stops matching leaves its group")
        << 2 << "M1" << QStringList{"Medicare (2)", "  C02", "  C05", "-"};
    // C01 becomes M2 and joins C03, ahead of it in table order.
    QTest::newRow("a row that starts matching joins its group")
        << 0 << "M2"
        << QStringList{"Aetna (2)", "  C01", "  C03", "-", "Medicare (2)", "  C02", "  C05", "-"};
    // C04 becomes M2 and brings back its carrier's group between the other two.
    QTest::newRow("a row that starts matching opens a group")
        << 3 << "M2" << QStringList{"Aetna (1)", "  C03",        "-",     "Cigna (1)", "  C04",
                                    "-",         "Medicare (2)", "  C02", "  C05",     "-"};
}

// An edit is filtered like the rest: the row leaves or joins the tree without a rebuild.
void TestGrouping::editsMoveRowsAcrossTheFilters()
{
    QFETCH(int, sourceRow);
    QFETCH(QString, measure);
    QFETCH(QStringList, expected);

    m_proxy->setGroupColumns({Insurance});
    // The filter is set before the spy starts, so only the edit's signals are seen.
    m_proxy->setColumnFilter(Measure, "m2");
    QSignalSpy resets(m_proxy, &QAbstractItemModel::modelReset);
    m_source->item(sourceRow, Measure)->setText(measure);

    QCOMPARE(dump(*m_proxy), expected);
    QCOMPARE(resets.count(), 0);
    verifyMapping(*m_proxy, *m_source);
}

QTEST_MAIN(TestGrouping)
#include "tst_grouping.moc"
