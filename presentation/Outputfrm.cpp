#include "Outputfrm.h"
#include "ui_Outputfrm.h"

#include "AppError.h"
#include "ReportErrors.h"
#include "TextList.h"
#include "TextListPrinter.h"
#include "TextListView.h"

#include "MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>

TfrmOutput* frmOutput = nullptr;

namespace {
TfrmOutput::PrintDialogHandler printDialogHandler;

// Above this many sheets the user is asked before anything is sent.
constexpr qint64 kPagesWithoutAsking = 100;
// The heading of every printed page.
const char* const kPrintTitle = "Kestrowan PQRS Candidates";

// Keeps the windows drawn while a long list is laid out or printed. Clicks and keys wait until
// the progress dialog shows (after half a second); from then on it takes them alone, modal. The
// laying out can be cancelled; the printing cannot, since the pages drawn so far would still
// reach the printer.
class PrintProgressDialog
{
public:
    explicit PrintProgressDialog(QWidget* parent) : m_dialog(parent)
    {
        m_dialog.setObjectName(QStringLiteral("printProgress"));
        m_dialog.setWindowTitle(QObject::tr("Printing"));
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_sinceEvents.start();
    }

    PrintProgress step(const QString& label, bool cancellable)
    {
        return [this, label, cancellable](qint64 done, qint64 total) {
            if (cancellable && m_dialog.wasCanceled())
                return false;
            if (m_sinceEvents.elapsed() < 30)
                return true;
            if (!cancellable && m_cancellable) {
                m_dialog.setCancelButton(nullptr);
                m_cancellable = false;
            }
            m_dialog.setLabelText(label);
            m_dialog.setMaximum(1000);
            m_dialog.setValue(total > 0 ? int(done * 1000 / total) : 0);
            QCoreApplication::processEvents(
                m_dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
            m_sinceEvents.restart();
            return !cancellable || !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_sinceEvents;
    bool m_cancellable = true;
};

PrintHeading printHeading()
{
    return {QString::fromLatin1(kPrintTitle), QDate::currentDate()};
}

// The system's print dialog with the printer, its properties, copies and collation only: the
// whole list always prints. Qt's own dialog shows its page range and page set whatever the
// options say, so they are hidden each time the dialog has laid itself out for showing.
class WholeListPrintDialog : public QPrintDialog
{
public:
    using QPrintDialog::QPrintDialog;

    void setVisible(bool visible) override
    {
        QPrintDialog::setVisible(visible);
        if (!visible)
            return;
        for (const char* name : {"gbPrintRange", "pageSetLabel", "pageSetCombo"}) {
            if (auto* widget = findChild<QWidget*>(QLatin1String(name)))
                widget->hide();
        }
    }
};
} // namespace

TfrmOutput::TfrmOutput(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TfrmOutput), m_list(new TextList(this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmOutput"));

    // The menu sits above the client area, which keeps its designed size.
    m_menuBar = new QMenuBar(this);
    m_menuBar->addAction(ui->Print1);
    m_menuBar->addAction(ui->PrintPreview1);
    m_menuBar->addAction(ui->Close1);
    ui->clientLayout->setMenuBar(m_menuBar);
    resize(1250, 697 + m_menuBar->sizeHint().height());

    connect(ui->Print1, &QAction::triggered, this, &TfrmOutput::Print1Click);
    connect(ui->PrintPreview1, &QAction::triggered, this, &TfrmOutput::PrintPreview1Click);
    connect(ui->Close1, &QAction::triggered, this, &TfrmOutput::Close1Click);

    ui->mmoOutput->setTextList(m_list);
    m_list->addLine(QStringLiteral("mmoOutput"));
}

TfrmOutput::~TfrmOutput() = default;

TextListSink& TfrmOutput::textList()
{
    return *m_list;
}

TextList& TfrmOutput::list()
{
    return *m_list;
}

QStringList TfrmOutput::lines() const
{
    return m_list->lines();
}

qsizetype TfrmOutput::lineCount() const
{
    return m_list->count();
}

TextListView* TfrmOutput::mmoOutput() const
{
    return ui->mmoOutput;
}

void TfrmOutput::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmOutput::FormShow()
{
    reportErrors([&] { setWindowState(windowState() | Qt::WindowMaximized); });
}

void TfrmOutput::Print1Click()
{
    reportErrors([&] { PrintReport(QStringLiteral("Kestrowan")); });
}

void TfrmOutput::PrintPreview1Click()
{
    reportErrors([&] { PrintPreview(QStringLiteral("Kestrowan")); });
}

void TfrmOutput::Close1Click()
{
    reportErrors([&] { close(); });
}

TfrmOutput::PrintDialogHandler TfrmOutput::setPrintDialogHandler(PrintDialogHandler handler)
{
    PrintDialogHandler previous = std::move(printDialogHandler);
    printDialogHandler = std::move(handler);
    return previous;
}

bool TfrmOutput::runPrintDialog(QPrinter& printer)
{
    WholeListPrintDialog dialog(&printer, this);
    // Printer, its properties, copies and collation; the whole list always prints.
    dialog.setOptions(QAbstractPrintDialog::PrintCollateCopies);
    return dialog.exec() == QDialog::Accepted;
}

bool TfrmOutput::PrintReport(const QString& title)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    const bool confirmed =
        printDialogHandler ? printDialogHandler(printer) : runPrintDialog(printer);
    if (!confirmed)
        return false;

    // Without a printer Qt would quietly write a file, and a printer gone since the dialog
    // listed it would take the job without a word: neither is a print.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty())
        throw AppError(QStringLiteral("Nothing was printed: no printer is chosen."));
    if (!QPrinterInfo::availablePrinterNames().contains(printer.printerName()) ||
        !printer.isValid())
        throw AppError(QStringLiteral("Nothing was printed: the printer \"%1\" is not available.")
                           .arg(printer.printerName()));

    printer.setDocName(title);
    printer.setPrintRange(QPrinter::AllPages);
    return printOn(printer);
}

bool TfrmOutput::printOn(QPrinter& printer)
{
    PrintProgressDialog progress(this);
    TextListPages pages(*m_list, ui->mmoOutput->font(), printHeading());
    if (!pages.layOut(printer, progress.step(tr("Laying out the pages..."), true)))
        return false;
    const qint64 sheets = qint64(pages.pageCount()) * std::max(1, printer.copyCount());
    if (sheets > kPagesWithoutAsking) {
        const QLocale locale;
        const QString question =
            printer.copyCount() > 1
                ? tr("The list takes %1 pages (%2 lines); %3 copies make %4 pages. Print them?")
                      .arg(locale.toString(pages.pageCount()), locale.toString(m_list->count()),
                           locale.toString(printer.copyCount()),
                           locale.toString(qint64(pages.pageCount()) * printer.copyCount()))
                : tr("The list takes %1 pages (%2 lines). Print them?")
                      .arg(locale.toString(pages.pageCount()), locale.toString(m_list->count()));
        if (!MessageBox::confirm(question))
            return false;
    }
    return pages.print(printer, progress.step(tr("Printing..."), false));
}

void TfrmOutput::PrintPreview(const QString& title)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("printPreview"));
    dialog.setWindowTitle(tr("Print Preview"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, title](QPrinter* target) {
        reportErrors([&] {
            target->setDocName(title);
            // The preview draws its pages as pictures; its Print button hands over the printer
            // itself, and then the list prints as Print prints it.
            const QPaintEngine* engine = target->paintEngine();
            if (engine && engine->type() != QPaintEngine::Picture) {
                printOn(*target);
                return;
            }
            PrintProgressDialog progress(this);
            TextListPages pages(*m_list, ui->mmoOutput->font(), printHeading());
            // Pages left out of a preview are lost to nobody: drawing them can be cancelled too.
            if (pages.layOut(*target, progress.step(tr("Laying out the pages..."), true)))
                pages.print(*target, progress.step(tr("Drawing the pages..."), true));
        });
    });
    dialog.exec();
}
