#include "frmMainfrm.h"
#include "ui_frmMainfrm.h"

#include "ClaimsSettings.h"
#include "GroupedGridView.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"
#include "Outputfrm.h"
#include "PQRSProcess.h"
#include "Parvelin.h"
#include "PqrsDatasets.h"
#include "PrivateFile.h"
#include "ReportErrors.h"
#include "ResultsChart.h"
#include "ResultsGrid.h"
#include "ResultsTableModel.h"
#include "RunYear.h"
#include "SaveFileDialog.h"
#include "Table.h"
#include "TextList.h"
#include "frmLoginfrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <limits>

TForm1* Form1 = nullptr;

namespace {
constexpr qint64 kPumpMilliseconds = 25;
// The progress count is redrawn at most this often: each change redraws the status line.
constexpr qint64 kProgressMilliseconds = 100;

// Thrown out of the run's event pump once the window was closed. The run ends as an error ends
// it: rows posted so far are written, nothing more is read. Not an error the user reads.
struct RunStopped
{
};
} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TForm1), m_datasets(new PqrsDatasets(this))
{
    ui->setupUi(this);
    setObjectName("Form1");
    setCentralWidget(ui->clientArea);

    m_grid = createResultsGrid(m_datasets->tblPQRSTemp, ui->clientArea);
    placeGrid();
    ResultsTableModel* results = resultsModel();
    // Reading a large results file keeps the window drawn; clicks wait until the rows are in.
    results->setLoadPump(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    connect(results, &ResultsTableModel::fileReplaced, this, &TForm1::offerReopen,
            Qt::QueuedConnection);

    m_statusText = new QLabel(this);
    m_statusText->setObjectName("statusText");
    m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("progressBar");
    m_progress->setMaximumWidth(300);
    // The count goes beside the bar, where it has room: inside a narrow bar it was cut.
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_progressText = new QLabel(this);
    m_progressText->setObjectName("progressText");
    m_progressText->hide();
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->addPermanentWidget(m_progressText);
    statusBar()->addPermanentWidget(m_progress);
    m_context = new QLabel(this);
    m_context->setObjectName("contextText");
    statusBar()->addPermanentWidget(m_context);
    // Small enough for a laptop screen, large enough that every command stays in reach.
    ui->clientArea->setMinimumSize(782, 144 + 120);
    buildSearch();

    // Under Open Last, in the free space above the grid.
    auto* chartsButton = new QPushButton(tr("Charts"), ui->clientArea);
    chartsButton->setObjectName("chartsButton");
    chartsButton->setGeometry(699, 70, 75, 25);
    connect(chartsButton, &QPushButton::clicked, this, &TForm1::showCharts);

    const QList<QWidget*> tabOrder{ui->rgMeasuresYearItem0,
                                   ui->Button1,
                                   ui->rgDateRangeItem0,
                                   ui->rgDateRangeItem1,
                                   ui->rgDateRangeItem2,
                                   ui->cbClaimsYear,
                                   ui->cbAllCarriers,
                                   m_search,
                                   static_cast<GroupedGridView*>(m_grid)->treeView(),
                                   ui->Button2,
                                   ui->Button3,
                                   ui->rgMeasuresStandardItem0,
                                   ui->rgMeasuresStandardItem1,
                                   ui->Button4,
                                   chartsButton};
    for (int i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    // The claims years: 2017 on. Choosing one picks its measures.
    for (int year : pqrsYears())
        if (isClaimsYear(year))
            ui->cbClaimsYear->addItem(QString::number(year), year);
    ui->cbClaimsYear->setCurrentIndex(ui->cbClaimsYear->count() - 1);
    for (QRadioButton* item : {ui->rgDateRangeItem0, ui->rgDateRangeItem1, ui->rgDateRangeItem2})
        connect(item, &QRadioButton::toggled, this, &TForm1::showMeasuresYear);
    connect(ui->cbClaimsYear, &QComboBox::currentIndexChanged, this, [this] {
        ui->rgDateRangeItem2->setChecked(true);
        showMeasuresYear();
    });
    showMeasuresYear();

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(static_cast<GroupedGridView*>(m_grid), &GroupedGridView::exported, this,
            [this](const QString& path, qsizetype rows) {
                showStatus(tr("Exported %1 rows to %2")
                               .arg(QLocale().toString(rows), QDir::toNativeSeparators(path)));
            });
    setListSaveable(false, tr("Save List saves the list of a run: press Process first."));
    buildMenus();
    restoreSettings();
    showContext(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();
}

TForm1::~TForm1()
{
    delete ui;
}

int TForm1::measuresStandardIndex() const
{
    return ui->rgMeasuresStandardItem0->isChecked()   ? 0
           : ui->rgMeasuresStandardItem1->isChecked() ? 1
                                                      : -1;
}

int TForm1::measuresYearIndex() const
{
    return ui->rgMeasuresYearItem0->isChecked() ? 0 : -1;
}

int TForm1::dateRangeIndex() const
{
    if (ui->rgDateRangeItem2->isChecked())
        return ui->cbClaimsYear->currentData().toInt() - pqrsYears().constFirst();
    return ui->rgDateRangeItem0->isChecked() ? 0 : ui->rgDateRangeItem1->isChecked() ? 1 : -1;
}

void TForm1::setDateRangeIndex(int index)
{
    if (index >= 2) {
        ui->cbClaimsYear->setCurrentIndex(index - 2);
        ui->rgDateRangeItem2->setChecked(true);
    } else {
        (index == 0 ? ui->rgDateRangeItem0 : ui->rgDateRangeItem1)->setChecked(true);
    }
    showMeasuresYear();
}

int TForm1::chosenYear() const
{
    return pqrsYears().constFirst() + std::max(0, dateRangeIndex());
}

void TForm1::showMeasuresYear()
{
    const int year = chosenYear();
    ui->rgMeasuresYearItem0->setText(isClaimsYear(year) ? tr("%1 claims").arg(year)
                                                        : QStringLiteral("2016"));
}

void TForm1::FormShow()
{
    reportErrors([&] { setWindowTitle(windowTitle() + " : " + GetFileVersionString(QString())); });
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Closed during Process, the window goes at once and the run ends at its next turn of the event
// loop; the program then ends as it does when the window is closed outside a run.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_running)
        m_stopRequested = true;
    saveSettings();
    QMainWindow::closeEvent(event);
}

QString TForm1::contextText() const
{
    return m_context->text();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placeGrid();
}

// The grid keeps its top edge and follows the other three edges of the client area.
ResultsTableModel* TForm1::resultsModel() const
{
    return static_cast<ResultsTableModel*>(static_cast<GroupedGridView*>(m_grid)->model());
}

void TForm1::placeGrid()
{
    const int top = ui->gridArea->y();
    ui->gridArea->hide();
    if (m_grid)
        m_grid->setGeometry(0, top, ui->clientArea->width(),
                            qMax(0, ui->clientArea->height() - top));
}

void TForm1::Button1Click()
{
    reportErrors([&] {
        ui->Button1->setEnabled(false);
        // Open Last would drop the rows the run is writing and read the file under it: it waits
        // for the run's end.
        const bool openLastEnabled = ui->Button2->isEnabled();
        ui->Button2->setEnabled(false);
        // Enabled again even when the run fails, so that a user who mends a path can run again;
        // the error itself still reaches the default error report.
        auto reenable = qScopeGuard([this, openLastEnabled] {
            ui->Button1->setEnabled(true);
            ui->Button2->setEnabled(openLastEnabled);
        });
        if (measuresStandardIndex() != 0)
            return;
        m_running = true;
        m_stopRequested = false;
        auto done = qScopeGuard([this] { m_running = false; });
        try {
            PQRSProcess();
        } catch (const RunStopped&) {
            // The program ends with its window, also where the run kept the closing from ending
            // the event loop.
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    });
}

// Open Last reads the results file as it is now: the table is closed and its file let go
// first, so a file another program wrote since is read anew, not the one opened before.
void TForm1::Button2Click()
{
    reportErrors([&] {
        const bool processEnabled = ui->Button1->isEnabled();
        ui->Button1->setEnabled(false);
        ui->Button2->setEnabled(false);
        auto reenable = qScopeGuard([this, processEnabled] {
            ui->Button1->setEnabled(processEnabled);
            ui->Button2->setEnabled(true);
        });
        Table* table = m_datasets->tblPQRSTemp;
        table->close();
        m_datasets->connKestrowan->releaseTable(table->tableName());
        table->setIndexFieldNames("ChartNumber;Measure");
        table->open();
        // The grid is drawn with its new rows before their columns are fitted: two shorter
        // pauses instead of one long one on a large file.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        fitGridColumns();
        showContext(true, resultsYear(pqrsResultsFileName(*m_datasets)));
        const QString file = QDir::toNativeSeparators(pqrsResultsFileName(*m_datasets));
        const int rows = static_cast<GroupedGridView*>(m_grid)->model()->rowCount();
        showStatus(tr("Opened %1 results rows from %2").arg(QLocale().toString(rows), file));
    });
}

QString TForm1::progressText(qint64 done, qint64 total)
{
    const QLocale locale;
    return tr("%1 of %2 rows").arg(locale.toString(done), locale.toString(total));
}

void TForm1::showProgress(qint64 done, qint64 total)
{
    m_progress->setValue(int(std::min<qint64>(done, m_progress->maximum())));
    m_progressText->setText(progressText(done, total));
}

void TForm1::offerReopen(const QString& fileName)
{
    showStatus(tr("The results file was replaced by another program; the rows shown can no "
                  "longer be changed"));
    if (!ui->Button2->isEnabled())
        return;
    const bool reopen = MessageBox::confirm(
        tr("The results shown were replaced by another program since they were opened:\n%1\n\n"
           "Changes made to them now would be lost, so the grid no longer takes any. Open the "
           "results as they are now?")
            .arg(QDir::toNativeSeparators(fileName)));
    if (reopen)
        Button2Click();
}

void TForm1::setListSaveable(bool saveable, const QString& why)
{
    ui->Button4->setEnabled(saveable);
    ui->Button4->setToolTip(saveable ? tr("Save the list of the last run to a file") : why);
}

QString TForm1::statusText() const
{
    return m_statusText->text();
}

void TForm1::showStatus(const QString& text)
{
    m_statusText->setText(text);
    // A long line is cut by the permanent fields beside it; the whole text stays at hand.
    m_statusText->setToolTip(text);
    // A test seam: the end-to-end test reads the status line from standard error.
    static const bool logged = qEnvironmentVariableIsSet("PQRS_LOG_STATUS");
    if (logged) {
        std::fprintf(stderr, "status: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
}

// Topics and carrier names are long: the columns take their content's width, up to a third of
// the grid, and the user can still resize them.
void TForm1::fitGridColumns()
{
    auto* grid = static_cast<GroupedGridView*>(m_grid);
    grid->proxyModel()->flushPendingRows();
    if (!m_fitColumns)
        return;
    QTreeView* tree = grid->treeView();
    const int widest = std::max(100, tree->viewport()->width() / 3);
    for (int column = 0; column < tree->model()->columnCount(); ++column) {
        tree->resizeColumnToContents(column);
        if (tree->columnWidth(column) > widest)
            tree->setColumnWidth(column, widest);
    }
}

void TForm1::showCharts()
{
    reportErrors([&] {
        if (!m_charts) {
            auto* grid = static_cast<GroupedGridView*>(m_grid);
            m_charts = new ResultsChartDialog(grid->treeView()->model(), this);
        }
        m_charts->show();
        m_charts->raise();
        m_charts->activateWindow();
    });
}

void TForm1::Button3Click()
{
    reportErrors([&] { frmOutput->exec(); });
}

// Save List: the list of the last run of this session to a file the user chooses,
// tab-separated UTF-8 with its header. Without a finished run there is no list to save (the
// text window holds its placeholder, or a failed run's part of a list) and the button is off.
void TForm1::Button4Click()
{
    reportErrors([this] {
        if (!ui->Button4->isEnabled())
            return;
        const QString year = m_listYear;
        const QString proposed =
            SaveFileDialog::proposedPath(QStringLiteral("candidates-%1.txt").arg(year));
        const QString path = SaveFileDialog::ask(this, tr("Save List"), proposed,
                                                 tr("Text files (*.txt);;All files (*)"));
        if (path.isEmpty())
            return;
        PrivateFile::save(path, frmOutput->list().toUtf8());
        showStatus(
            tr("Saved %1 lines to %2")
                .arg(QLocale().toString(frmOutput->lineCount()), QDir::toNativeSeparators(path)));
    });
}

void TForm1::requestTerminate()
{
    m_terminateRequested = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TForm1::Timer1Timer()
{
    reportErrors([&] {
        if (!frmLogin)
            return;
        Timer1->stop();
        frmLogin->ExpectedPassword = QStringLiteral("BLUEHARPS");
        const int answer = frmLogin->exec();
        if (frmLogin->passwordText() != frmLogin->ExpectedPassword) {
            // Escape (or Cancel) ends the program as asked; a mistyped password says why first.
            if (answer == QDialog::Accepted)
                MessageBox::show(tr("The password is not correct. The program ends now; start "
                                    "it again to try once more."));
            requestTerminate();
        }

        PracticeDataPath = NormalizeDataPath(ReadCurrentPractice());
        PracticeDictionaryPath = pqrsDictionaryPath(PracticeDataPath);
        RootDataPath = NormalizeDataPath(ReadRootDataPath());
        m_datasets->connMedisoft->setConnectPath(PracticeDictionaryPath);
        m_datasets->connKestrowan->setConnectPath(pqrsCompanionPath(RootDataPath));
        ui->Button1->setEnabled(true);
        ui->Button2->setEnabled(true);
        showContext(false);
    });
}

void TForm1::PQRSProcess()
{
    PqrsRunOptions options;
    options.year = chosenYear();
    options.allCarriers = ui->cbAllCarriers->isChecked();
    const QString year = QString::number(options.year);
    QElapsedTimer clock;
    clock.start();
    showStatus(tr("Processing %1...").arg(year));

    // The pump is called once per transaction row once the walk has started: counting its
    // calls from then on is the progress, at no cost beyond the count. The year's total is
    // counted on another thread meanwhile; until it is known the bar only shows activity.
    qint64 rowsRead = 0;
    bool walking = false;
    std::future<qint64> total;
    const auto takeTotal = [&] {
        const qint64 rows = total.get();
        if (rows >= 0)
            m_progress->setRange(0, int(std::min<qint64>(rows, std::numeric_limits<int>::max())));
    };
    options.walkStarting = [&](std::function<qint64()> countRows) {
        walking = true;
        rowsRead = 0;
        m_progress->setRange(0, 0);
        m_progress->show();
        m_progressText->show();
        total = std::async(std::launch::async, std::move(countRows));
    };
    auto hideProgress = qScopeGuard([this] {
        m_progress->hide();
        m_progressText->hide();
    });
    setListSaveable(false, tr("A run is in progress."));
    auto failed = qScopeGuard([&] {
        setListSaveable(false,
                        m_stopRequested
                            ? tr("The last run was stopped: its list is incomplete.")
                            : tr("The last run stopped with an error: its list is incomplete."));
        showStatus((m_stopRequested ? tr("Process for %1 stopped by closing the window after %2 "
                                         "transaction rows")
                                    : tr("Process for %1 stopped by an error after %2 transaction "
                                         "rows"))
                       .arg(year, QLocale().toString(rowsRead)));
    });

    // The window is kept answering between rows; a few milliseconds between two turns of the
    // event loop are not seen, and a turn per row would cost more than many rows.
    QElapsedTimer sincePump;
    sincePump.start();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    options.pumpEvents = [&] {
        if (walking)
            ++rowsRead;
        if (sincePump.elapsed() < kPumpMilliseconds)
            return;
        if (total.valid() && total.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            takeTotal();
        if (walking && m_progress->maximum() > 0 &&
            sinceProgress.elapsed() >= kProgressMilliseconds) {
            showProgress(rowsRead, m_progress->maximum());
            sinceProgress.restart();
        }
        QCoreApplication::processEvents();
        sincePump.restart();
        if (m_stopRequested)
            throw RunStopped();
    };
    if (isClaimsYear(options.year))
        options.claimsNames = ClaimsSettings::fieldNames();
    m_listYear = year;
    // The grid hears of the rows the run posts once per turn of the event loop.
    ResultsTableModel* results = resultsModel();
    results->setBatchAppends(true);
    auto unbatch = qScopeGuard([results] { results->setBatchAppends(false); });
    const PqrsRunStats stats = ::PQRSProcess(*m_datasets, options, frmOutput->textList());
    results->setBatchAppends(false);
    failed.dismiss();
    setListSaveable(true);
    rememberResultsYear(pqrsResultsFileName(*m_datasets), year);
    showContext(true, year);
    if (total.valid())
        takeTotal();
    showProgress(m_progress->maximum(), m_progress->maximum());
    fitGridColumns();
    static_cast<GroupedGridView*>(m_grid)->setExportBaseName(QStringLiteral("candidates-") + year);

    const QLocale locale;
    QString text =
        tr("Process done for %1: %2 results rows, %3 list lines, %4 s")
            .arg(year, locale.toString(stats.resultRows), locale.toString(stats.listLines),
                 locale.toString(clock.elapsed() / 1000.0, 'f', 1));
    if (stats.cutValues > 0)
        text += tr("; %1 values cut to fit their fields").arg(locale.toString(stats.cutValues));
    if (isClaimsYear(options.year))
        text +=
            tr("; %1 patients with %2 eligible visits, %3 of them reported")
                .arg(locale.toString(stats.eligiblePatients), locale.toString(stats.eligibleVisits),
                     locale.toString(stats.reportedVisits));
    if (!stats.measureTableWritten.isEmpty())
        text = stats.measureTableWritten + QStringLiteral("; ") + text;
    showStatus(text);
}
