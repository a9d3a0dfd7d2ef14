#include "frmMainfrm.h"
#include "ui_frmMainfrm.h"

#include "GroupedGridView.h"
#include "Outputfrm.h"
#include "PQRSProcess.h"
#include "Parvelin.h"
#include "PqrsDatasets.h"
#include "ResultsGrid.h"
#include "frmLoginfrm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>

TForm1* Form1 = nullptr;

namespace {
constexpr qint64 kPumpMilliseconds = 5;
} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TForm1), m_datasets(new PqrsDatasets(this))
{
    ui->setupUi(this);
    setObjectName("Form1");
    setCentralWidget(ui->clientArea);

    m_grid = createResultsGrid(m_datasets->tblPQRSTemp, ui->clientArea);
    placeGrid();

    const QList<QWidget*> tabOrder{ui->rgMeasuresYearItem0,
                                   ui->Button1,
                                   ui->rgDateRangeItem0,
                                   ui->rgDateRangeItem1,
                                   static_cast<GroupedGridView*>(m_grid)->treeView(),
                                   ui->Button2,
                                   ui->Button3,
                                   ui->rgMeasuresStandardItem0,
                                   ui->rgMeasuresStandardItem1,
                                   ui->Button4};
    for (int i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);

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
    return ui->rgDateRangeItem0->isChecked() ? 0 : ui->rgDateRangeItem1->isChecked() ? 1 : -1;
}

void TForm1::setDateRangeIndex(int index)
{
    (index == 0 ? ui->rgDateRangeItem0 : ui->rgDateRangeItem1)->setChecked(true);
}

void TForm1::FormShow()
{
    setWindowTitle(windowTitle() + " : " + GetFileVersionString(QString()));
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placeGrid();
}

// The grid keeps its top edge and follows the other three edges of the client area.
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
    ui->Button1->setEnabled(false);
    // Enabled again even when the run fails, so that a user who mends a path can run again;
    // the error itself still reaches the default error report.
    auto reenable = qScopeGuard([this] { ui->Button1->setEnabled(true); });
    if (measuresStandardIndex() == 0)
        PQRSProcess();
}

void TForm1::Button2Click()
{
    m_datasets->tblPQRSTemp->setIndexFieldNames("ChartNumber;Measure");
    m_datasets->tblPQRSTemp->open();
}

void TForm1::Button3Click()
{
    frmOutput->exec();
}

void TForm1::Button4Click()
{
    // Save List has no action.
}

void TForm1::requestTerminate()
{
    m_terminateRequested = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TForm1::Timer1Timer()
{
    if (!frmLogin)
        return;
    Timer1->stop();
    frmLogin->ExpectedPassword = QStringLiteral("BLUEHARPS");
    frmLogin->exec();
    if (frmLogin->passwordText() != frmLogin->ExpectedPassword)
        requestTerminate();

    PracticeDataPath = NormalizeDataPath(ReadCurrentPractice());
    PracticeDictionaryPath = pqrsDictionaryPath(PracticeDataPath);
    RootDataPath = NormalizeDataPath(ReadRootDataPath());
    m_datasets->connMedisoft->setConnectPath(PracticeDictionaryPath);
    m_datasets->connKestrowan->setConnectPath(pqrsCompanionPath(RootDataPath));
    ui->Button1->setEnabled(true);
    ui->Button2->setEnabled(true);
}

void TForm1::PQRSProcess()
{
    PqrsRunOptions options;
    options.measuresYearIndex = measuresYearIndex();
    options.dateRangeIndex = dateRangeIndex();
    // The window is kept answering between rows; a few milliseconds between two turns of the
    // event loop are not seen, and a turn per row would cost more than many rows.
    QElapsedTimer sincePump;
    sincePump.start();
    options.pumpEvents = [&sincePump] {
        if (sincePump.elapsed() < kPumpMilliseconds)
            return;
        QCoreApplication::processEvents();
        sincePump.restart();
    };
    ::PQRSProcess(*m_datasets, options, frmOutput->textList());
}
