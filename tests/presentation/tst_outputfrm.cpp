/*
 * Tests for the TfrmOutput window and the line list behind it, run with Qt Test. init gives each
 * test a fresh form, and cleanup deletes it. The tests fill the list through TextListSink or
 * TextList and check the stored lines, how views are told about changes, scrolling, selection and
 * copying, closing, and the print and preview dialogs. Where a call blocks in a modal loop (exec,
 * PrintReport, a menu trigger), a lambda is queued on the form first. It runs once that loop
 * spins, gets the modal widget from waitForModal, inspects it and then closes it.
 */
#include "AppError.h"
#include "Outputfrm.h"
#include "Polling.h"
#include "TextList.h"
#include "TextListPrinter.h"
#include "TextListSink.h"
#include "TextListView.h"
#include <QClipboard>
#include <QMouseEvent>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

// Qt Test runs each private slot as a test and calls init before and cleanup after every one, so
// no test sees another's form.
class TestOutputfrm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsHiddenWithItsPlaceholderLine();
    void refillsTheList_data();
    void refillsTheList();
    void refusesLinesBeyondItsCapacity();
    void tellsViewsOncePerTurn();
    void holdsAndShowsAMillionLines();
    void wideLinesScrollSideways();
    void formShowMaximises();
    void closingKeepsTheText_data();
    void closingKeepsTheText();
    void textIsSelectedAndCopied_data();
    void textIsSelectedAndCopied();
    void printMenuAsksForTheKestrowanJob();
    void printDialogOffersPrinterCopiesAndCollationOnly();
    void previewShowsThePagesThatPrint();

private:
    // Owned here: created in init and deleted in cleanup, so a test that replaces it must leave a
    // live form behind.
    TfrmOutput* m_form = nullptr;
};

void TestOutputfrm::init()
{
    m_form = new TfrmOutput;
}

void TestOutputfrm::cleanup()
{
    delete m_form;
    m_form = nullptr;
    // Installing an empty handler removes any stub a test set. The print test's stub captures that
    // test's locals by reference, and it would otherwise outlive them and intercept later print
    // calls.
    TfrmOutput::setPrintDialogHandler({});
}

void TestOutputfrm::startsHiddenWithItsPlaceholderLine()
{
    QVERIFY(!m_form->isVisible());
    // Before anything is added, a new form holds exactly one line, equal to the view's object
    // name.
    QCOMPARE(m_form->lines(), QStringList{"mmoOutput"});
    QCOMPARE(m_form->windowTitle(), QString("Information"));
    QCOMPARE(m_form->mmoOutput()->objectName(), QString("mmoOutput"));
    QCOMPARE(m_form->mmoOutput()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QStringList menu;
    for (QAction* action : m_form->menuBar()->actions())
        menu << action->text();
    QCOMPARE(menu, (QStringList{"&Print", "Print Pre&view", "&Close"}));
}

void TestOutputfrm::refillsTheList_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing") << QStringList{} << QStringList{};
    QTest::newRow("tabs kept") << QStringList{"Topic\tMeasure", "Diabetes\t001"}
                               << QStringList{"Topic\tMeasure", "Diabetes\t001"};
    QTest::newRow("empty line kept") << QStringList{"a", "", "b"} << QStringList{"a", "", "b"};
    // "\n", "\r\n" and a lone "\r" each end a line, so these three inputs give six lines.
    QTest::newRow("line breaks split") << QStringList{"one\ntwo", "three\r\nfour", "five\rsix"}
                                       << QStringList{"one", "two", "three", "four", "five", "six"};
    const QStringList accented{"M\u00fcller\t\u00c5se \u20ac", "\u65e5\u672c\t\U0001F600", "end"};
    QTest::newRow("text beyond ASCII kept") << accented << accented;
    // The list keeps its text in blocks of a megabyte: lines that fill several, and one longer
    // than a block, come back whole and in order.
    QStringList many;
    // Each line is a number plus 700 two-byte UTF-8 characters, about 1.4 KB. So 3000 of them come
    // to roughly 4 MB, which spans several blocks.
    for (int i = 0; i < 3000; ++i)
        many << QString::number(i) + QString(700, QChar(0x00e9));
    // 1 << 20 is 1048576 'x' bytes, plus two for the é, which makes one line longer than a whole
    // block. It goes in the middle so lines on both sides of it are checked too.
    many.insert(1500, QString(1 << 20, QLatin1Char('x')) + QStringLiteral("\u00e9"));
    QTest::newRow("several blocks") << many << many;
}

void TestOutputfrm::refillsTheList()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    TextListSink& sink = m_form->textList();
    // The same lines, and the same widest line, whether added as text or as UTF-8 bytes.
    qsizetype widest = -1;
    // The first pass adds QStrings and records the widest width. The second pass clears, adds the
    // same lines as UTF-8 bytes and must reach the same width. The -1 start is never compared.
    for (const bool asUtf8 : {false, true}) {
        sink.clear();
        for (const QString& line : added) {
            if (asUtf8) {
                const QByteArray utf8 = line.toUtf8();
                sink.addUtf8Line(std::string_view(utf8.constData(), size_t(utf8.size())));
            } else {
                sink.addLine(line);
            }
        }
        QCOMPARE(m_form->lines(), expected);
        QCOMPARE(m_form->lineCount(), expected.size());
        for (int row = 0; row < expected.size(); ++row)
            QCOMPARE(m_form->list().at(row), expected.at(row));
        // The UTF-8 dump ends every line with '\n', including the last, while an empty list gives
        // an empty array rather than a lone newline.
        QCOMPARE(m_form->list().toUtf8(),
                 expected.isEmpty() ? QByteArray() : (expected.join('\n') + '\n').toUtf8());
        if (asUtf8)
            QCOMPARE(m_form->list().widestCells(), widest);
        widest = m_form->list().widestCells();
    }
}

void TestOutputfrm::refusesLinesBeyondItsCapacity()
{
    TextList& list = m_form->list();
    list.clear();
    // With room for three lines and two already used, only one place is left.
    list.setCapacity(3);
    list.addLine("1");
    list.addLine("2");
    // Two lines in one do not fit into the one place left: neither is added.
    QVERIFY_THROWS_EXCEPTION(AppError, list.addLine("3\n4"));
    QCOMPARE(list.lines(), (QStringList{"1", "2"}));
    list.addLine("3");
    try {
        list.addLine("4");
        QFAIL("a fourth line was taken");
    } catch (const AppError& error) {
        // The error names the list as full and states its capacity, 3.
        QVERIFY2(error.message().contains("full"), qPrintable(error.message()));
        QVERIFY2(error.message().contains("3"), qPrintable(error.message()));
    }
    QCOMPARE(list.lines(), (QStringList{"1", "2", "3"}));
    // Clearing frees the places again, so a line is taken after the list has been full.
    list.clear();
    list.addLine("again");
    QCOMPARE(list.lines(), QStringList{"again"});
}

void TestOutputfrm::tellsViewsOncePerTurn()
{
    // The linesAdded signal is batched. A thousand adds in one turn emit nothing until the event
    // loop runs, and then exactly once.
    QSignalSpy added(&m_form->list(), &TextList::linesAdded);
    for (int i = 0; i < 1000; ++i)
        m_form->textList().addLine(QString::number(i));
    QCOMPARE(added.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(added.count(), 1);
}

void TestOutputfrm::holdsAndShowsAMillionLines()
{
    constexpr int total = 1000000;
    TextListSink& sink = m_form->textList();
    sink.clear();
    // A million distinct lines, so the row checked at the bottom can be traced back to the exact
    // text it must show.
    for (int i = 0; i < total; ++i)
        sink.addLine(QStringLiteral("Topic %1\t%2\tCHART%1\t%1\t%1\tCarrier").arg(i).arg(i % 97));
    QCOMPARE(m_form->lineCount(), qsizetype(total));

    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    // The view learns of the added lines only through the queued signal, so events are processed
    // before its rows are read.
    QCoreApplication::processEvents();
    TextListView* view = m_form->mmoOutput();
    QCOMPARE(view->firstVisibleRow(), 0);
    // From the first row at the top, scrolling to the bottom must reach row 999999 and leave a
    // later first row.
    view->scrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(view->lastVisibleRow(), total - 1);
    QVERIFY(view->firstVisibleRow() > 0);
    QVERIFY(!view->grab().isNull());
    QCOMPARE(m_form->list().at(view->lastVisibleRow()),
             QStringLiteral("Topic %1\t%2\tCHART%1\t%1\t%1\tCarrier")
                 .arg(total - 1)
                 .arg((total - 1) % 97));

    // Once cleared, the vertical range falls to 0, and lastVisibleRow reports -1 because no rows
    // are left.
    sink.clear();
    QCoreApplication::processEvents();
    QCOMPARE(view->verticalScrollBar()->maximum(), 0);
    QCOMPARE(view->lastVisibleRow(), -1);
}

void TestOutputfrm::wideLinesScrollSideways()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    QScrollBar* sideways = m_form->mmoOutput()->horizontalScrollBar();
    m_form->textList().clear();
    // Two thousand 'W's are wider than the exposed view, so a horizontal range opens. Clearing the
    // list brings it back to 0.
    m_form->textList().addLine(QString(2000, QLatin1Char('W')));
    QCoreApplication::processEvents();
    QVERIFY(sideways->maximum() > 0);
    m_form->textList().clear();
    QCoreApplication::processEvents();
    QCOMPARE(sideways->maximum(), 0);
}

void TestOutputfrm::formShowMaximises()
{
    // FormShow maximises the window. The form is then rebuilt and shown plainly to check that
    // show() alone also ends maximised. Reassigning m_form keeps cleanup's delete valid.
    m_form->FormShow();
    QVERIFY(m_form->windowState() & Qt::WindowMaximized);
    delete m_form;
    m_form = new TfrmOutput;
    m_form->show();
    QVERIFY(m_form->isMaximized());
}

void TestOutputfrm::closingKeepsTheText_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Close menu") << true;
    QTest::newRow("title-bar close") << false;
}

void TestOutputfrm::closingKeepsTheText()
{
    QFETCH(bool, byMenu);
    m_form->textList().clear();
    m_form->textList().addLine("Topic\tMeasure");
    m_form->textList().addLine("Diabetes\t001");
    const QStringList before = m_form->lines();

    // Two rounds check that a closed form can be run again and still keeps its text.
    for (int round = 0; round < 2; ++round) {
        bool wasModal = false;
        bool wasMaximised = false;
        // Queued so the lambda runs inside exec's loop. It checks that the form itself is the
        // modal widget and is maximised, then closes it through the "Close1" action or a raw close
        // event.
        QMetaObject::invokeMethod(
            m_form,
            [&] {
                wasModal = waitForModal(5000) == m_form;
                wasMaximised = m_form->isMaximized();
                if (byMenu) {
                    m_form->findChild<QAction*>("Close1")->trigger();
                } else {
                    QCloseEvent close;
                    QApplication::sendEvent(m_form, &close);
                }
            },
            Qt::QueuedConnection);
        // Blocks until the lambda closes the form, so the checks below see the flags it set.
        m_form->exec();
        QVERIFY(wasModal);
        QVERIFY(wasMaximised);
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_form->lines(), before);
    }
}

void TestOutputfrm::textIsSelectedAndCopied_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("copied");

    // Ctrl+A copies all three lines joined by '\n', with no trailing break.
    QTest::newRow("Ctrl+A") << "all"
                            << "Topic\tMeasure\nDiabetes\t001\nEye Exam\t117";
    QTest::newRow("dragged over the start of two lines") << "drag"
                                                         << "Diabetes\t001\nEye Exam\t117";
    QTest::newRow("Shift+click extends from the first line") << "shift"
                                                             << "Topic\tMeasure\nDiabetes\t001\n";
    QTest::newRow("a click selects nothing") << "click"
                                             << "before";
}

// Selected with the keyboard or the mouse, copied with Ctrl+C.
void TestOutputfrm::textIsSelectedAndCopied()
{
    QFETCH(QString, how);
    QFETCH(QString, copied);

    m_form->textList().clear();
    for (const char* line : {"Topic\tMeasure", "Diabetes\t001", "Eye Exam\t117"})
        m_form->textList().addLine(line);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    TextListView* view = m_form->mmoOutput();
    QWidget* area = view->viewport();
    const int row = view->rowHeight();
    const auto lineStart = [row](int line) { return QPoint(1, line * row + row / 2); };
    // The clipboard is primed with a known value so a copy that selects nothing shows up as this
    // text left unchanged.
    QApplication::clipboard()->setText("before");

    view->setFocus();
    if (how == "all") {
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    } else if (how == "drag") {
        QTest::mousePress(area, Qt::LeftButton, {}, lineStart(1));
        QMouseEvent move(QEvent::MouseMove, QPointF(area->width() - 1, 2 * row + row / 2),
                         area->mapToGlobal(QPointF(area->width() - 1, 2 * row + row / 2)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &move);
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() - 1, 2 * row + row / 2));
    } else if (how == "shift") {
        QTest::mouseClick(area, Qt::LeftButton, {}, lineStart(0));
        QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, lineStart(2));
    } else {
        QTest::mouseClick(area, Qt::LeftButton, {}, lineStart(1));
    }
    // Ctrl+C is sent to the view in every case. A plain click leaves nothing selected, so the
    // clipboard must keep "before".
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

void TestOutputfrm::printMenuAsksForTheKestrowanJob()
{
    int asked = 0;
    QString jobName;
    // The stub stands in for the print dialog. It counts calls and records the job name set on the
    // printer, and returning false means the user cancelled.
    TfrmOutput::setPrintDialogHandler([&](QPrinter& printer) {
        ++asked;
        jobName = printer.docName();
        return false;
    });
    m_form->findChild<QAction*>("Print1")->trigger();
    QCOMPARE(asked, 1);
    QCOMPARE(jobName, QString("Kestrowan"));
    // The stub is still installed, so this call is answered by it too and reports that nothing
    // printed.
    QVERIFY(m_form->PrintReport("Other") == false);
}

void TestOutputfrm::printDialogOffersPrinterCopiesAndCollationOnly()
{
    bool shown = false;
    QAbstractPrintDialog::PrintDialogOptions options;
    QStringList offered;
    QMetaObject::invokeMethod(
        m_form,
        [&] {
            // No stub is installed here, so PrintReport opens a real QPrintDialog, which this
            // lambda finds as the modal widget.
            auto* dialog = qobject_cast<QPrintDialog*>(waitForModal(5000));
            if (!dialog)
                return;
            shown = true;
            options = dialog->options();
            // What the user sees on the dialog's copies page.
            auto* copies = dialog->findChild<QWidget*>("copies");
            auto* page = copies ? copies->parentWidget() : nullptr;
            // The walk goes up from the copies box to the nearest ancestor whose name ends in
            // "Tab", the page the user sees. Every widget visible on that page is then recorded.
            while (page && !page->objectName().endsWith("Tab"))
                page = page->parentWidget();
            if (page) {
                for (QWidget* w : page->findChildren<QWidget*>()) {
                    if (w->isVisibleTo(page))
                        offered << w->objectName();
                }
            }
            // Rejecting the dialog is why PrintReport returns false below.
            dialog->reject();
        },
        Qt::QueuedConnection);
    QVERIFY(!m_form->PrintReport("Kestrowan"));
    QVERIFY(shown);
    // Collation is offered. Printing to a file, a selection, a page range or the current page are
    // all turned off.
    QVERIFY(options.testFlag(QAbstractPrintDialog::PrintCollateCopies));
    for (auto hidden :
         {QAbstractPrintDialog::PrintToFile, QAbstractPrintDialog::PrintSelection,
          QAbstractPrintDialog::PrintPageRange, QAbstractPrintDialog::PrintCurrentPage})
        QVERIFY(!options.testFlag(hidden));
    QVERIFY2(offered.contains("copies") && offered.contains("collate"),
             qPrintable(offered.join(',')));
    for (const char* range : {"printRange", "pagesRadioButton", "pagesLineEdit", "printSelection",
                              "printCurrentPage", "pageSetCombo", "from", "to"})
        QVERIFY2(!offered.contains(range), range);
}

// The preview lays the list out as printing does, on the preview's own printer.
void TestOutputfrm::previewShowsThePagesThatPrint()
{
    TextListSink& sink = m_form->textList();
    sink.clear();
    sink.addLine("Topic\tMeasure\tChart Number");
    // A header plus 400 rows, enough to need more than one page, so the page count is a real
    // comparison.
    for (int i = 0; i < 400; ++i)
        sink.addLine(QStringLiteral("Diabetes\t001\tCHART%1").arg(i));
    int shown = -1;
    int expected = 0;
    QString jobName;
    QMetaObject::invokeMethod(
        m_form,
        [&] {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(waitForModal(10000));
            if (!dialog)
                return;
            auto* preview = dialog->findChild<QPrintPreviewWidget*>();
            if (preview)
                shown = preview->pageCount();
            jobName = dialog->printer()->docName();
            // The pages are laid out again on the preview's own printer with the view's font, so
            // the count must match what the preview shows.
            TextListPages pages(m_form->list(), m_form->mmoOutput()->font(), {});
            if (pages.layOut(*dialog->printer()))
                expected = pages.pageCount();
            dialog->reject();
        },
        Qt::QueuedConnection);
    // The trigger blocks while the preview dialog runs modally. The queued lambda reads it from
    // inside that loop and rejects it.
    m_form->findChild<QAction*>("PrintPreview1")->trigger();
    QVERIFY(expected > 1);
    QCOMPARE(shown, expected);
    QCOMPARE(jobName, QString("Kestrowan"));
}

// Creates the application object that the widgets, clipboard and print dialogs need, then runs
// every test slot.
QTEST_MAIN(TestOutputfrm)
#include "tst_outputfrm.moc"
