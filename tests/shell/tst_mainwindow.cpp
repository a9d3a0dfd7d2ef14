// The main window at start: its controls, caption and commands before the gate.

#include "Application.h"
#include "GroupedGridView.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"
#include "Outputfrm.h"
#include "Polling.h"
#include "ResultsTableModel.h"
#include "SaveFileDialog.h"
#include "frmLoginfrm.h"
#include "frmMainfrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

// Qt Test runs each private slot as one test, with init before it and cleanup after it, so every
// test starts from a newly built main window and a cleared message list.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void caption();
    void controls_data();
    void controls();
    void selectors();
    void tabOrder();
    void saveListIsOffBeforeAnyRun();
    void showTextIsModalAndMaximised();
    void gridFollowsTheWindow();
    void everyControlStaysInReach();
    void progressCountFitsBesideTheBar_data();
    void progressCountFitsBesideTheBar();
    void procedureCodeTitleIsWhole();
    void errorBoxesLeadWithPlainWords_data();
    void errorBoxesLeadWithPlainWords();
    void menusCarryTheCommands_data();
    void menusCarryTheCommands();
    void menuCommandsFollowTheirButtons();
    void viewMenuGroupsAndHidesColumns();
    void settingsAreRemembered();

private:
    // Collects each text handed to the MessageBox show handler during a test, so a test can check
    // that nothing was reported or read the one report it expects.
    QStringList m_messages;
};

void TestMainWindow::init()
{
    m_messages.clear();
    // The capture handler goes in before the window is built, so any message raised while the
    // window is being constructed lands in m_messages instead of on screen.
    MessageBox::setShowHandler([this](const QString& text) { m_messages << text; });
    Form1 = new TForm1;
    // frmLogin and frmOutput get Form1 as their parent here; cleanup deletes only Form1 and just
    // clears these two pointers.
    frmLogin = new TfrmLogin(Form1);
    frmOutput = new TfrmOutput(Form1);
    Form1->Timer1->stop(); // the gate has its own tests
    Form1->showMaximized();
    // Waiting until the maximised window is exposed lets the geometry checks in later tests see
    // laid-out sizes; a failure here fails the test before its body runs.
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestMainWindow::cleanup()
{
    delete Form1;
    Form1 = nullptr;
    frmLogin = nullptr;
    frmOutput = nullptr;
    // The handler is reset only after the window is gone, so anything reported while Form1 is
    // destroyed still goes to the capture list.
    MessageBox::setShowHandler({});
}

void TestMainWindow::caption()
{
    // This test program carries the product's version information; its twin does not.
    QCOMPARE(Form1->windowTitle(), QString("Kestrowan PQRS Candidates : " EXPECTED_VERSION));
    QVERIFY(Form1->isMaximized());
    // An empty list means that building and showing the window reported nothing.
    QVERIFY(m_messages.isEmpty());
}

// One row per push button or group box: its object name, its text or title, its geometry within
// its parent, and whether it starts enabled; before any run only Show Text and the year and range
// groups are on.
void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("Process") << "Button1"
                             << "Process" << QRect(600, 8, 75, 25) << false;
    QTest::newRow("Save List") << "Button4"
                               << "Save List" << QRect(600, 39, 75, 25) << false;
    QTest::newRow("Show Text") << "Button3"
                               << "Show Text" << QRect(699, 8, 75, 25) << true;
    QTest::newRow("Open Last") << "Button2"
                               << "Open Last" << QRect(699, 39, 75, 25) << false;
    QTest::newRow("standard") << "rgMeasuresStandard"
                              << "Measures Standard" << QRect(8, 8, 146, 65) << false;
    QTest::newRow("year") << "rgMeasuresYear"
                          << "Measures Year" << QRect(160, 8, 185, 65) << true;
    QTest::newRow("range") << "rgDateRange"
                           << "Date Range" << QRect(351, 8, 185, 65) << true;
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(bool, enabled);

    auto* widget = Form1->findChild<QWidget*>(name);
    QVERIFY(widget);
    // geometry() is relative to the parent widget, so the rectangles in the data are parent
    // coordinates, not window coordinates.
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(widget->isEnabled(), enabled);
    // A widget that is not a push button is cast to QGroupBox and used without a check, so every
    // row naming something other than a button must name a group box.
    if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), caption);
    else
        QCOMPARE(qobject_cast<QGroupBox*>(widget)->title(), caption);
}

void TestMainWindow::selectors()
{
    // The defaults are index 0 for the standard and the year, and index 1 for the date range;
    // clicking range item 0 changes the chosen year to 2015.
    QCOMPARE(Form1->measuresStandardIndex(), 0);
    QCOMPARE(Form1->findChild<QRadioButton*>("rgMeasuresStandardItem0")->text(), QString("PQRS"));
    QCOMPARE(Form1->findChild<QRadioButton*>("rgMeasuresStandardItem1")->text(), QString("HEDIS"));
    QCOMPARE(Form1->measuresYearIndex(), 0);
    QCOMPARE(Form1->dateRangeIndex(), 1);
    Form1->findChild<QRadioButton*>("rgDateRangeItem0")->click();
    QCOMPARE(Form1->dateRangeIndex(), 0);
    QCOMPARE(Form1->chosenYear(), 2015);

    // The claims years, 2017 to 2026, in the list beside "Claims year"; choosing one picks its
    // measures.
    auto* years = Form1->findChild<QComboBox*>("cbClaimsYear");
    QVERIFY(years);
    QCOMPARE(years->itemText(0), "2017");
    QCOMPARE(years->itemText(9), "2026");
    auto* measuresYear = Form1->findChild<QRadioButton*>("rgMeasuresYearItem0");
    QCOMPARE(measuresYear->text(), "2016");
    // With range item 2 chosen, the year comes from the combo box's current item data rather than
    // from a fixed radio button.
    Form1->findChild<QRadioButton*>("rgDateRangeItem2")->click();
    QCOMPARE(Form1->chosenYear(), years->currentData().toInt());
    // Item 8 of a list that starts at 2017 is 2025 (2017 + 8); choosing it moves the range index
    // to 10 and relabels the first year button "2025 claims".
    years->setCurrentIndex(8);
    QCOMPARE(Form1->chosenYear(), 2025);
    QCOMPARE(Form1->dateRangeIndex(), 10);
    QCOMPARE(measuresYear->text(), "2025 claims");
    // Setting the range back to index 1 gives 2016 and restores the button's plain "2016" label.
    Form1->setDateRangeIndex(1);
    QCOMPARE(Form1->chosenYear(), 2016);
    QCOMPARE(measuresYear->text(), "2016");
    QVERIFY(!Form1->findChild<QCheckBox*>("cbAllCarriers")->isChecked());
}

void TestMainWindow::tabOrder()
{
    // The focus chain, read as the controls of the window: radio buttons stand for their group
    // and the grid's inner widgets for the grid.
    QWidget* client = Form1->centralWidget();
    QWidget* first = Form1->findChild<QWidget*>("rgMeasuresYearItem0");
    QStringList controls;
    QWidget* widget = first;
    do {
        if (widget->focusPolicy() & Qt::TabFocus) {
            QWidget* control = widget;
            // The loop climbs until the parent is the central widget or there is no parent;
            // widgets outside the central widget end at the window itself, and the next check
            // drops them.
            while (control->parentWidget() && control->parentWidget() != client)
                control = control->parentWidget();
            if (control->parentWidget() == client && !controls.contains(control->objectName()))
                controls << control->objectName();
        }
        widget = widget->nextInFocusChain();
    } while (widget != first);
    const QStringList expected{"rgMeasuresYear",     "Button1", "rgDateRange", "cbAllCarriers",
                               "searchBox",          "cxGrid1", "Button2",     "Button3",
                               "rgMeasuresStandard", "Button4", "chartsButton"};
    QCOMPARE(controls, expected);
}

// Saving itself is tested with the commands; before any run there is no list to save.
void TestMainWindow::saveListIsOffBeforeAnyRun()
{
    const QStringList before = frmOutput->lines();
    QString caption;
    SaveFileDialog::setHandler([&](const QString& title, const QString&, const QString&) {
        caption = title;
        return QString();
    });
    // Button4 starts disabled, and QAbstractButton::click does nothing on a disabled button, so
    // the dialog handler is never asked and caption stays empty.
    Form1->findChild<QPushButton*>("Button4")->click();
    // The handler is removed before the checks, so a failing check cannot leave it installed for
    // the next test.
    SaveFileDialog::setHandler({});
    QVERIFY(caption.isEmpty());
    // The disabled button still carries a tooltip that gives the reason.
    QVERIFY(!Form1->findChild<QPushButton*>("Button4")->toolTip().isEmpty());
    QCOMPARE(frmOutput->lines(), before);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(!frmOutput->isVisible());
}

void TestMainWindow::showTextIsModalAndMaximised()
{
    bool wasModal = false;
    bool wasMaximised = false;
    QStringList shown;
    // The zero-delay timer is queued before the click and runs inside frmOutput's modal loop; it
    // reads the window's state and closes it, which lets click() return.
    QTimer::singleShot(0, [&] {
        // If no modal window turns up, the lambda returns without recording anything, and wasModal
        // stays false.
        if (!waitForModal(5000))
            return;
        wasModal = QApplication::activeModalWidget() == frmOutput;
        wasMaximised = frmOutput->isMaximized();
        shown = frmOutput->lines();
        frmOutput->Close1Click();
    });
    Form1->findChild<QPushButton*>("Button3")->click();
    QVERIFY(wasModal);
    QVERIFY(wasMaximised);
    QCOMPARE(shown, QStringList{"mmoOutput"});
    QVERIFY(!frmOutput->isVisible());
}

void TestMainWindow::gridFollowsTheWindow()
{
    QWidget* grid = Form1->resultsGrid();
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QString("cxGrid1"));
    // The grid starts 144 pixels down the central widget, spans its full width and reaches its
    // bottom edge, so it takes every pixel under the controls.
    QCOMPARE(grid->y(), 144);
    QCOMPARE(grid->x(), 0);
    QCOMPARE(grid->width(), Form1->centralWidget()->width());
    QCOMPARE(grid->y() + grid->height(), Form1->centralWidget()->height());
}

// However small the window is made, every command and selector stays inside it.
void TestMainWindow::everyControlStaysInReach()
{
    Form1->showNormal();
    // After the resize to 200 by 150, the window is expected to end up wider than 200, so its
    // minimum size wins; QTRY_VERIFY polls because the window system applies the resize later.
    Form1->resize(200, 150);
    QTRY_VERIFY(Form1->width() > 200);
    const QRect window = Form1->rect();
    for (const char* name : {"Button1", "Button2", "Button3", "Button4", "rgMeasuresStandard",
                             "rgMeasuresYear", "rgDateRange"}) {
        auto* control = Form1->findChild<QWidget*>(name);
        // Controls sit inside group boxes and the central widget, so their top-left corner is
        // mapped into Form1's coordinates before it is compared with the window's rectangle.
        const QRect place(control->mapTo(Form1, QPoint(0, 0)), control->size());
        QVERIFY2(window.contains(place), name);
    }
    // Even at the smallest size the grid keeps at least 100 pixels of height.
    QVERIFY(Form1->resultsGrid()->height() >= 100);
}

void TestMainWindow::progressCountFitsBesideTheBar_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    // Each expected count uses a comma every three digits; the "small" row has none because 4 is
    // below 1000.
    QTest::newRow("thousands") << qint64(27726) << qint64(180732) << "27,726 of 180,732 rows";
    QTest::newRow("millions") << qint64(1234567) << qint64(2000000)
                              << "1,234,567 of 2,000,000 rows";
    QTest::newRow("small") << qint64(4) << qint64(4) << "4 of 4 rows";
}

// The count is written with the locale's separators, on one line, uncut.
void TestMainWindow::progressCountFitsBesideTheBar()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    // US English makes the group separator a comma whatever the machine's locale is; the default
    // goes back to the C locale at the end of the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto label = Form1->findChild<QLabel*>("progressText");
    QVERIFY(label);
    label->show();
    // The range is cast to int; the largest total in the data, 2,000,000, fits.
    Form1->progressBar()->setRange(0, int(total));
    Form1->showProgress(done, total);
    QCOMPARE(label->text(), text);
    QVERIFY(!label->wordWrap());
    // The label must get at least its preferred width once layout settles, so none of its text is
    // cut off.
    QTRY_VERIFY(label->width() >= label->sizeHint().width());
    // The count appears only in the label beside the bar, never inside the bar.
    QVERIFY(!Form1->progressBar()->isTextVisible());
    QLocale::setDefault(QLocale::c());
}

void TestMainWindow::procedureCodeTitleIsWhole()
{
    QHeaderView* header = static_cast<GroupedGridView*>(Form1->resultsGrid())->treeView()->header();
    const int width = header->sectionSize(ResultsTableModel::ProcedureCode);
    QVERIFY2(width >= header->sectionSizeHint(ResultsTableModel::ProcedureCode),
             qPrintable(QString::number(width)));
    // The ProcedureCode column must be at least as wide as its header's size hint and at least 83
    // pixels; on failure the actual width is printed.
    QVERIFY(width >= 83);
}

void TestMainWindow::errorBoxesLeadWithPlainWords_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("lead");
    QTest::addColumn<int>("icon");
    // Each row pairs a raw report with the sentence expected at the top of the box: reports
    // starting with these table or query names get a plain lead and a warning icon.
    QTest::newRow("results table")
        << "tblPQRSTemp: attempt to write a readonly database"
        << "The results could not be read or saved." << int(QMessageBox::Warning);
    QTest::newRow("measure table")
        << "PQRSMeasures: no such table: 2016PQRSMeasures"
        << "The measure table could not be read." << int(QMessageBox::Warning);
    QTest::newRow("practice data")
        << "qryMWTRN: disk I/O error"
        << "The practice's data could not be read." << int(QMessageBox::Warning);
    // A report already in plain words is shown unchanged, with the information icon instead of the
    // warning icon.
    QTest::newRow("words a user knows already")
        << "The file /tmp/x.txt could not be written: Permission denied"
        << "The file /tmp/x.txt could not be written: Permission denied"
        << int(QMessageBox::Information);
}

// The real message box: words a user knows first, the technical text below, and an icon.
void TestMainWindow::errorBoxesLeadWithPlainWords()
{
    QFETCH(QString, message);
    QFETCH(QString, lead);
    QFETCH(int, icon);
    // This replaces init's capture handler with the real message boxes; the scope guard puts the
    // capture handler back when the test leaves, even after a failed check.
    Application::installMessageBoxes();
    auto restore = qScopeGuard([this] {
        MessageBox::setShowHandler([this](const QString& text) { m_messages << text; });
    });
    QString text;
    QString details;
    int shownIcon = -1;
    // Queued before show() so that it runs inside the box's modal loop; clicking Ok is what lets
    // MessageBox::show return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(waitForModal(5000));
        if (!box)
            return;
        text = box->text();
        details = box->informativeText();
        shownIcon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    MessageBox::show(message);
    QCOMPARE(text, lead);
    QCOMPARE(shownIcon, icon);
    // The technical text goes below the lead only when the two differ; otherwise the informative
    // text is empty.
    QCOMPARE(details, lead == message ? QString() : message);
}

void TestMainWindow::menusCarryTheCommands_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QKeySequence>("shortcut");

    // Standard keys such as QKeySequence::Open resolve to the platform's own binding, so the same
    // key is compared on both sides.
    QTest::newRow("Open Last") << "actionOpenLast"
                               << "menuFile" << QKeySequence(QKeySequence::Open);
    QTest::newRow("Save List") << "actionSaveList"
                               << "menuFile" << QKeySequence(QKeySequence::Save);
    QTest::newRow("Export to Excel") << "actionExportExcel"
                                     << "menuExport" << QKeySequence("Ctrl+E");
    QTest::newRow("Export to CSV") << "actionExportCsv"
                                   << "menuExport" << QKeySequence("Ctrl+Shift+E");
    QTest::newRow("Print") << "actionPrint"
                           << "menuFile" << QKeySequence(QKeySequence::Print);
    QTest::newRow("Print Preview") << "actionPrintPreview"
                                   << "menuFile" << QKeySequence("Ctrl+Shift+P");
    QTest::newRow("Quit") << "actionQuit"
                          << "menuFile" << QKeySequence("Ctrl+Q");
    QTest::newRow("Process") << "actionProcess"
                             << "menuRun" << QKeySequence("F5");
    QTest::newRow("Search") << "actionSearch"
                            << "menuView" << QKeySequence(QKeySequence::Find);
    QTest::newRow("Show Text") << "actionShowText"
                               << "menuView" << QKeySequence("Ctrl+T");
    QTest::newRow("Charts") << "actionCharts"
                            << "menuView" << QKeySequence("Ctrl+Shift+C");
    QTest::newRow("About") << "actionAbout"
                           << "menuHelp" << QKeySequence("F1");
}

// Every command is in a menu, with a shortcut.
void TestMainWindow::menusCarryTheCommands()
{
    QFETCH(QString, action);
    QFETCH(QString, menu);
    QFETCH(QKeySequence, shortcut);
    auto* found = Form1->findChild<QAction*>(action);
    QVERIFY(found);
    QCOMPARE(found->shortcut(), shortcut);
    auto* inMenu = Form1->findChild<QMenu*>(menu);
    QVERIFY(inMenu);
    // actions() lists only the menu's own actions, so the command must sit directly in the named
    // menu and not in a submenu.
    QVERIFY(inMenu->actions().contains(found));
}

// A command stands for its button: off when it is, saying why, and pressing its shortcut
// clicks it. The About box names the version.
void TestMainWindow::menuCommandsFollowTheirButtons()
{
    auto* process = Form1->findChild<QAction*>("actionProcess");
    auto* saveList = Form1->findChild<QAction*>("actionSaveList");
    // Before any run, both commands are off, like their buttons.
    QVERIFY(!process->isEnabled());
    QVERIFY(!saveList->isEnabled());
    QCOMPARE(saveList->toolTip(), Form1->findChild<QPushButton*>("Button4")->toolTip());

    auto* showText = Form1->findChild<QPushButton*>("Button3");
    QSignalSpy clicked(showText, &QPushButton::clicked);
    QTimer::singleShot(0, [] {
        if (waitForModal(5000) == frmOutput)
            frmOutput->Close1Click();
    });
    // A QAction shortcut by default only works in the active window, so Form1 is activated and
    // confirmed active before the keys are sent.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTest::keySequence(Form1, QKeySequence("Ctrl+T"));
    // The spy counts exactly one clicked signal from Button3, so the Ctrl+T shortcut clicked the
    // button; the queued lambda closes frmOutput if that click opened it modally.
    QCOMPARE(clicked.size(), 1);

    Form1->findChild<QAction*>("actionAbout")->trigger();
    // The About box goes through the MessageBox handler, so it is the single captured message.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains("Version " EXPECTED_VERSION),
             qPrintable(m_messages.first()));
}

void TestMainWindow::viewMenuGroupsAndHidesColumns()
{
    auto* grid = static_cast<GroupedGridView*>(Form1->resultsGrid());
    QMenu* groupBy = Form1->findChild<QMenu*>("menuGroupBy");
    QMenu* columns = Form1->findChild<QMenu*>("menuColumns");
    // There is one Group By action per model column, indexed by column number.
    QCOMPARE(groupBy->actions().size(), int(ResultsTableModel::ColumnCount));
    groupBy->actions()[ResultsTableModel::Measure]->trigger();
    QCOMPARE(grid->proxyModel()->groupColumns(), QList<int>{ResultsTableModel::Measure});
    grid->ungroup(ResultsTableModel::Measure);
    // Ungrouping from the grid itself clears the menu's check mark, so the menu follows the grid's
    // state.
    QVERIFY(!groupBy->actions()[ResultsTableModel::Measure]->isChecked());

    for (int column = 0; column < ResultsTableModel::ColumnCount; ++column)
        columns->actions()[column]->trigger();
    // The last column shown stays.
    QTreeView* tree = grid->treeView();
    for (int column = 0; column + 1 < ResultsTableModel::ColumnCount; ++column)
        QVERIFY(tree->isColumnHidden(column));
    // Columns 0 to ColumnCount-2 must be hidden and ProcedureCode must stay shown, so
    // ProcedureCode has to be the last column index.
    QVERIFY(!tree->isColumnHidden(ResultsTableModel::ProcedureCode));
    QVERIFY(columns->actions()[ResultsTableModel::ProcedureCode]->isChecked());
}

// The year, the window's place, the columns and the grouping come back in the next session.
void TestMainWindow::settingsAreRemembered()
{
    Form1->showNormal();
    Form1->setDateRangeIndex(0);
    auto* grid = static_cast<GroupedGridView*>(Form1->resultsGrid());
    grid->groupBy(ResultsTableModel::InsuranceName);
    grid->treeView()->setColumnHidden(ResultsTableModel::PQRSTopic, true);
    grid->treeView()->header()->resizeSection(ResultsTableModel::ChartNumber, 222);
    QTemporaryDir folder;
    SaveFileDialog::setHandler(
        [&](const QString&, const QString&, const QString&) { return folder.filePath("a.txt"); });
    // This records a last folder by asking for a save path inside the temporary folder.
    SaveFileDialog::ask(Form1, "Save", QString(), QString());
    SaveFileDialog::setHandler({});
    QVERIFY(Form1->close());
    // The in-memory folder is cleared after the window closes, so the proposedPath check below can
    // only pass if the folder was read back from settings.
    SaveFileDialog::setLastFolder(QString());

    // Rebuilding the window against the same settings file stands in for the next session; the
    // temporary folder stays alive until the test ends, so its paths remain valid.
    cleanup();
    init();
    grid = static_cast<GroupedGridView*>(Form1->resultsGrid());
    QCOMPARE(Form1->dateRangeIndex(), 0);
    QCOMPARE(grid->proxyModel()->groupColumns(), QList<int>{ResultsTableModel::InsuranceName});
    QVERIFY(grid->treeView()->isColumnHidden(ResultsTableModel::PQRSTopic));
    QVERIFY(!Form1->findChild<QMenu*>("menuColumns")
                 ->actions()[ResultsTableModel::PQRSTopic]
                 ->isChecked());
    QCOMPARE(grid->treeView()->header()->sectionSize(ResultsTableModel::ChartNumber), 222);
    QCOMPARE(SaveFileDialog::proposedPath("b.txt"), folder.filePath("b.txt"));

    // Back to a fresh start for the other tests.
    QFile::remove(qEnvironmentVariable("PQRS_SETTINGS_FILE"));
}

int main(int argc, char** argv)
{
    // The application object has to exist before any widget is created.
    Application app(argc, argv);
    QApplication::setApplicationName("Kestrowan PQRS Candidates");
    // The tests keep their settings to themselves.
    QTemporaryDir settings;
    // The variable is set before qExec runs any test, so every window built in init reads and
    // writes settings in this temporary folder, which lives until main returns.
    qputenv("PQRS_SETTINGS_FILE", QFile::encodeName(settings.filePath("settings.ini")));
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
