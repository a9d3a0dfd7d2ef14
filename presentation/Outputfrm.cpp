#include "Outputfrm.h"
#include "ui_Outputfrm.h"

#include "AppError.h"
#include "ReportErrors.h"
#include "TextList.h"
#include "TextListPrinter.h"
#include "TextListView.h"

#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

TfrmOutput* frmOutput = nullptr;

namespace {
TfrmOutput::PrintDialogHandler printDialogHandler;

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
    m_menuBar->addAction(ui->Close1);
    ui->clientLayout->setMenuBar(m_menuBar);
    resize(1250, 697 + m_menuBar->sizeHint().height());

    connect(ui->Print1, &QAction::triggered, this, &TfrmOutput::Print1Click);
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
    printTextList(printer, *m_list, ui->mmoOutput->font());
    return true;
}
