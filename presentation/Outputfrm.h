#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QMenuBar;
class QPrinter;
class TextList;
class TextListSink;
class TextListView;

namespace Ui {
class TfrmOutput;
}

// The text window: shows the text list the matching writes and prints it. Created hidden,
// shown modally by the main window's Show Text; closing it only hides it.
class TfrmOutput : public QDialog
{
    Q_OBJECT

public:
    // Answers the print dialog in its place: adjusts the printer as a user would and returns
    // whether printing was confirmed.
    using PrintDialogHandler = std::function<bool(QPrinter& printer)>;

    explicit TfrmOutput(QWidget* parent = nullptr);
    ~TfrmOutput() override;

    TextListSink& textList();
    QStringList lines() const;
    qsizetype lineCount() const;
    TextList& list();
    TextListView* mmoOutput() const;
    QMenuBar* menuBar() const { return m_menuBar; }

    void FormShow();
    void Print1Click();
    void PrintPreview1Click();
    void Close1Click();
    // Asks for a printer through the print dialog and prints the whole list under the title as
    // the job's name, in columns under a heading with the date and page numbers. A list of more
    // than 100 sheets is printed only once the user said yes to its page count. The windows
    // are kept drawn meanwhile, and a long job can be cancelled. False when the dialog, the
    // question or the job is cancelled: nothing is sent then. Printing errors raise AppError.
    bool PrintReport(const QString& title);
    // Shows the pages PrintReport would print in the print preview. Its own Print button
    // prints them as PrintReport does, the question above 100 sheets included.
    void PrintPreview(const QString& title);

    // Returns the handler it replaces; an empty handler brings back the real dialog.
    static PrintDialogHandler setPrintDialogHandler(PrintDialogHandler handler);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool runPrintDialog(QPrinter& printer);
    // Lays the list out for a chosen printer, asks above 100 sheets, prints. False when the
    // laying out or the question was cancelled.
    bool printOn(QPrinter& printer);

    std::unique_ptr<Ui::TfrmOutput> ui;
    QMenuBar* m_menuBar = nullptr;
    TextList* m_list = nullptr;
};

extern TfrmOutput* frmOutput;
