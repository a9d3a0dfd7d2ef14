/*
 * Exercises GroupedGridView as a user meets it: dragging columns onto the group-by area and
 * removing their chips, the column and row menus, footers under groups, rows placed live, header
 * clicks, cell editing with Tab and Shift+Tab, menu filtering, Insert and Ctrl+Delete, and keys
 * that move focus out of the grid. init builds a three-column, four-row table shown in a fresh
 * view, and cleanup destroys the view before the table. The tests reach the tree, proxy, header
 * and group-by area through the view's accessors. They drive these with synthetic events, key
 * clicks and directly triggered actions, and compare positions as table indexes via mapToTable and
 * mapFromTable. Prompts and confirmations are replaced by callbacks so nothing blocks.
 */
#include "GridHeaderView.h"
#include "GroupByArea.h"
#include "GroupedGridView.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"

#include <QAction>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

// Indices of the three header labels init sets.
enum Column { Insurance, Measure, Chart };

// The items have no parent yet; appendRow hands them to the model.
QList<QStandardItem*> makeRow(const QStringList& values)
{
    QList<QStandardItem*> items;
    for (const QString& v : values)
        items << new QStandardItem(v);
    return items;
}

// Looks only at the menu's own actions, not at submenus, matching the object name; returns null
// when none matches.
QAction* findAction(QMenu* menu, const QString& name)
{
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

} // namespace

// Each test starts from init's fresh table and shown view, so grouping, sorting or filtering done
// in one test never carries into the next.
class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void droppedHeaderGroupsAndChipRemovesIt();
    void dropOfSomethingElseIsRefused();
    void columnMenuGroupsAndUngroups();
    void footersShowForExpandedAndCollapsedGroups();
    void liveGroupsOpenAndSpanTheRow();
    void headerClickSorts();
    void editorCommitMovesTheRow();
    void tabMovesAlongTheRow_data();
    void tabMovesAlongTheRow();
    void filterFromTheMenu_data();
    void filterFromTheMenu();
    void keysInsertAndDeleteRows();
    void keyboardLeavesTheGrid_data();
    void keyboardLeavesTheGrid();

private:
    QStandardItemModel* m_source = nullptr;
    std::unique_ptr<GroupedGridView> m_view;
};

void TestGrid::init()
{
    m_source = new QStandardItemModel(this);
    m_source->setColumnCount(3);
    m_source->setHorizontalHeaderLabels({"InsuranceName", "Measure", "ChartNumber"});
    // C01 and C03 share a carrier, so grouping by InsuranceName gives three groups, the first
    // holding 2 rows; M1 and M2 each cover two rows.
    for (const QStringList& row : QList<QStringList>{{"Aetna", "M1", "C01"},
                                                     {"Medicare", "M2", "C02"},
                                                     {"Aetna", "M2", "C03"},
                                                     {"Cigna", "M1", "C04"}})
        m_source->appendRow(makeRow(row));
    m_view = std::make_unique<GroupedGridView>();
    m_view->setModel(m_source);
    m_view->resize(600, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestGrid::cleanup()
{
    // The view goes before the model it shows.
    m_view.reset();
    delete m_source;
}

void TestGrid::droppedHeaderGroupsAndChipRemovesIt()
{
    GroupByArea* area = m_view->groupByArea();
    // The placeholder shows only while nothing is grouped.
    QVERIFY(area->findChild<QLabel*>("groupByPlaceholder")->isVisible());

    // Builds the same drag data the area produces for a column header. It sends an enter event,
    // which must be accepted as in a real drag, then the drop at the same point near the area's
    // right edge.
    const auto drop = [area](int column) {
        std::unique_ptr<QMimeData> data(GroupByArea::mimeDataForColumn(column));
        const QPointF at(area->width() - 5, area->height() / 2);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(area, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropEvent(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &dropEvent);
        QVERIFY(dropEvent.isAccepted());
    };
    // Dropped one after the other, so the groups nest with InsuranceName outside and Measure
    // inside.
    drop(Insurance);
    drop(Measure);

    QCOMPARE(m_view->proxyModel()->groupColumns(), (QList<int>{Insurance, Measure}));
    QCOMPARE(m_view->proxyModel()->index(0, 0).data().toString(), "Aetna (2)");
    QVERIFY(!area->findChild<QLabel*>("groupByPlaceholder")->isVisible());
    // Each grouped column gets a chip named after its header label.
    QFrame* chip = area->findChild<QFrame*>("groupChip_InsuranceName");
    QVERIFY(chip);
    QVERIFY(area->findChild<QFrame*>("groupChip_Measure"));

    // Removing one chip ungroups only its column; with Measure alone the first group is M1,
    // holding C01 and C04.
    chip->findChild<QToolButton*>("removeGrouping")->click();
    QCOMPARE(m_view->proxyModel()->groupColumns(), (QList<int>{Measure}));
    QCOMPARE(m_view->proxyModel()->index(0, 0).data().toString(), "M1 (2)");
}

void TestGrid::dropOfSomethingElseIsRefused()
{
    GroupByArea* area = m_view->groupByArea();
    // Text that names a column is not the area's column data, so the drag is refused at the enter
    // event and nothing is grouped.
    QMimeData text;
    text.setText("InsuranceName");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    QVERIFY(!enter.isAccepted());
    QVERIFY(m_view->proxyModel()->groupColumns().isEmpty());
}

void TestGrid::columnMenuGroupsAndUngroups()
{
    // A new menu is built after each change to read the actions' states; having no parent, it is
    // owned by the unique_ptr.
    std::unique_ptr<QMenu> menu(m_view->createColumnMenu(Measure, nullptr));
    QAction* group = findAction(menu.get(), "groupByThisColumn");
    QCOMPARE(group->text(), "Group By This Column");
    // Nothing is grouped yet, so removing a grouping is disabled.
    QVERIFY(!findAction(menu.get(), "removeGrouping")->isEnabled());
    group->trigger();
    QCOMPARE(m_view->proxyModel()->groupColumns(), (QList<int>{Measure}));

    menu.reset(m_view->createColumnMenu(Measure, nullptr));
    // Once the column is grouped, grouping by it again is disabled and removal is offered.
    QVERIFY(!findAction(menu.get(), "groupByThisColumn")->isEnabled());
    QAction* ungroup = findAction(menu.get(), "removeGrouping");
    QCOMPARE(ungroup->text(), "Remove Grouping");
    ungroup->trigger();
    QVERIFY(m_view->proxyModel()->groupColumns().isEmpty());
    // All four rows are back as flat rows.
    QCOMPARE(m_view->proxyModel()->rowCount(), 4);
}

// The footer is the top-level sibling right after its group row rather than a child, so collapsing
// the group hides the group's rows but not its footer.
void TestGrid::footersShowForExpandedAndCollapsedGroups()
{
    m_view->groupBy(Insurance);
    QTreeView* tree = m_view->treeView();
    GroupingProxyModel* proxy = m_view->proxyModel();
    const QModelIndex aetna = proxy->index(0, 0);
    const QModelIndex footer = proxy->index(1, 0);
    QCOMPARE(proxy->rowKind(footer), GroupingProxyModel::FooterRow);

    // A footer counts as shown when its rectangle is valid, no taller than footerHeight plus two
    // pixels of slack, and below the group row.
    const auto footerShows = [&] {
        const QRect r = tree->visualRect(footer);
        return r.isValid() && r.height() <= GroupingProxyModel::footerHeight + 2 &&
               r.top() > tree->visualRect(aetna).bottom();
    };
    QVERIFY(tree->isExpanded(aetna));
    QVERIFY(footerShows());
    tree->collapse(aetna);
    QVERIFY(footerShows());
    // Collapsed, the footer sits directly under the group row with no gap.
    QCOMPARE(tree->visualRect(footer).top(), tree->visualRect(aetna).bottom() + 1);
}

void TestGrid::liveGroupsOpenAndSpanTheRow()
{
    m_view->groupBy(Insurance);
    m_source->appendRow(makeRow({"Humana", "M1", "C05"}));
    GroupingProxyModel* proxy = m_view->proxyModel();
    // The grid may hold appended rows before placing them, so this waits until none is pending.
    QTRY_COMPARE(proxy->pendingRowCount(), 0);

    // Two groups with their footers come before the new carrier's group, making it top-level row
    // 4.
    const QModelIndex humana = proxy->index(4, 0);
    QCOMPARE(humana.data().toString(), "Humana (1)");
    QVERIFY(m_view->treeView()->isExpanded(humana));
    // The group row spans from the first column, and its child's chart cell has a valid rectangle
    // because the new group is expanded.
    QVERIFY(m_view->treeView()->isFirstColumnSpanned(4, {}));
    QVERIFY(m_view->treeView()->visualRect(proxy->index(0, Chart, humana)).isValid());
}

void TestGrid::headerClickSorts()
{
    GridHeaderView* header = m_view->header();
    // -1 means nothing is sorted at the start.
    QCOMPARE(m_view->proxyModel()->sortColumn(), -1);
    const QPoint center(header->sectionViewportPosition(Chart) + header->sectionSize(Chart) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, center);
    QCOMPARE(m_view->proxyModel()->sortColumn(), int(Chart));
    const Qt::SortOrder first = m_view->proxyModel()->sortOrder();
    // A second click on the same section flips the order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, center);
    QVERIFY(m_view->proxyModel()->sortOrder() != first);
    // After two clicks the order is the opposite of the first, so the top row is C04 if the first
    // click sorted ascending, else C01.
    QCOMPARE(m_view->proxyModel()->index(0, Chart).data().toString(),
             first == Qt::AscendingOrder ? "C04" : "C01");
}

void TestGrid::editorCommitMovesTheRow()
{
    m_view->groupBy(Insurance);
    GroupingProxyModel* proxy = m_view->proxyModel();
    QTreeView* tree = m_view->treeView();
    // The InsuranceName cell of the first row in the first group, the row holding C01.
    const QModelIndex cell = proxy->index(0, Insurance, proxy->index(0, 0));
    QCOMPARE(proxy->index(0, Chart, proxy->index(0, 0)).data().toString(), "C01");

    tree->setCurrentIndex(cell);
    tree->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->setText("Medicare");
    // Return closes the editor and commits its text.
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits from a queued call.
    QTRY_COMPARE(m_source->item(0, Insurance)->text(), "Medicare");
    // The closed editor is only deleted through a deferred delete; flushing it lets the check
    // below see whether any line edit remains visible.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The row left its group, now counting 1, and joined the group at top-level row 4, now
    // counting 2.
    QCOMPARE(proxy->index(0, 0).data().toString(), "Aetna (1)");
    QCOMPARE(proxy->index(4, 0).data().toString(), "Medicare (2)");
    QVERIFY(!tree->findChild<QLineEdit*>() || !tree->findChild<QLineEdit*>()->isVisible());
}

void TestGrid::tabMovesAlongTheRow_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("toColumn");

    // Rows and columns are table positions; the test maps them into the view.
    QTest::newRow("Tab: the next cell of the row")
        << false << 1 << int(Insurance) << false << 1 << int(Measure);
    QTest::newRow("Shift+Tab: the cell before")
        << false << 1 << int(Chart) << true << 1 << int(Measure);
    // Tab off the last cell wraps to the next row's first cell, and Shift+Tab off the first cell
    // back to the last cell of the row above.
    QTest::newRow("Tab at the row's end: the next row's first cell")
        << false << 0 << int(Chart) << false << 1 << int(Insurance);
    QTest::newRow("Shift+Tab at the row's start: the last cell above")
        << false << 1 << int(Insurance) << true << 0 << int(Chart);
    // Aetna holds C01 and C03; Cigna's C04 follows after a footer and a group row.
    QTest::newRow("grouped: over footer and group rows")
        << true << 2 << int(Chart) << false << 3 << int(Insurance);
}

// What is typed goes into the cell it was typed in, and the editor moves along the row.
void TestGrid::tabMovesAlongTheRow()
{
    QFETCH(bool, grouped);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, backwards);
    QFETCH(int, toRow);
    QFETCH(int, toColumn);

    if (grouped)
        m_view->groupBy(Insurance);
    GroupingProxyModel* proxy = m_view->proxyModel();
    QTreeView* tree = m_view->treeView();
    // The start cell is found through mapFromTable, since grouping moves the shown position away
    // from the table row.
    const QModelIndex start = proxy->mapFromTable(m_source->index(row, column));
    tree->setFocus();
    tree->setCurrentIndex(start);
    tree->edit(start);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->setText("typed");
    // Shift+Tab arrives as Key_Backtab with the Shift modifier.
    QTest::keyClick(editor, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                    backwards ? Qt::ShiftModifier : Qt::NoModifier);

    // The typed text lands in the starting cell only, not in the same column of any other row.
    QCOMPARE(m_source->item(row, column)->text(), "typed");
    for (int r = 0; r < m_source->rowCount(); ++r) {
        if (r != row)
            QVERIFY(m_source->item(r, column)->text() != "typed");
    }
    // The new current cell is compared as a table position, so footers and group rows are never
    // counted as cells.
    QCOMPARE(proxy->mapToTable(tree->currentIndex()), m_source->index(toRow, toColumn));
    // The editor is open on the new cell.
    auto* next = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // A different editor has focus and shows the new cell's own value, not the typed text.
    QVERIFY(next && next != editor);
    QCOMPARE(next->text(), tree->currentIndex().data().toString());
}

void TestGrid::filterFromTheMenu_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");

    // "aet" matches the carrier of C01 and C03, ignoring case.
    QTest::newRow("rows must contain the text") << true << "aet" << 2;
    // A cancelled prompt leaves all four rows and keeps the filter bar hidden.
    QTest::newRow("cancelled prompt changes nothing") << false << "aet" << 4;
    QTest::newRow("no row matches") << true << "zzz" << 0;
}

void TestGrid::filterFromTheMenu()
{
    QFETCH(bool, confirmed);
    QFETCH(QString, text);
    QFETCH(int, rows);

    QString askedFor;
    // The prompt is replaced by a function that records the column asked about, writes the test's
    // text into answer and returns whether the user confirmed.
    m_view->setFilterPrompt([&](QWidget*, const QString& column, QString* answer) {
        askedFor = column;
        *answer = text;
        return confirmed;
    });
    std::unique_ptr<QMenu> menu(m_view->createColumnMenu(Insurance, nullptr));
    findAction(menu.get(), "filter")->trigger();

    // The prompt names the column by its header label.
    QCOMPARE(askedFor, "InsuranceName");
    QCOMPARE(m_view->proxyModel()->rowCount(), rows);
    QWidget* bar = m_view->findChild<QWidget*>("filterBar");
    // The filter bar shows only while a filter is set.
    QCOMPARE(bar->isVisible(), confirmed);

    menu.reset(m_view->createColumnMenu(Insurance, nullptr));
    QAction* clear = findAction(menu.get(), "clearFilter");
    // Clearing is offered only when a filter is set; after it is triggered all four rows show and
    // the bar is hidden in every case.
    QCOMPARE(clear->isEnabled(), confirmed);
    clear->trigger();
    QCOMPARE(m_view->proxyModel()->rowCount(), 4);
    QVERIFY(!bar->isVisible());
}

void TestGrid::keysInsertAndDeleteRows()
{
    QTreeView* tree = m_view->treeView();
    tree->setFocus();
    // Insert appends a new row at the table's end, making 5 rows, and makes it current.
    QTest::keyClick(tree, Qt::Key_Insert);
    QCOMPARE(m_source->rowCount(), 5);
    QCOMPARE(m_view->proxyModel()->mapToTable(tree->currentIndex()).row(), 4);

    tree->setCurrentIndex(m_view->proxyModel()->index(1, Chart));
    QStringList asked;
    // The handler answers yes and records the question; it is cleared right after because it
    // captures this test's local list.
    MessageBox::setConfirmHandler([&](const QString& text) {
        asked << text;
        return true;
    });
    QTest::keyClick(tree, Qt::Key_Delete, Qt::ControlModifier);
    MessageBox::setConfirmHandler({});
    // The question numbers rows from 1, so the second shown row is "row 2".
    QCOMPARE(asked, QStringList{"Delete row 2?"});
    QCOMPARE(m_source->rowCount(), 4);
    // Removing C02 moves C03 up to table row 1.
    QCOMPARE(m_source->item(1, Chart)->text(), "C03");
}

// Outside an editor Tab and Shift+Tab go to the window's next and previous controls, as they
// do everywhere else; Ctrl+Tab leaves from inside an editor too, keeping what was typed.
void TestGrid::keyboardLeavesTheGrid_data()
{
    // editing says whether a cell editor is open when the key is pressed; focused is the object
    // name of the widget that must end up with focus.
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("focused");

    QTest::newRow("Tab on a cell") << false << int(Qt::Key_Tab) << 0 << "after";
    QTest::newRow("Shift+Tab on a cell")
        << false << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "before";
    QTest::newRow("Ctrl+Tab on a cell")
        << false << int(Qt::Key_Tab) << int(Qt::ControlModifier) << "after";
    QTest::newRow("Ctrl+Tab in an editor")
        << true << int(Qt::Key_Tab) << int(Qt::ControlModifier) << "after";
    QTest::newRow("Ctrl+Shift+Tab in an editor")
        << true << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << "before";
}

void TestGrid::keyboardLeavesTheGrid()
{
    QFETCH(bool, editing);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, focused);

    // A separate window puts line edits before and after a second grid on the same table, so focus
    // has somewhere to go; the fixture's own view is not in this window.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    before->setObjectName("before");
    auto* grid = new GroupedGridView(&window);
    grid->setModel(m_source);
    auto* after = new QLineEdit(&window);
    after->setObjectName("after");
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    // Focus only moves within an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTreeView* tree = grid->treeView();
    const QModelIndex cell = grid->proxyModel()->index(1, Measure);
    tree->setFocus();
    tree->setCurrentIndex(cell);
    QWidget* target = tree;
    if (editing) {
        tree->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->setText("typed");
        // With an editor open the key goes to the editor, otherwise to the tree.
        target = editor;
    }
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    // Leaving with Ctrl+Tab commits what was typed into the table.
    if (editing)
        QCOMPARE(m_source->item(1, Measure)->text(), "typed");
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
