/*
 * Tests ResultsTableModel and the grid built by createResultsGrid over a real table in a temporary
 * folder. Each test starts from four fixture rows posted through the table, with a model attached
 * to the reopened table. The tests check that rows load in key order, that posts, edits, deletes
 * and closes on the table reach the model as inserts, data changes and resets, that edits made
 * through the model survive a close and open, and how the grid's editor, copy, grouping and
 * proxies behave. MessageBox handlers record shown messages in m_shown and questions in m_asked
 * and answer with m_answer; cleanup puts back the previous handlers.
 */
#include "AppError.h"
#include "FindRow.h"
#include "GridHeaderView.h"
#include "GroupedGridView.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"
#include "PqrsDatasets.h"
#include "ResultsGrid.h"
#include "ResultsTableModel.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

// The fields that differ between fixture rows; postResult derives the rest.
struct Result
{
    QString insurance;
    QString measure;
    QString chart;
    qint64 caseNumber;
};

// Written out of index order on purpose.
const QList<Result> fixtureResults = {
    {"Medicare", "M1", "C03", 30},
    {"Aetna", "M2", "C01", 10},
    {"Aetna", "M1", "C01", 11},
    {"Cigna", "M1", "C02", 20},
};

// PQRSTopic is "Topic " plus the measure and ClaimNumber is the case number plus 1000, so case 30
// gives 1030, as the copy test expects. Diagnosis and ProcedureCode are the same in every row.
void postResult(Table* table, const Result& r)
{
    table->append();
    table->setFieldValue("InsuranceName", r.insurance);
    table->setFieldValue("PQRSTopic", "Topic " + r.measure);
    table->setFieldValue("Measure", r.measure);
    table->setFieldValue("ChartNumber", r.chart);
    table->setFieldValue("CaseNumber", r.caseNumber);
    table->setFieldValue("ClaimNumber", r.caseNumber + 1000);
    table->setFieldValue("Diagnosis", "E11.9");
    table->setFieldValue("ProcedureCode", "3044F");
    table->post();
}

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsInIndexOrderAndEmptiesOnClose();
    void postedRowsShowWithoutReload();
    void batchedRowsShowTogether();
    void appendedRowsShowAsStored_data();
    void appendedRowsShowAsStored();
    void editPersists_data();
    void editPersists();
    void refusedEditShowsTheStoredValue_data();
    void refusedEditShowsTheStoredValue();
    void newRowIsPostedWhenLeft_data();
    void newRowIsPostedWhenLeft();
    void deleteRemovesFromTheTable();
    void gridWiring();
    void editorLimitsWhatIsTyped_data();
    void editorLimitsWhatIsTyped();
    void copyTakesACellOrTheRows_data();
    void copyTakesACellOrTheRows();
    void modelsPassTheTester();

private:
    // Closes and opens the table again, so the model shows what the file holds.
    void reopen();
    QString cell(int row, int column) const;

    // Members are reset in cleanup in the order model, datasets, folder, so nothing outlives what
    // it reads from.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PqrsDatasets> m_data;
    std::unique_ptr<ResultsTableModel> m_model;
    QStringList m_shown;
    QStringList m_asked;
    // Reply of the confirm handler; false unless a test sets it.
    bool m_answer = false;
    // Handlers in place before init, restored by cleanup.
    MessageBox::ShowHandler m_oldShow;
    MessageBox::ConfirmHandler m_oldConfirm;
};

void TestResults::init()
{
    // A new folder per test, so each test starts from the fixture rows alone.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_data = std::make_unique<PqrsDatasets>();
    m_data->connKestrowan->setConnectPath(m_dir->path() + "/");
    // Creates the results table in that folder before it is opened.
    m_data->mkPQRSTemp->execScript();
    Table* table = m_data->tblPQRSTemp;
    // The table is indexed on the model's key fields, which orders rows by chart then measure:
    // C01/M1, C01/M2, C02/M1, C03/M1.
    table->setIndexFieldNames(ResultsTableModel::keyFieldNames());
    table->open();
    for (const Result& r : fixtureResults)
        postResult(table, r);
    // The table is closed before the model is created and opened after it, so the model's rows
    // come from that open.
    table->close();

    m_shown.clear();
    m_asked.clear();
    // Both handlers capture this; the test's member lists collect what the code under test would
    // have shown or asked.
    m_oldShow = MessageBox::setShowHandler([this](const QString& text) { m_shown << text; });
    m_oldConfirm = MessageBox::setConfirmHandler([this](const QString& text) {
        m_asked << text;
        return m_answer;
    });
    m_model = std::make_unique<ResultsTableModel>(table);
    table->open();
}

void TestResults::cleanup()
{
    m_model.reset();
    m_data.reset();
    m_dir.reset();
    MessageBox::setShowHandler(m_oldShow);
    MessageBox::setConfirmHandler(m_oldConfirm);
}

// Checking for zero rows after the close also shows that the model saw the close.
void TestResults::reopen()
{
    m_data->tblPQRSTemp->close();
    QCOMPARE(m_model->rowCount(), 0);
    m_data->tblPQRSTemp->open();
}

QString TestResults::cell(int row, int column) const
{
    return m_model->index(row, column).data().toString();
}

// Column titles are the field names in model order. Rows come in index order although the fixture
// lists C03 first. CaseNumber is a qint64.
void TestResults::loadsInIndexOrderAndEmptiesOnClose()
{
    QStringList headers;
    for (int c = 0; c < m_model->columnCount(); ++c)
        headers << m_model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"InsuranceName", "PQRSTopic", "Measure", "ChartNumber",
                                   "CaseNumber", "ClaimNumber", "Diagnosis", "ProcedureCode"}));

    QStringList keys;
    for (int r = 0; r < m_model->rowCount(); ++r)
        keys << cell(r, ResultsTableModel::ChartNumber) + "/" + cell(r, ResultsTableModel::Measure);
    QCOMPARE(keys, (QStringList{"C01/M1", "C01/M2", "C02/M1", "C03/M1"}));
    QCOMPARE(m_model->index(0, ResultsTableModel::CaseNumber).data(), QVariant(qint64(11)));
    QCOMPARE(cell(0, ResultsTableModel::InsuranceName), "Aetna");

    // Closing the table gives exactly one reset and an empty model.
    QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
    m_data->tblPQRSTemp->close();
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(resets.count(), 1);
}

void TestResults::postedRowsShowWithoutReload()
{
    QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(m_model.get(), &QAbstractItemModel::dataChanged);
    Table* table = m_data->tblPQRSTemp;

    // As a run does: find, append, post.
    QVERIFY(!findRow(*table, {"C00", "M1"}));
    postResult(table, {"Humana", "M1", "C00", 5});
    // The new row goes at the end (row 4) through one rowsInserted, not a reset, even though C00
    // sorts first in the index.
    QCOMPARE(m_model->rowCount(), 5);
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(inserts.at(0).at(1).toInt(), 4);
    QCOMPARE(cell(4, ResultsTableModel::ChartNumber), "C00");
    QCOMPARE(cell(4, ResultsTableModel::InsuranceName), "Humana");

    // Editing an existing row gives one dataChanged at that row, row 2 (C02/M1), and no reset.
    QVERIFY(findRow(*table, {"C02", "M1"}));
    table->edit();
    table->setFieldValue("InsuranceName", "Humana");
    table->post();
    QCOMPARE(cell(2, ResultsTableModel::InsuranceName), "Humana");
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>().row(), 2);
    QCOMPARE(resets.count(), 0);
}

// While a run posts, appended rows reach the views together at the next turn of the event loop;
// a change of another kind, or the end of the batching, brings the held rows in first.
void TestResults::batchedRowsShowTogether()
{
    QSignalSpy inserts(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
    Table* table = m_data->tblPQRSTemp;
    // With batching on, the two posts stay hidden until the event loop turns, then arrive in one
    // insert covering rows 4 to 5.
    m_model->setBatchAppends(true);
    postResult(table, {"Humana", "M1", "C00", 5});
    postResult(table, {"Tricare", "M2", "C09", 7});
    QCOMPARE(m_model->rowCount(), 4);
    QCOMPARE(inserts.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(m_model->rowCount(), 6);
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(inserts.at(0).at(1).toInt(), 4);
    QCOMPARE(inserts.at(0).at(2).toInt(), 5);
    QCOMPARE(cell(4, ResultsTableModel::ChartNumber), "C00");
    QCOMPARE(m_model->index(5, ResultsTableModel::CaseNumber).data(), QVariant(qint64(7)));
    QCOMPARE(cell(5, ResultsTableModel::InsuranceName), "Tricare");

    // A row deleted while others wait: the waiting ones come in first, then it goes.
    postResult(table, {"Aetna", "M3", "C08", 8});
    QVERIFY(findRow(*table, {"C00", "M1"}));
    table->deleteRow();
    QCOMPARE(inserts.count(), 2);
    QCOMPARE(m_model->rowCount(), 6);
    QCOMPARE(cell(5, ResultsTableModel::ChartNumber), "C08");

    postResult(table, {"Cigna", "M4", "C07", 9});
    // Turning batching off brings in the held C07 at once. After that each post inserts
    // immediately, and a later turn of the event loop adds nothing.
    m_model->setBatchAppends(false);
    QCOMPARE(inserts.count(), 3);
    QCOMPARE(m_model->rowCount(), 7);
    QCOMPARE(cell(6, ResultsTableModel::ChartNumber), "C07");
    postResult(table, {"Cigna", "M5", "C06", 10});
    QCOMPARE(inserts.count(), 4);
    QCOMPARE(m_model->rowCount(), 8);
    QCoreApplication::processEvents();
    QCOMPARE(inserts.count(), 4);
    QCOMPARE(resets.count(), 0);
}

// A row appended as a run does shows in the grid exactly as the table gives it back.
void TestResults::appendedRowsShowAsStored_data()
{
    QTest::addColumn<bool>("claims");
    QTest::addColumn<QVariantMap>("row");
    // Whether the model reads the row back (it takes a value as given only when certain the
    // table gives it back the same).
    QTest::addColumn<bool>("readBack");
    const QVariantMap plain{{"PQRSTopic", "Diabetes"},  {"Measure", "M1"},
                            {"ChartNumber", "C10"},     {"CaseNumber", qint64(7)},
                            {"ClaimNumber", qint64(8)}, {"InsuranceName", "Aetna"},
                            {"Diagnosis", "E11.9"},     {"ProcedureCode", "3044F"}};
    // Copies plain and overrides only the given fields.
    const auto with = [&](const QVariantMap& changes) {
        QVariantMap row = plain;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            row[it.key()] = it.value();
        return row;
    };
    QTest::newRow("plain") << false << plain << false;
    QTest::newRow("trailing blanks dropped, leading kept")
        << false << with({{"InsuranceName", "Aetna   "}, {"Diagnosis", "  E11"}}) << false;
    QTest::newRow("blank, empty and null texts")
        << false << with({{"InsuranceName", "   "}, {"Diagnosis", ""}, {"ProcedureCode", {}}})
        << false;
    QTest::newRow("null integers")
        << false << with({{"CaseNumber", {}}, {"ClaimNumber", {}}}) << false;
    QTest::newRow("integers of every size")
        << false << with({{"CaseNumber", -5}, {"ClaimNumber", qint64(1) << 53}, {"Measure", "M2"}})
        << false;
    // 2^53 is the largest power of two up to which a double holds every integer exactly, and 2^53
    // + 1 is the first integer it cannot hold.
    QTest::newRow("an integer beyond a double's")
        << false << with({{"ClaimNumber", (qint64(1) << 53) + 1}}) << true;
    QTest::newRow("non-ASCII") << false
                               << with(
                                      {{"InsuranceName", QString::fromUtf8("Sécurité Santé €  ")},
                                       {"ChartNumber", QString::fromUtf8("Ünal✓")},
                                       {"PQRSTopic", QString::fromUtf8("糖尿病 \xF0\x9F\xA9\xBA")}})
                               << false;
    QTest::newRow("a lone surrogate")
        << false << with({{"PQRSTopic", QString(QChar(0xD800))}}) << false;
    QTest::newRow("texts as wide as their fields")
        << false
        << with({{"Diagnosis", QString(10, 'D')}, {"ChartNumber", QString(50, QChar(0xE9))}})
        << false;
    QTest::newRow("a text for an integer field")
        << false << with({{"CaseNumber", "42"}, {"ClaimNumber", "x9"}}) << true;
    QTest::newRow("a number for a text field") << false << with({{"ChartNumber", 123}}) << true;
    // The keys differ in case and most fields are left out, so those columns come back null.
    QTest::newRow("field names in other cases")
        << false << QVariantMap{{"chartnumber", "C11"}, {"MEASURE", "M1"}, {"casenumber", 3}}
        << true;
    // These fields exist only in the claims layout, so this row and the next rebuild the table.
    QTest::newRow("a claims year's fields") << true
                                            << with({{"DateOfService", QDate(2016, 3, 5)},
                                                     {"EligibleVisits", 2},
                                                     {"ReportedVisits", {}},
                                                     {"ReportWith", QString::fromUtf8("G8420 ü ")}})
                                            << true;
    QTest::newRow("a date given with its time")
        << true << with({{"DateOfService", "2016-03-05 10:30"}}) << true;
}

void TestResults::appendedRowsShowAsStored()
{
    QFETCH(bool, claims);
    QFETCH(QVariantMap, row);
    QFETCH(bool, readBack);
    Table* table = m_data->tblPQRSTemp;
    // The table is dropped and created again from the claims script, and the model must then show
    // the claims column count.
    if (claims) {
        table->close();
        table->deleteTable();
        m_data->mkPQRSTempClaims->execScript();
        table->open();
    }
    const int columns = m_model->columnCount();
    QCOMPARE(columns, claims ? int(ResultsTableModel::ClaimsColumnCount)
                             : int(ResultsTableModel::ColumnCount));
    const QVariantList values = row.values();
    // A QVariantMap gives its keys and its values in the same key order, so values[i] belongs to
    // keys[i].
    table->appendRow(row.keys(), values.constData());
    const int last = m_model->rowCount() - 1;
    const qint64 id = m_model->rowId(last);
    // The table's current row is the new row exactly in the rows marked readBack, which shows
    // whether the model read the row again.
    QCOMPARE(table->currentRowId() == id, readBack);
    QVariantList shown;
    for (int c = 0; c < columns; ++c)
        shown << m_model->index(last, c).data();

    // The row as the table gives it back: texts right-trimmed (blank as empty), dates as
    // yyyy-MM-dd, integers as numbers.
    QVERIFY(table->gotoRowId(id));
    const QStringList fields = m_model->shownFieldNames();
    for (int c = 0; c < columns; ++c) {
        const QVariant value = table->fieldValue(fields[c]);
        QVariant expected = table->fieldAsString(fields[c]);
        if (m_model->index(last, c).data(GroupingProxyModel::IntegerFieldRole).toBool())
            expected = value.isNull() ? QVariant() : QVariant(value.toLongLong());
        QCOMPARE(shown[c].isNull(), expected.isNull());
        QCOMPARE(shown[c].toString(), expected.toString());
    }
}

void TestResults::editPersists_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("shown");

    QTest::newRow("text") << int(ResultsTableModel::InsuranceName) << "Humana"
                          << QVariant("Humana");
    QTest::newRow("integer from its text")
        << int(ResultsTableModel::CaseNumber) << "77" << QVariant(qint64(77));
    // Ten characters, the full width of Diagnosis; one more is refused below.
    QTest::newRow("a value that fills the field")
        << int(ResultsTableModel::Diagnosis) << "E11.65XXXX" << QVariant("E11.65XXXX");
    // An empty text stores null in an integer field.
    QTest::newRow("emptied integer") << int(ResultsTableModel::ClaimNumber) << "" << QVariant();
}

void TestResults::editPersists()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QVariant, shown);

    // Row 1 is C01/M2, and after the reopen it must still be in that place.
    const int row = 1; // C01/M2
    // The value goes in as text; the model converts it for the field, so "77" shows as the integer
    // 77.
    QVERIFY(m_model->setData(m_model->index(row, column), value));
    QCOMPARE(m_model->index(row, column).data(), shown);
    QVERIFY(m_shown.isEmpty());

    reopen();
    QCOMPARE(m_model->rowCount(), fixtureResults.size());
    QCOMPARE(cell(row, ResultsTableModel::ChartNumber) + "/" +
                 cell(row, ResultsTableModel::Measure),
             "C01/M2");
    QCOMPARE(m_model->index(row, column).data(), shown);
}

void TestResults::refusedEditShowsTheStoredValue_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("messageHas");

    // Eleven characters, one more than Diagnosis holds.
    QTest::newRow("too long for a Char field")
        << int(ResultsTableModel::Diagnosis) << "E11.65XXXXX"
        << "tblPQRSTemp: The value for field Diagnosis has 11 characters";
    QTest::newRow("not an integer") << int(ResultsTableModel::CaseNumber) << "12a"
                                    << "'12a' is not a valid integer for field CaseNumber";
}

void TestResults::refusedEditShowsTheStoredValue()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QString, messageHas);

    const int row = 1;
    const QVariant stored = m_model->index(row, column).data();
    QSignalSpy changes(m_model.get(), &QAbstractItemModel::dataChanged);

    // A refused edit returns false, shows one message, and keeps the stored value. dataChanged is
    // still emitted so the view drops the typed text, and the table is not left in edit mode.
    QVERIFY(!m_model->setData(m_model->index(row, column), value));
    QCOMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown.first().contains(messageHas), qPrintable(m_shown.first()));
    QCOMPARE(m_model->index(row, column).data(), stored);
    QVERIFY(!changes.isEmpty()); // the view redraws the cell with the stored value
    QVERIFY(!m_data->tblPQRSTemp->isEditing());

    // Nothing half-written: the next edit of the same row posts only its own change.
    QVERIFY(m_model->setData(m_model->index(row, ResultsTableModel::ProcedureCode), "G8397"));
    reopen();
    QCOMPARE(m_model->index(row, column).data(), stored);
    QCOMPARE(cell(row, ResultsTableModel::ProcedureCode), "G8397");
}

void TestResults::newRowIsPostedWhenLeft_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("leaveKey");
    QTest::addColumn<int>("rows");

    // Columns: what is typed in the new row, the key that leaves it, and the rows expected after
    // that.
    QTest::newRow("Escape cancels it") << "" << int(Qt::Key_Escape) << 4;
    QTest::newRow("left with nothing entered") << "" << int(Qt::Key_Up) << 4;
    QTest::newRow("Escape after typing") << "Humana" << int(Qt::Key_Escape) << 4;
    QTest::newRow("left with something entered") << "Humana" << int(Qt::Key_Up) << 5;
}

// Insert on the real grid: the new row reaches the table only when the user leaves it with
// something entered.
void TestResults::newRowIsPostedWhenLeft()
{
    QFETCH(QString, typed);
    QFETCH(int, leaveKey);
    QFETCH(int, rows);

    QWidget window;
    GroupedGridView* grid = createResultsGrid(m_data->tblPQRSTemp, &window);
    window.resize(800, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeView* tree = grid->treeView();
    tree->setFocus();
    tree->setCurrentIndex(grid->proxyModel()->index(1, 0));

    // Insert on row 1 adds a model row at the end (row 4) without posting it: the table still
    // holds 4 records.
    QTest::keyClick(tree, Qt::Key_Insert);
    QCOMPARE(grid->model()->rowCount(), 5);
    QCOMPARE(grid->proxyModel()->mapToTable(tree->currentIndex()).row(), 4);
    if (!typed.isEmpty()) {
        // The first key opens the cell's editor; Tab commits the cell and moves along the row.
        QTest::keyClick(tree, typed.at(0).toLatin1());
        QTest::keyClicks(QApplication::focusWidget(), typed.mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(grid->model()->index(4, ResultsTableModel::InsuranceName).data().toString(),
                 typed);
    }
    QCOMPARE(m_data->tblPQRSTemp->recordCount(), 4);

    // Up with a value entered posts the row. Escape, or leaving an empty row, drops it without a
    // message.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(leaveKey));
    QCOMPARE(grid->model()->rowCount(), rows);
    QCOMPARE(m_data->tblPQRSTemp->recordCount(), rows);
    QVERIFY(m_shown.isEmpty());
    // Reopening shows whether the typed text reached the file.
    m_data->tblPQRSTemp->close();
    m_data->tblPQRSTemp->open();
    QStringList carriers;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        carriers << grid->model()->index(r, ResultsTableModel::InsuranceName).data().toString();
    QCOMPARE(carriers.contains("Humana"), rows == 5);
}

// The grid asks the user (naming the rows) before it removes them; the model deletes.
void TestResults::deleteRemovesFromTheTable()
{
    const QStringList charts{"C01", "C02", "C03"};
    // The model deletes C01/M2 without asking: m_asked stays empty. Confirming is left to the
    // grid.
    QVERIFY(m_model->removeRows(1, 1));
    QVERIFY(m_asked.isEmpty());

    const auto shownCharts = [this] {
        QStringList out;
        for (int r = 0; r < m_model->rowCount(); ++r)
            out << cell(r, ResultsTableModel::ChartNumber);
        return out;
    };
    QCOMPARE(shownCharts(), charts);
    reopen();
    QCOMPARE(shownCharts(), charts);
    QCOMPARE(cell(0, ResultsTableModel::Measure), "M1");
}

void TestResults::gridWiring()
{
    // Only the grid's own model stays attached to the table.
    m_model.reset();
    QWidget window;
    GroupedGridView* grid = createResultsGrid(m_data->tblPQRSTemp, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(grid->objectName(), "cxGrid1");
    // 83 pixels unless its title needs more: the title is never cut.
    const int procedureCode = grid->header()->sectionSize(ResultsTableModel::ProcedureCode);
    QVERIFY(procedureCode >= 83);
    QVERIFY2(procedureCode >= grid->header()->sectionSizeHint(ResultsTableModel::ProcedureCode),
             qPrintable(QString::number(procedureCode)));
    QCOMPARE(grid->header()->sectionSize(ResultsTableModel::InsuranceName),
             grid->header()->defaultSectionSize());
    QCOMPARE(grid->proxyModel()->headerData(ResultsTableModel::Measure, Qt::Horizontal),
             QVariant("Measure"));

    GroupingProxyModel* proxy = grid->proxyModel();
    // Group rows read as "name (count)"; the fixture has two rows for the first insurer.
    grid->groupBy(ResultsTableModel::InsuranceName);
    QCOMPARE(proxy->index(0, 0).data().toString(), "Aetna (2)");
    QCOMPARE(proxy->index(2, 0).data().toString(), "Cigna (1)");
    // Grouping does not change the column's width.
    QCOMPARE(grid->header()->sectionSize(ResultsTableModel::ProcedureCode), procedureCode);

    // A run posting rows: they land in their groups.
    QSignalSpy resets(proxy, &QAbstractItemModel::modelReset);
    postResult(m_data->tblPQRSTemp, {"Cigna", "M3", "C07", 70});
    postResult(m_data->tblPQRSTemp, {"Zurich", "M3", "C08", 80});
    // Brings the posted rows into their groups without waiting for the event loop.
    proxy->flushPendingRows();
    QCOMPARE(proxy->index(2, 0).data().toString(), "Cigna (2)");
    QCOMPARE(proxy->index(6, 0).data().toString(), "Zurich (1)");

    // Editing the grouped column in the grid moves the row, and the table keeps the change.
    const QModelIndex cigna = proxy->index(2, 0);
    // The first row of the group at index 2 is given the first group's name. It moves there
    // without a reset, changing the counts to 3 and 1, and the table holds the new name on C02/M1.
    QVERIFY(proxy->setData(proxy->index(0, ResultsTableModel::InsuranceName, cigna), "Aetna"));
    QCOMPARE(proxy->index(0, 0).data().toString(), "Aetna (3)");
    QCOMPARE(proxy->index(2, 0).data().toString(), "Cigna (1)");
    QCOMPARE(resets.count(), 0);
    QVERIFY(findRow(*m_data->tblPQRSTemp, {"C02", "M1"}));
    QCOMPARE(m_data->tblPQRSTemp->fieldAsString("InsuranceName"), "Aetna");

    // Closing empties the proxy. Reopening groups the rows again from the file and keeps the
    // width.
    m_data->tblPQRSTemp->close();
    QCOMPARE(proxy->rowCount(), 0);
    m_data->tblPQRSTemp->open();
    QCOMPARE(proxy->index(0, 0).data().toString(), "Aetna (3)");
    QCOMPARE(grid->header()->sectionSize(ResultsTableModel::ProcedureCode), procedureCode);
}

// The editor takes no more than the field holds and, in an integer field, only an integer: what
// cannot be stored is refused as it is typed, and what was typed is kept.
void TestResults::editorLimitsWhatIsTyped_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    // Diagnosis holds 10 characters, so only the first 10 typed, "E11.912345", are kept.
    QTest::newRow("too long for Diagnosis (10)")
        << int(ResultsTableModel::Diagnosis) << "E11.9123456789012345X"
        << "E11.912345";
    // Letters are refused as they are typed and digits kept; a leading minus is allowed.
    QTest::newRow("letters in CaseNumber") << int(ResultsTableModel::CaseNumber) << "1a2b3"
                                           << "123";
    QTest::newRow("negative CaseNumber") << int(ResultsTableModel::CaseNumber) << "-42"
                                         << "-42";
    // Of eleven nines only nine are kept.
    QTest::newRow("beyond an Integer field") << int(ResultsTableModel::ClaimNumber) << "99999999999"
                                             << "999999999";
    QTest::newRow("a plain text field") << int(ResultsTableModel::InsuranceName) << "Humana"
                                        << "Humana";
}

void TestResults::editorLimitsWhatIsTyped()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    QWidget window;
    GroupedGridView* grid = createResultsGrid(m_data->tblPQRSTemp, &window);
    window.resize(800, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeView* tree = grid->treeView();
    const QModelIndex cell = grid->proxyModel()->index(0, column);
    tree->setFocus();
    tree->setCurrentIndex(cell);
    // The editor opens on the field's current value; selectAll makes the typed text replace it.
    tree->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    // The check is on the editor's text before commit, so refused keys never reached it.
    QCOMPARE(editor->text(), kept);
    QTest::keyClick(editor, Qt::Key_Return);

    // The editor hands its text over on the event loop's next turn.
    QTRY_COMPARE(cell.data(Qt::EditRole).toString(), kept);
    QVERIFY2(m_shown.isEmpty(), qPrintable(m_shown.join('\n')));
    reopen();
    // After reopening, the file holds what the editor kept.
    QCOMPARE(grid->proxyModel()->index(0, column).data(Qt::EditRole).toString(), kept);
}

// Ctrl+C: one cell gives its value alone; a selection over rows gives them with the titles.
void TestResults::copyTakesACellOrTheRows_data()
{
    // x is the column and y the row in the proxy.
    QTest::addColumn<QList<QPoint>>("cells"); // (column, row) as shown
    QTest::addColumn<QString>("copied");

    QTest::newRow("one cell") << QList<QPoint>{{ResultsTableModel::ChartNumber, 2}} << "C02";
    // Cells in rows 0 and 3 copy those whole rows: a title line, tab-separated fields, and each
    // line ending in a newline.
    QTest::newRow("cells of two rows")
        << QList<QPoint>{{ResultsTableModel::ChartNumber, 0}, {ResultsTableModel::Measure, 3}}
        << "InsuranceName\tPQRSTopic\tMeasure\tChartNumber\tCaseNumber\tClaimNumber\t"
           "Diagnosis\tProcedureCode\n"
           "Aetna\tTopic M1\tM1\tC01\t11\t1011\tE11.9\t3044F\n"
           "Medicare\tTopic M1\tM1\tC03\t30\t1030\tE11.9\t3044F\n";
}

void TestResults::copyTakesACellOrTheRows()
{
    QFETCH(QList<QPoint>, cells);
    QFETCH(QString, copied);

    QWidget window;
    GroupedGridView* grid = createResultsGrid(m_data->tblPQRSTemp, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeView* tree = grid->treeView();
    tree->setFocus();
    tree->setCurrentIndex(grid->proxyModel()->index(cells.first().y(), cells.first().x()));
    for (const QPoint& at : cells)
        tree->selectionModel()->select(grid->proxyModel()->index(at.y(), at.x()),
                                       QItemSelectionModel::Select);
    // Preset so that a copy that sets nothing fails the comparison.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

// The table model and the grid's proxy keep the item model contract through a table's life:
// opened, posted to, edited, deleted from, closed.
void TestResults::modelsPassTheTester()
{
    QWidget window;
    GroupedGridView* grid = createResultsGrid(m_data->tblPQRSTemp, &window);
    // Three testers watch the grid's model, the proxy's source and the proxy. QtTest reporting
    // turns a contract break into a test failure.
    QAbstractItemModelTester source(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester filter(grid->proxyModel()->sourceModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxy(grid->proxyModel(),
                                   QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The steps cover insert, grouping, filtering on "e", an edit, a removal and ungrouping. After
    // the reopen, 4 fixture rows plus 1 posted minus 1 removed leave 4.
    postResult(m_data->tblPQRSTemp, {"Humana", "M3", "C00", 5});
    grid->proxyModel()->flushPendingRows();
    grid->groupBy(ResultsTableModel::InsuranceName);
    grid->setColumnFilter(ResultsTableModel::InsuranceName, "e");
    QVERIFY(
        grid->model()->setData(grid->model()->index(0, ResultsTableModel::InsuranceName), "Cigna"));
    QVERIFY(grid->model()->removeRows(1, 1));
    grid->ungroup(ResultsTableModel::InsuranceName);
    reopen();
    QCOMPARE(grid->model()->rowCount(), 4);
    QVERIFY(m_shown.isEmpty());
}

QTEST_MAIN(TestResults)
#include "tst_results.moc"
