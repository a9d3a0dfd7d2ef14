// The main window's commands on a real practice: Process, Open Last and the grid they fill.

#include "Application.h"
#include "Connection.h"
#include "GroupedGridView.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"
#include "Outputfrm.h"
#include "PQRSProcess.h"
#include "Polling.h"
#include "PqrsDatasets.h"
#include "PracticeFixture.h"
#include "ResultsChart.h"
#include "ResultsTableModel.h"
#include "SaveFileDialog.h"
#include "TextList.h"
#include "frmLoginfrm.h"
#include "frmMainfrm.h"

#include <QAbstractButton>
#include <QChart>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <sqlite3.h>

namespace {
// Five transactions in semicolon-separated fields; the fourth has an empty last field. They
// produce the four results rows of expectedRows, and five list lines after the header.
const QStringList transactions{"2016-02-01;P2;1;100;A;83036;250.00",
                               "2016-02-01;P1;2;200;A;99213;401.9",
                               "2016-03-01;P1;3;100;A;83036;250.02", "2016-03-01;P1;3;100;A;92014;",
                               "2016-04-01;P3;4;200;A;99999;250.00"};
// Chart number, measure, carrier: the rows the practice above gives, in index order.
const QStringList expectedRows{"P1|001|Aetna", "P1|117|Aetna", "P1|236|Medicare", "P2|001|Aetna"};

// The data rows as the grid shows them, "chart|measure|carrier", group rows left out.
QStringList shownRows(const QAbstractItemModel* proxy, const QModelIndex& parent = {})
{
    QStringList rows;
    for (int row = 0; row < proxy->rowCount(parent); ++row) {
        const QModelIndex first = proxy->index(row, 0, parent);
        // Rows that are not data rows are groups, so their children are listed in the group's
        // place, depth first. Data rows read the chart from column 3, the measure from column 2
        // and the carrier from column 0.
        if (first.data(GroupingProxyModel::RowKindRole).toInt() != GroupingProxyModel::DataRow) {
            rows << shownRows(proxy, first);
            continue;
        }
        rows << QStringList{proxy->index(row, 3, parent).data().toString(),
                            proxy->index(row, 2, parent).data().toString(), first.data().toString()}
                    .join('|');
    }
    return rows;
}

// Same format as shownRows, but reads only the top-level rows of the given model, in that model's
// own order, with no group handling.
QStringList gridRows(QAbstractItemModel* model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << QStringList{model->index(row, 3).data().toString(),
                            model->index(row, 2).data().toString(),
                            model->index(row, 0).data().toString()}
                    .join('|');
    return rows;
}
} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void processFillsGridAndListLive();
    void statusLineTellsWhatWasDone();
    void claimsYearShowsItsColumnsAndCounts();
    void columnsFitTheirContent_data();
    void columnsFitTheirContent();
    void processShowsRowsInIndexOrder_data();
    void processShowsRowsInIndexOrder();
    void processFailureIsReportedAndProcessStaysUsable();
    void closingDuringProcessEndsTheRunAndTheProgram();
    void openLast();
    void openLastWithoutResults();
    void openLastWaitsForTheRunsEnd();
    void openLastReadsTheFileAsItIsNow();
    void replacedFileIsNoticedBeforeAnEdit_data();
    void replacedFileIsNoticedBeforeAnEdit();
    void deleteAsksAboutTheSelection_data();
    void deleteAsksAboutTheSelection();
    void handlersReportTheirOwnErrors_data();
    void handlersReportTheirOwnErrors();
    void groupingByCarrierCounts();
    void editShowsAfterOpenLast();
    void deleteConfirmationShowsItsWholeTitle();
    void saveListWritesTheTextList_data();
    void saveListWritesTheTextList();
    void exportNamesTheYearAndSaysWhereItWent_data();
    void exportNamesTheYearAndSaysWhereItWent();
    void chartsFollowTheGridsFilter();
    void saveListNeedsAFinishedRun_data();
    void saveListNeedsAFinishedRun();
    void searchFiltersEveryColumn_data();
    void searchFiltersEveryColumn();
    void practiceAndYearAreShown();

private:
    void startWindows(const PracticeFixture& practice);
    // The static_cast takes resultsGrid() to be a GroupedGridView. Form1 must exist when this is
    // called.
    GroupedGridView* grid() const { return static_cast<GroupedGridView*>(Form1->resultsGrid()); }
    // Looks the button up by object name each time. The result is null when no child has that
    // name.
    QPushButton* button(const char* name) const { return Form1->findChild<QPushButton*>(name); }

    // Text of every message box a test triggers, collected by the handler that init installs. Most
    // tests require it to stay empty.
    QStringList m_messages;
};

namespace {
// Another program's run: a results file written beside and renamed over the one the window
// has open, without P2's row.
void replaceResultsWithoutP2(const PracticeFixture& practice)
{
    // The copy is edited beside the open file and then renamed over it, so the window's file is
    // replaced in one step rather than changed in place.
    const QString other = practice.kestrowanDir() + "other.adt";
    QFile::remove(other);
    QVERIFY(QFile::copy(practice.resultsFile(), other));
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
    // Removes chart P2's row from the copy, leaving three of the four rows.
    QCOMPARE(sqlite3_exec(db, "DELETE FROM PQRSTemp WHERE ChartNumber = 'P2'", nullptr, nullptr,
                          nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    // std::rename returns 0 on success and replaces the existing results file.
    QCOMPARE(std::rename(QFile::encodeName(other).constData(),
                         QFile::encodeName(practice.resultsFile()).constData()),
             0);
}
} // namespace

void TestCommands::init()
{
    m_messages.clear();
    // Message boxes are recorded instead of shown, so no test waits for a click.
    MessageBox::setShowHandler([this](const QString& text) { m_messages << text; });
}

void TestCommands::cleanup()
{
    // Deleting the main window also deletes the login and output forms, which were created as its
    // Qt children, so only their globals are cleared here.
    delete Form1;
    Form1 = nullptr;
    frmLogin = nullptr;
    frmOutput = nullptr;
    // Removes the recording handler that init installed.
    MessageBox::setShowHandler({});
}

// The main window as the gate leaves it, pointed at the practice.
void TestCommands::startWindows(const PracticeFixture& practice)
{
    // Deleting any earlier window first lets a test start a fresh program run on the same
    // practice, as the Open Last tests do.
    delete Form1;
    Form1 = new TForm1;
    frmLogin = new TfrmLogin(Form1);
    frmOutput = new TfrmOutput(Form1);
    // Timer1 is stopped so it cannot fire in the middle of a test.
    Form1->Timer1->stop();
    Form1->datasets().connMedisoft->setConnectPath(practice.practiceDir() + "/mwddf.add");
    Form1->datasets().connKestrowan->setConnectPath(practice.kestrowanDir());
    // The Process and Open Last buttons are enabled directly.
    button("Button1")->setEnabled(true);
    button("Button2")->setEnabled(true);
    Form1->show();
}

void TestCommands::processFillsGridAndListLive()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    // Counts every insertion into the grid's model during the run.
    QSignalSpy inserted(grid()->model(), &QAbstractItemModel::rowsInserted);

    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    QVERIFY(m_messages.isEmpty());
    QVERIFY(button("Button1")->isEnabled());
    QCOMPARE(practice.results().size(), expectedRows.size());
    // The posted rows arrived as inserted rows, not by reloading the grid.
    qsizetype insertedRows = 0;
    // Each rowsInserted signal carries the parent, the first row and the last row, so a signal for
    // rows 2 to 4 adds 3.
    for (const QList<QVariant>& insert : std::as_const(inserted))
        insertedRows += insert.at(2).toInt() - insert.at(1).toInt() + 1;
    QCOMPARE(insertedRows, expectedRows.size());
    QCOMPARE(grid()->model()->rowCount(), expectedRows.size());
    // One header line, checked next, plus five lines from the five transactions.
    QCOMPARE(frmOutput->lineCount(), 1 + 5);
    QCOMPARE(frmOutput->lines().first(),
             QString("Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance Name"));
}

void TestCommands::statusLineTellsWhatWasDone()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QProgressBar* progress = Form1->progressBar();
    // Records whether the progress bar was visible at any change of value, because once the run is
    // over it is hidden again.
    QSignalSpy steps(progress, &QProgressBar::valueChanged);
    bool shownDuringRun = false;
    connect(progress, &QProgressBar::valueChanged, this,
            [&] { shownDuringRun = shownDuringRun || progress->isVisible(); });

    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    // Five transactions, four of them with a diagnosis: four transaction rows read.
    QCOMPARE(progress->maximum(), 4);
    QVERIFY(!steps.isEmpty());
    // The last step reported must reach the maximum of 4.
    QCOMPARE(steps.last().first().toInt(), 4);
    QVERIFY(shownDuringRun);
    QVERIFY(!progress->isVisible());
    const QRegularExpression done(
        "^Process done for 2016: 4 results rows, 5 list lines, \\d+\\.\\d s$");
    QVERIFY2(done.match(Form1->statusText()).hasMatch(), qPrintable(Form1->statusText()));

    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    // Open Last reports the row count and the file, written with the platform's separators.
    QCOMPARE(Form1->statusText(),
             "Opened 4 results rows from " + QDir::toNativeSeparators(practice.resultsFile()));

    // A failed run says so.
    Form1->datasets().connMedisoft->disconnect();
    // The connection is closed and pointed at a path that does not exist. The next run must then
    // raise one message and report that it stopped after 0 rows.
    Form1->datasets().connMedisoft->setConnectPath(practice.path() + "/nowhere/mwddf.add");
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(Form1->statusText(), "Process for 2016 stopped by an error after 0 transaction rows");
}

void TestCommands::claimsYearShowsItsColumnsAndCounts()
{
    // A database-backed practice with two patients; 2025 has three transactions and 2016 has one.
    PracticeFixture practice(
        {"2016-02-01;P2;1;100;A;83036;250.00", "2025-06-15;P1;7;200;A;99213;250.00;11;",
         "2025-06-15;P1;7;200;A;3046F;;11;", "2025-08-01;P2;8;100;A;99213;250.00;11;"},
        PracticeFormat::Sqlite, {"P1;Ann;Lee;1960-05-10;M", "P2;Bo;Ray;1961-01-01;F"});
    practice.writeClaimsMeasures(2025);
    startWindows(practice);
    const QStringList claimsColumns{"DateOfService", "EligibleVisits", "ReportedVisits",
                                    "ReportWith"};
    const auto headers = [&] {
        QStringList names;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            names << grid()->model()->headerData(c, Qt::Horizontal).toString();
        return names;
    };
    // The View menu offers every column shown, to group by and to hide.
    const auto menuEntries = [](const char* menu) {
        QStringList names;
        for (QAction* action : Form1->findChild<QMenu*>(menu)->actions())
            names << action->text();
        return names;
    };

    // Index 10 selects the 2025 range, as the year expected in the status line shows.
    Form1->setDateRangeIndex(10);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    const QRegularExpression done(
        "^Process done for 2025: 1 results rows, 1 list lines, \\d+\\.\\d s; 1 patients with 1 "
        "eligible visits, 1 of them reported$");
    QVERIFY2(done.match(Form1->statusText()).hasMatch(), qPrintable(Form1->statusText()));
    // A claims year adds four columns after the standard ResultsTableModel columns.
    QCOMPARE(headers().mid(ResultsTableModel::ColumnCount), claimsColumns);
    // The Columns and Group By menus must each list exactly the grid's headers, in the same order.
    QCOMPARE(menuEntries("menuColumns"), headers());
    QCOMPARE(menuEntries("menuGroupBy"), headers());
    QCOMPARE(grid()->model()->index(0, ResultsTableModel::EligibleVisits).data().toInt(), 1);
    QCOMPARE(grid()->model()->index(0, ResultsTableModel::ReportWith).data().toString(), "3046F");

    // Every carrier: P2's Aetna claim too.
    Form1->findChild<QCheckBox*>("cbAllCarriers")->setChecked(true);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(
        Form1->statusText().contains("; 2 patients with 2 eligible visits, 1 of them reported"),
        qPrintable(Form1->statusText()));

    // 2016 again: its own columns and status line.
    Form1->setDateRangeIndex(1);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(headers(), ResultsTableModel::fieldNames());
    QCOMPARE(menuEntries("menuColumns"), headers());
    QVERIFY2(!Form1->statusText().contains("eligible"), qPrintable(Form1->statusText()));
}

void TestCommands::columnsFitTheirContent_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("after Process") << "Button1";
    QTest::newRow("after Open Last") << "Button2";
}

void TestCommands::columnsFitTheirContent()
{
    QFETCH(QString, command);
    PracticeFixture practice(transactions);
    startWindows(practice);
    // Open Last needs an existing results file, so a run is made first and then the window is
    // started again with an empty grid.
    if (command == "Button2") {
        QTest::mouseClick(button("Button1"), Qt::LeftButton);
        startWindows(practice);
    }
    Form1->resize(1200, 600);
    QTreeView* tree = grid()->treeView();
    // Width before the command. It is checked below to be narrower than the longest topic, so the
    // test shows a real change.
    const int before = tree->columnWidth(ResultsTableModel::PQRSTopic);
    QTest::mouseClick(button(command.toLatin1().constData()), Qt::LeftButton);

    const int topic = tree->fontMetrics().horizontalAdvance("Controlling High Blood Pressure");
    QVERIFY(before < topic);
    QVERIFY2(tree->columnWidth(ResultsTableModel::PQRSTopic) >= topic,
             qPrintable(QString::number(tree->columnWidth(ResultsTableModel::PQRSTopic))));
    // Columns are widened to fit once but stay resizable by the user, rather than being tied to
    // their content.
    QCOMPARE(tree->header()->sectionResizeMode(ResultsTableModel::PQRSTopic),
             QHeaderView::Interactive);
}

void TestCommands::processShowsRowsInIndexOrder_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("ungrouped") << false << expectedRows;
    QTest::newRow("grouped by carrier")
        << true << QStringList{"P1|001|Aetna", "P1|117|Aetna", "P2|001|Aetna", "P1|236|Medicare"};
}

// The run posts P2's row first; the grid shows each posted row in its place in the results
// table's order, as Open Last does.
void TestCommands::processShowsRowsInIndexOrder()
{
    QFETCH(bool, grouped);
    QFETCH(QStringList, shown);

    PracticeFixture practice(transactions);
    startWindows(practice);
    // Grouping is set before the run, so rows posted during the run must find their places inside
    // the groups.
    if (grouped)
        grid()->groupBy(ResultsTableModel::InsuranceName);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    // Before pending rows are flushed, the source model still holds rows in posting order, P2's
    // first.
    QCOMPARE(gridRows(grid()->model()).first(), "P2|001|Aetna"); // the posting order
    // Places the posted rows in the proxy now rather than waiting for its own timing.
    grid()->proxyModel()->flushPendingRows();
    QCOMPARE(shownRows(grid()->proxyModel()), shown);

    // Open Last must show the same order as the live run did.
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QCOMPARE(shownRows(grid()->proxyModel()), shown);
}

void TestCommands::processFailureIsReportedAndProcessStaysUsable()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    Form1->datasets().connMedisoft->setConnectPath(practice.path() + "/nowhere/mwddf.add");

    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    // The message names the missing dictionary path.
    QVERIFY2(m_messages.first().contains("nowhere/mwddf.add"), qPrintable(m_messages.first()));
    // Process stays clickable after a failure.
    QVERIFY(button("Button1")->isEnabled());

    // Mended, the next run goes through.
    m_messages.clear();
    Form1->datasets().connMedisoft->disconnect();
    Form1->datasets().connMedisoft->setConnectPath(practice.practiceDir() + "/mwddf.add");
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(grid()->model()->rowCount(), expectedRows.size());
}

// The window closed during Process: the run stops at its next turn of the event loop with every
// row it posted in the results file, and the program's event loop ends.
void TestCommands::closingDuringProcessEndsTheRunAndTheProgram()
{
    QStringList many;
    // 20000 transactions with chart numbers C00000 to C19999, enough that the run is still going
    // when the window closes.
    for (int i = 0; i < 20000; ++i)
        many << QStringLiteral("2016-02-01;C%1;1;100;A;83036;250.00").arg(i, 5, 10, QChar('0'));
    PracticeFixture practice(many);
    startWindows(practice);
    // The window's own placeholder line is told of before the run starts.
    int notices = 0;
    // Counts list additions only after real lines have arrived, and closes the window at the first
    // one. The later check that the count is 1 requires that the run adds no more lines once the
    // window is closed.
    connect(&frmOutput->list(), &TextList::linesAdded, Form1, [&] {
        if (frmOutput->lineCount() > 1 && notices++ == 0)
            Form1->close();
    });
    // Queued, so the click runs inside the event loop started below; exec must return 0, the
    // normal end.
    QMetaObject::invokeMethod(button("Button1"), &QPushButton::click, Qt::QueuedConnection);
    // A program that idles on after the run never leaves its event loop: end the test then.
    QTimer hung;
    hung.setSingleShot(true);
    // After 120 seconds the loop is ended with exit code 2, which fails the check on exec's
    // result.
    connect(&hung, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    hung.start(120000);
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QVERIFY(!Form1->isVisible());
    QCOMPARE(notices, 1);
    // Every transaction gives one list line and one results row; the run ended early, and the
    // file holds a row for every line written.
    const qsizetype lines = frmOutput->lineCount() - 1;
    QVERIFY2(lines > 0 && lines < many.size(), qPrintable(QString::number(lines)));
    // The results file holds exactly one row per list line written, so no posted row was lost when
    // the run stopped.
    QCOMPARE(practice.results().size(), lines);
    QVERIFY2(Form1->statusText().startsWith("Process for 2016 stopped by closing the window"),
             qPrintable(Form1->statusText()));

    // The next program finds the results as they were left.
    startWindows(practice);
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(grid()->model()->rowCount(), lines);
}

void TestCommands::openLast()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    // A new program run shows the last results in chart number, then measure order.
    startWindows(practice);
    // A fresh window starts with an empty grid.
    QCOMPARE(grid()->model()->rowCount(), 0);
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(gridRows(grid()->model()), expectedRows);

    // Again, on the open table: the same rows in the same order.
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(gridRows(grid()->model()), expectedRows);
}

void TestCommands::openLastWithoutResults()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    // The message starts with the table's name and names the missing file.
    QVERIFY2(m_messages.first().startsWith("tblPQRSTemp: ") &&
                 m_messages.first().contains("PQRSTemp.adt"),
             qPrintable(m_messages.first()));
    QCOMPARE(grid()->model()->rowCount(), 0);
    // Opening does not create the results file.
    QVERIFY(!QFile::exists(practice.resultsFile()));
}

// During a run Open Last cannot be clicked: it would read the file the run is writing.
void TestCommands::openLastWaitsForTheRunsEnd()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QList<bool> enabledDuringRun;
    // Records whether Open Last is enabled at each insertion during the run.
    connect(grid()->model(), &QAbstractItemModel::rowsInserted, this,
            [&] { enabledDuringRun << button("Button2")->isEnabled(); });
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QVERIFY(!enabledDuringRun.isEmpty());
    // Every recorded value must be false.
    QCOMPARE(enabledDuringRun, QList<bool>(enabledDuringRun.size(), false));
    QVERIFY(button("Button2")->isEnabled());
}

// Open Last after another program replaced the results shows the file as it is now, and the
// window can edit it.
void TestCommands::openLastReadsTheFileAsItIsNow()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QCOMPARE(grid()->model()->rowCount(), expectedRows.size());
    // Any confirmation is answered No, and the handler is cleared when the test ends.
    MessageBox::setConfirmHandler([](const QString&) { return false; });
    auto restore = qScopeGuard([] { MessageBox::setConfirmHandler({}); });

    replaceResultsWithoutP2(practice);
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    // P2's row is the last in index order, so the first three expected rows remain.
    const QStringList now = expectedRows.mid(0, 3);
    QCOMPARE(gridRows(grid()->model()), now);
    QCOMPARE(Form1->statusText(),
             "Opened 3 results rows from " + QDir::toNativeSeparators(practice.resultsFile()));

    QVERIFY(grid()->model()->setData(grid()->model()->index(0, 0), "Aetna Choice"));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    // The fields from the eighth onwards of the first stored row must hold the new carrier, so the
    // edit reached the replacing file.
    QCOMPARE(practice.results().first().section('|', 7), "Aetna Choice");
}

// A grid whose file was replaced says so as soon as it notices: on its own while the window
// idles, and at the latest when an edit is about to be written. The edit is refused (nothing
// reaches either file) and the user is offered to reopen.
void TestCommands::replacedFileIsNoticedBeforeAnEdit_data()
{
    QTest::addColumn<bool>("idle");
    QTest::addColumn<bool>("reopen");
    QTest::newRow("noticed while idle, reopened") << true << true;
    QTest::newRow("noticed at the edit, kept") << false << false;
}

void TestCommands::replacedFileIsNoticedBeforeAnEdit()
{
    QFETCH(bool, idle);
    QFETCH(bool, reopen);
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QStringList asked;
    MessageBox::setConfirmHandler([&](const QString& text) {
        asked << text;
        return reopen;
    });
    auto restore = qScopeGuard([] { MessageBox::setConfirmHandler({}); });

    replaceResultsWithoutP2(practice);
    const QStringList replaced = practice.results();
    QAbstractItemModel* model = grid()->model();
    if (idle) {
        // pollUntil waits up to 5000 ms for the question about the replaced file to be asked while
        // the window idles.
        QVERIFY(pollUntil([&] { return !asked.isEmpty(); }, 5000));
    } else {
        // The edit is refused, and the cell is no longer editable, before the question is asked.
        QVERIFY(!model->setData(model->index(0, 0), "Typed into a file that is gone"));
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(pollUntil([&] { return !asked.isEmpty(); }, 5000));
    }
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(QDir::toNativeSeparators(practice.resultsFile())),
             qPrintable(asked.first()));
    // Neither the refused edit nor the reopen changed the replaced file.
    QCOMPARE(practice.results(), replaced);
    // Reopening shows the file's three rows; keeping the grid leaves its four earlier rows.
    QCOMPARE(model->rowCount(), reopen ? 3 : expectedRows.size());
    // Cells are editable again only after a reopen.
    QCOMPARE(bool(model->flags(model->index(0, 0)) & Qt::ItemIsEditable), reopen);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
}

// Ctrl+Delete deletes every selected row, after a question that names them with No offered
// first.
void TestCommands::deleteAsksAboutTheSelection_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("left");
    // Deleting three of the four rows leaves one. A single row is named by chart and measure.
    // Declining leaves all four.
    QTest::newRow("three rows") << QList<int>{0, 1, 3} << true << "Delete 3 rows?" << 1;
    QTest::newRow("one row") << QList<int>{2} << true << "Delete the row of chart P1, measure 236?"
                             << 3;
    QTest::newRow("declined") << QList<int>{0, 1} << false << "Delete 2 rows?" << 4;
}

void TestCommands::deleteAsksAboutTheSelection()
{
    QFETCH(QList<int>, selected);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(int, left);
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    // Open Last after the run puts the rows in index order, so the row numbers in the data match
    // expectedRows.
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QStringList asked;
    MessageBox::setConfirmHandler([&](const QString& text) {
        asked << text;
        return answer;
    });
    auto restore = qScopeGuard([] { MessageBox::setConfirmHandler({}); });

    QTreeView* tree = grid()->treeView();
    tree->setFocus();
    // The current index is moved to the last selected row. The selection is then cleared and
    // rebuilt from the listed rows only.
    tree->setCurrentIndex(grid()->proxyModel()->index(selected.last(), 0));
    tree->selectionModel()->clearSelection();
    for (int row : selected)
        tree->selectionModel()->select(grid()->proxyModel()->index(row, 1),
                                       QItemSelectionModel::Select);
    QTest::keyClick(tree, Qt::Key_Delete, Qt::ControlModifier);

    // Exactly one question is asked, worded as the data row gives.
    QCOMPARE(asked, QStringList{question});
    QCOMPARE(practice.results().size(), left);
    QCOMPARE(grid()->model()->rowCount(), left);
}

// Called as a signal would call them, the handlers let no exception out: each shows its error
// in the message box itself.
void TestCommands::handlersReportTheirOwnErrors_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("message");
    QTest::newRow("Process, dictionary missing") << "Button1Click"
                                                 << "nowhere/mwddf.add";
    QTest::newRow("Open Last, no results") << "Button2Click"
                                           << "tblPQRSTemp: ";
}

void TestCommands::handlersReportTheirOwnErrors()
{
    QFETCH(QString, handler);
    QFETCH(QString, message);
    PracticeFixture practice(transactions);
    startWindows(practice);
    // Process fails on this path, and Open Last fails because no run has written a results file.
    Form1->datasets().connMedisoft->setConnectPath(practice.path() + "/nowhere/mwddf.add");
    bool escaped = false;
    try {
        // The handlers are called directly, as a signal would call them, so any exception would
        // reach this try block.
        if (handler == "Button1Click")
            Form1->Button1Click();
        else
            Form1->Button2Click();
    } catch (...) {
        escaped = true;
    }
    QVERIFY(!escaped);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(message), qPrintable(m_messages.first()));
}

void TestCommands::groupingByCarrierCounts()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    grid()->groupBy(0); // InsuranceName
    GroupingProxyModel* proxy = grid()->proxyModel();
    QStringList groups;
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const QModelIndex index = proxy->index(row, 0);
        if (proxy->rowKind(index) == GroupingProxyModel::GroupRow)
            groups << index.data().toString();
    }
    // Group labels carry their row counts: three rows in one carrier, one in the other.
    QCOMPARE(groups, (QStringList{"Aetna (3)", "Medicare (1)"}));
}

void TestCommands::editShowsAfterOpenLast()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    QAbstractItemModel* model = grid()->model();
    const QModelIndex carrier = model->index(0, 0);
    // Row 0 is in posting order at this point, so the edited row may be either P2's or P1's, and
    // both are accepted below.
    QVERIFY(model->setData(carrier, "Aetna Better Health"));
    QVERIFY(m_messages.isEmpty());

    startWindows(practice);
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QStringList rows = gridRows(grid()->model());
    QVERIFY2(rows.contains("P2|001|Aetna Better Health") ||
                 rows.contains("P1|001|Aetna Better Health"),
             qPrintable(rows.join(',')));
    // The edit changed a row without adding or losing any.
    QCOMPARE(rows.size(), expectedRows.size());
}

// Ctrl+Delete on a grid row asks through the real message box, wide enough for its title.
void TestCommands::deleteConfirmationShowsItsWholeTitle()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    // The test's confirm handler is removed and the application's real message boxes are
    // installed. Both handlers are restored when the test ends.
    const MessageBox::ConfirmHandler previous = MessageBox::setConfirmHandler({});
    Application::installMessageBoxes();
    auto restore = qScopeGuard([&] {
        MessageBox::setConfirmHandler(previous);
        MessageBox::setShowHandler([this](const QString& text) { m_messages << text; });
    });

    QString title;
    QString text;
    int width = 0;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The zero-delay timer fires inside the modal box's own event loop. It reads the box's title,
    // text, width and default button, then clicks No.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(waitForModal(5000));
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        width = box->width();
        defaultButton = box->standardButton(box->defaultButton());
        box->button(QMessageBox::No)->click();
    });

    // The application name becomes the box's title, and the box must be wide enough to show all of
    // it.
    QApplication::setApplicationName("Kestrowan PQRS Candidates");
    // Flushing puts P1's measure 001 row at row 0, the one the question names.
    grid()->proxyModel()->flushPendingRows();
    QTreeView* tree = grid()->treeView();
    tree->setFocus();
    tree->setCurrentIndex(grid()->proxyModel()->index(0, 0));
    QTest::keyClick(tree, Qt::Key_Delete, Qt::ControlModifier);

    QCOMPARE(text, "Delete the row of chart P1, measure 001?");
    QCOMPARE(defaultButton, QMessageBox::No);
    QCOMPARE(title, "Kestrowan PQRS Candidates");
    QVERIFY2(width >= Application::messageBoxMinimumWidth(title),
             qPrintable(QString::number(width)));
    // Answering No kept every row in the file.
    QCOMPARE(practice.results().size(), expectedRows.size());
}

void TestCommands::saveListWritesTheTextList_data()
{
    QTest::addColumn<bool>("afterRun");
    QTest::addColumn<QString>("answer");

    QTest::newRow("after a run, over an earlier file") << true << "list.txt";
    // An empty answer stands for cancelling the dialog.
    QTest::newRow("cancelled") << true << "";
    QTest::newRow("into a missing folder") << true << "missing/list.txt";
}

// Save List saves a finished run's list or is off, saying why; it never writes the text
// window's placeholder or the part of a list a failed run left.
void TestCommands::saveListNeedsAFinishedRun_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("saveable");
    QTest::addColumn<QString>("why");
    QTest::newRow("no run yet") << "" << false << "press Process first";
    QTest::newRow("Open Last, no run") << "open" << false << "press Process first";
    QTest::newRow("a failed run") << "fail" << false << "stopped with an error";
    QTest::newRow("a finished run") << "run" << true << "";
}

void TestCommands::saveListNeedsAFinishedRun()
{
    QFETCH(QString, before);
    QFETCH(bool, saveable);
    QFETCH(QString, why);
    PracticeFixture practice(transactions);
    startWindows(practice);
    // A finished run followed by a fresh window leaves a results file that Open Last can open,
    // while the new window itself has run nothing.
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    startWindows(practice);
    if (before == "open")
        QTest::mouseClick(button("Button2"), Qt::LeftButton);
    // A good run and then a failed one, so the list holds only what the failed run left. The
    // failure's message is cleared.
    if (before == "fail") {
        QTest::mouseClick(button("Button1"), Qt::LeftButton);
        Form1->datasets().connMedisoft->disconnect();
        Form1->datasets().connMedisoft->setConnectPath(practice.path() + "/nowhere/mwddf.add");
        QTest::mouseClick(button("Button1"), Qt::LeftButton);
        m_messages.clear();
    }
    if (before == "run")
        QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));

    bool asked = false;
    // Records whether the save dialog was shown, and returns an empty name as a cancel.
    SaveFileDialog::setHandler([&](const QString&, const QString&, const QString&) {
        asked = true;
        return QString();
    });
    auto restore = qScopeGuard([] { SaveFileDialog::setHandler({}); });
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    QCOMPARE(asked, saveable);
    // When saving is not possible, Button4 is disabled and its tooltip gives the reason.
    QCOMPARE(button("Button4")->isEnabled(), saveable);
    if (!saveable)
        QVERIFY2(button("Button4")->toolTip().contains(why),
                 qPrintable(button("Button4")->toolTip()));
}

void TestCommands::saveListWritesTheTextList()
{
    QFETCH(bool, afterRun);
    QFETCH(QString, answer);

    PracticeFixture practice(transactions);
    startWindows(practice);
    if (afterRun)
        QTest::mouseClick(button("Button1"), Qt::LeftButton);
    // With no answer the path still points at list.txt, so the earlier file can be checked below.
    const QString path = practice.path() + "/" + (answer.isEmpty() ? "list.txt" : answer);
    {
        // An earlier file, which a cancel or a failed save must leave as it was.
        QFile earlier(practice.path() + "/list.txt");
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    QString proposed;
    SaveFileDialog::setHandler([&](const QString&, const QString& suggested, const QString&) {
        proposed = suggested;
        return answer.isEmpty() ? QString() : path;
    });
    auto restore = qScopeGuard([] { SaveFileDialog::setHandler({}); });

    QTest::mouseClick(button("Button4"), Qt::LeftButton);

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The proposed name uses the run's year, 2016, and lies in Documents, or in the home folder
    // when Documents is not a folder.
    QCOMPARE(proposed, (QFileInfo(documents).isDir() ? documents : QDir::homePath()) +
                           "/candidates-2016.txt");
    QFile saved(path);
    // Cancelling shows nothing, and a missing folder gives one message naming the file; either way
    // the earlier file is unchanged.
    if (answer.isEmpty() || answer.startsWith("missing")) {
        if (answer.isEmpty())
            QVERIFY(m_messages.isEmpty());
        else
            QVERIFY2(m_messages.size() == 1 && m_messages.first().startsWith(
                                                   "The file " + QDir::toNativeSeparators(path)),
                     qPrintable(m_messages.join('\n')));
        QFile earlier(practice.path() + "/list.txt");
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier\n"));
        return;
    }
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved file is the list's lines joined by newlines, with a final newline.
    QCOMPARE(QString::fromUtf8(saved.readAll()), frmOutput->lines().join('\n') + '\n');
    QCOMPARE(frmOutput->lines().first(), afterRun ? pqrsTextListHeader() : "mmoOutput");
    // Once the user bits are masked out, only owner read and owner write may remain.
    QCOMPARE(saved.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(Form1->statusText().startsWith("Saved "));
}

void TestCommands::exportNamesTheYearAndSaysWhereItWent_data()
{
    QTest::addColumn<int>("dateRange");
    QTest::addColumn<QString>("format");
    QTest::newRow("2016 to Excel") << 1 << "xlsx";
    QTest::newRow("2015 to CSV") << 0 << "csv";
}

// After a run the export proposes the run's year in its file name, and the status line tells
// what was written where.
void TestCommands::exportNamesTheYearAndSaysWhereItWent()
{
    QFETCH(int, dateRange);
    QFETCH(QString, format);
    QStringList both = transactions;
    // A 2015 transaction is added, so each of the two ranges has rows.
    both << "2015-05-01;P4;5;100;A;83036;250.00";
    PracticeFixture practice(both);
    startWindows(practice);
    // Index 0 selects 2015 and index 1 selects 2016, as the expected file names show.
    Form1->setDateRangeIndex(dateRange);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));

    const QString path = practice.path() + "/rows." + format;
    QString proposed;
    SaveFileDialog::setHandler([&](const QString&, const QString& suggested, const QString&) {
        proposed = suggested;
        return path;
    });
    auto restore = qScopeGuard([] { SaveFileDialog::setHandler({}); });
    grid()->exportRows(format == "csv" ? GroupedGridView::ExportFormat::Csv
                                       : GroupedGridView::ExportFormat::Excel);

    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    const QString year = dateRange == 0 ? "2015" : "2016";
    // The proposed file name carries the run's year and the chosen format's extension.
    QCOMPARE(QFileInfo(proposed).fileName(), "candidates-" + year + "." + format);
    const int rows = grid()->model()->rowCount();
    QVERIFY(rows > 0);
    QCOMPARE(Form1->statusText(),
             QString("Exported %1 rows to %2").arg(rows).arg(QDir::toNativeSeparators(path)));
    QVERIFY(QFileInfo(path).size() > 0);
}

// The Charts button shows one window of charts over the rows the grid shows.
void TestCommands::chartsFollowTheGridsFilter()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QTest::mouseClick(button("chartsButton"), Qt::LeftButton);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    auto* charts = Form1->findChild<ResultsChartDialog*>();
    QVERIFY(charts);
    QVERIFY(charts->isVisible());
    QVERIFY(!charts->isModal());
    // The chart title counts the rows the grid shows, four before any filter.
    QCOMPARE(charts->measureChart()->title(), QString("Candidates per measure (4 rows)"));

    // Filtering column 0 to one carrier leaves one row. The chart updates later, so its title is
    // polled for up to 5 seconds.
    grid()->setColumnFilter(0, "Medicare");
    QVERIFY(pollUntil(
        [&] { return charts->carrierChart()->title() == "Candidates per carrier (1 row)"; }, 5000));
    QTest::mouseClick(button("chartsButton"), Qt::LeftButton);
    // A second click reuses the open charts window rather than adding another.
    QCOMPARE(Form1->findChildren<ResultsChartDialog*>().size(), 1);
}

void TestCommands::searchFiltersEveryColumn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("count");

    QTest::newRow("a carrier, any case")
        << "medicare" << QStringList{"P1|236|Medicare"} << "1 of 4 rows";
    QTest::newRow("a measure") << "001" << QStringList{"P1|001|Aetna", "P2|001|Aetna"}
                               << "2 of 4 rows";
    QTest::newRow("a topic's word")
        << "pressure" << QStringList{"P1|236|Medicare"} << "1 of 4 rows";
    QTest::newRow("nothing matches") << "zzz" << QStringList{} << "0 of 4 rows";
    // With no search text, every row is shown and the count has no "of" part.
    QTest::newRow("empty shows all") << "" << expectedRows << "4 rows";
}

// The search box filters on every column; the status line counts the rows shown.
void TestCommands::searchFiltersEveryColumn()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QFETCH(QString, count);
    PracticeFixture practice(transactions);
    startWindows(practice);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QCOMPARE(Form1->rowCountText(), "4 rows");

    auto* search = Form1->findChild<QLineEdit*>("searchBox");
    QVERIFY(search);
    // An earlier search is made and then cleared, so the search under test must replace an
    // existing filter.
    search->setText("something else");
    QTest::keyClick(search, Qt::Key_Return);
    search->clear();
    QTest::keyClicks(search, typed);
    QTest::keyClick(search, Qt::Key_Return);
    // Grouping is not involved here, so shownRows lists the filtered data rows in index order.
    QCOMPARE(shownRows(grid()->proxyModel()), shown);
    QCOMPARE(Form1->rowCountText(), count);
}

// The status line names the practice and the year of the results shown; the year of a file
// another program wrote is not known.
void TestCommands::practiceAndYearAreShown()
{
    PracticeFixture practice(transactions);
    startWindows(practice);
    QVERIFY(Form1->contextText().contains("Results: none open"));
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY2(Form1->contextText().contains("Results: 2016"), qPrintable(Form1->contextText()));

    startWindows(practice);
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QVERIFY2(Form1->contextText().contains("Results: 2016"), qPrintable(Form1->contextText()));

    MessageBox::setConfirmHandler([](const QString&) { return false; });
    auto restore = qScopeGuard([] { MessageBox::setConfirmHandler({}); });
    // Once another program has replaced the file, the year of the results is no longer known.
    replaceResultsWithoutP2(practice);
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QVERIFY2(Form1->contextText().contains("Results: year not known"),
             qPrintable(Form1->contextText()));
}

int main(int argc, char** argv)
{
    // The offscreen platform must be chosen before the Application is built, so no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    // The tests keep their settings to themselves.
    QTemporaryDir settings;
    // Settings go to a file in a temporary folder that is removed when main returns.
    qputenv("PQRS_SETTINGS_FILE", QFile::encodeName(settings.filePath("settings.ini")));
    TestCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commands.moc"
