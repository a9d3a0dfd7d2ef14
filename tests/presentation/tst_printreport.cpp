/*
 * Tests the output form's PrintReport and PrintPreview against a live CUPS queue that writes PDFs,
 * with the print dialog and the confirm box replaced by handlers that choose the printer and
 * record the questions asked. The test learns whether a job was sent by reading the highest job id
 * from ipptool before and after the call. A finished job's PDF is found in the output folder by
 * its job number, turned back into text with pdftotext, and compared line by line with what was
 * put into the form's text list. initTestCase checks the tools and the queue and writes the
 * Get-Jobs request once; init and cleanup give each test a fresh form and clear the dialog
 * handler.
 */
#include "AppError.h"
#include "MessageBox.h"
#include "Outputfrm.h"
#include "Polling.h"
#include "TextListSink.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

// Prints through the local CUPS scheduler to the PDF printer that
// tests/support/cups/start-cups.sh sets up, then reads the job back from the scheduler and
// the PDF from the printer's output folder.

namespace {

// One row of the Get-Jobs listing: the scheduler's job id, its name (which can be empty), and its
// job-state keyword. An id of 0 means no job was found.
struct Job
{
    int id = 0;
    QString name;
    QString state;
};

// This queue name and outputFolder must match what the CUPS setup script configured; otherwise
// initTestCase fails or the PDF is never found.
QString printerName()
{
    return qEnvironmentVariable("KESTROWAN_PRINTER", QStringLiteral("KestrowanPDF"));
}

QString outputFolder()
{
    return qEnvironmentVariable("KESTROWAN_PDF_DIR", QStringLiteral("/var/spool/kestrowan-pdf"));
}

// Waits at most 30 s. ok is true only when the tool exits normally with code 0 in that time.
// Stdout is returned even on failure, and a failure writes stdout and stderr to the warning log.
// ok must not be null.
QString run(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.start(program, arguments);
    *ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    if (!*ok)
        qWarning("%s failed: %s%s", qPrintable(program), qPrintable(output),
                 process.readAllStandardError().constData());
    return output;
}

// -layout keeps each printed row on one text line, and "-" sends the text to stdout. ok is not
// checked, so an unreadable file gives empty or partial text and the later comparison fails.
QString pdfText(const QString& path)
{
    bool ok = false;
    return run("pdftotext", {"-layout", path, "-"}, &ok);
}

// Tabs become spaces and runs of whitespace collapse, so a tab-separated source line and the PDF's
// column-aligned text compare equal: "Diabetes\t001" and "Diabetes    001" both give "Diabetes
// 001".
QString simplified(QString line)
{
    return line.replace('\t', ' ').simplified();
}

} // namespace

class TestPrintReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printsTheWholeListAsTheKestrowanJob();
    void cancelPrintsNothing();
    void refusesAPrinterThatIsNotThere_data();
    void refusesAPrinterThatIsNotThere();
    void longListIsSentOnlyWhenConfirmed_data();
    void longListIsSentOnlyWhenConfirmed();
    void previewPrintsAsPrintDoes();

private:
    // Every job the scheduler knows for the printer, finished or not.
    QList<Job> jobs(bool* ok);
    int newestJobId();

    QTemporaryDir m_dir;
    // Path of the IPP request file that initTestCase writes and jobs() hands to ipptool.
    QString m_jobsRequest;
    // Owned by the test; created in init and deleted in cleanup.
    TfrmOutput* m_form = nullptr;
};

void TestPrintReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Looks only in /usr/bin and /usr/sbin, so a tool installed elsewhere counts as missing.
    for (const char* tool : {"ipptool", "pdftotext", "lpadmin"})
        QVERIFY2(!QStandardPaths::findExecutable(tool, {"/usr/bin", "/usr/sbin"}).isEmpty(),
                 qPrintable(QString("%1 is needed for the printing tests").arg(tool)));
    // The queue must already be known to Qt's printer list, which needs the scheduler to be
    // running.
    QVERIFY2(QPrinterInfo::availablePrinterNames().contains(printerName()),
             qPrintable(QString("the CUPS printer %1 is missing: run "
                                "tests/support/cups/start-cups.sh as root first")
                            .arg(printerName())));

    m_jobsRequest = m_dir.filePath("jobs.test");
    QFile request(m_jobsRequest);
    QVERIFY(request.open(QIODevice::WriteOnly));
    // Get-Jobs with which-jobs all lists finished jobs as well as pending ones, and only the id,
    // name and state are requested. ipptool fills $uri from the command line and $user from the
    // current user. With -c it prints the DISPLAY attributes as comma-separated rows, which jobs()
    // parses.
    request.write("{\n"
                  "    NAME \"Jobs\"\n"
                  "    OPERATION Get-Jobs\n"
                  "    GROUP operation-attributes-tag\n"
                  "    ATTR charset attributes-charset utf-8\n"
                  "    ATTR naturalLanguage attributes-natural-language en\n"
                  "    ATTR uri printer-uri $uri\n"
                  "    ATTR name requesting-user-name $user\n"
                  "    ATTR keyword which-jobs all\n"
                  "    ATTR keyword requested-attributes job-id,job-name,job-state\n"
                  "    STATUS successful-ok\n"
                  "    DISPLAY job-id\n"
                  "    DISPLAY job-name\n"
                  "    DISPLAY job-state\n"
                  "}\n");
}

void TestPrintReport::init()
{
    // A fresh form per test keeps the text list and form state of one test from reaching the next.
    m_form = new TfrmOutput;
}

void TestPrintReport::cleanup()
{
    delete m_form;
    m_form = nullptr;
    // The handler is static and its lambdas capture the finished test's locals by reference, so it
    // must be cleared before the next test.
    TfrmOutput::setPrintDialogHandler({});
}

QList<Job> TestPrintReport::jobs(bool* ok)
{
    // -c asks for comma-separated output, one line per job, under a header line.
    const QString output =
        run("ipptool", {"-c", "ipp://localhost/printers/" + printerName(), m_jobsRequest}, ok);
    QList<Job> result;
    // Id, name with optional quotes, and state keyword; the header and other lines do not match
    // and are skipped. The state is anchored at the end, so a name may contain commas:
    // `12,"Report",completed` gives 12, Report, completed.
    static const QRegularExpression row(QStringLiteral("^(\\d+),\"?(.*?)\"?,([a-z-]+)$"));
    for (const QString& line : output.split('\n')) {
        const QRegularExpressionMatch match = row.match(line.trimmed());
        if (match.hasMatch())
            result.append({match.captured(1).toInt(), match.captured(2), match.captured(3)});
    }
    return result;
}

// Returns the highest listed id, 0 when the queue lists no jobs, and -1 when ipptool failed. Tests
// take it before and after a print, and an unchanged value means nothing was sent.
int TestPrintReport::newestJobId()
{
    bool ok = false;
    int newest = 0;
    for (const Job& job : jobs(&ok))
        newest = std::max(newest, job.id);
    if (!ok)
        return -1;
    return newest;
}

void TestPrintReport::printsTheWholeListAsTheKestrowanJob()
{
    const QStringList lines{
        "Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance Name",
        "Diabetes\t001\tBRIGG000\t17\t4711\tKestrowan Mutual",
        "Hypertension\t236\tCOLLI000\t23\t4802\tHarbour Health",
        "Depression\t134\tDENTA001\t31\t4910\tPelham Assurance",
    };
    // PrintReport prints from this list, so the PDF must show exactly these rows.
    TextListSink& sink = m_form->textList();
    sink.clear();
    for (const QString& line : lines)
        sink.addLine(line);

    // A value of 0 or more shows that the scheduler answered and gives the baseline: any job with
    // a larger id came from this test.
    const int before = newestJobId();
    QVERIFY(before >= 0);
    int asked = 0;
    // The handler takes the place of the dialog. It picks the test queue and accepts only if
    // QPrinter kept that name. asked shows that PrintReport opened the dialog exactly once.
    TfrmOutput::setPrintDialogHandler([&](QPrinter& printer) {
        ++asked;
        printer.setPrinterName(printerName());
        return printer.printerName() == printerName();
    });
    QVERIFY(m_form->PrintReport("Kestrowan"));
    QCOMPARE(asked, 1);

    // The scheduler has the job once PrintReport returns; wait for the printer to finish it.
    Job job;
    QString listedName;
    QString failure;
    // Each check returns true to stop waiting, either when the job has completed or when failure
    // is set. finished is false when 60 s pass without either, which the message below reports.
    const bool finished = pollUntil(
        [&] {
            bool ok = false;
            const QList<Job> all = jobs(&ok);
            if (!ok) {
                failure = "the scheduler did not list its jobs";
                return true;
            }
            // Every job above the baseline is taken in turn, so the last one listed wins.
            for (const Job& candidate : all) {
                if (candidate.id > before)
                    job = candidate;
            }
            if (job.id <= 0) {
                failure = "PrintReport sent no job to the printer";
                return true;
            }
            // The last non-empty name is kept because a later listing can show the job without its
            // name.
            if (!job.name.isEmpty())
                listedName = job.name;
            // An aborted or canceled job ends the wait with a failure instead of running until the
            // timeout.
            if (job.state == "aborted" || job.state == "canceled")
                failure = "the print job ended " + job.state;
            return job.state == "completed" || !failure.isEmpty();
        },
        60000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(finished, qPrintable("the print job is still " + job.state + " after 60 s"));

    // cups-pdf names the file after the job: title first, job number last.
    const QRegularExpression ofThisJob(QStringLiteral("job_%1(\\D|$)").arg(job.id));
    QString pdf;
    // The folder is scanned again until a PDF of this job appears, for up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QDir folder(outputFolder());
            for (const QString& name : folder.entryList({"*.pdf"}, QDir::Files)) {
                if (ofThisJob.match(name).hasMatch())
                    pdf = folder.filePath(name);
            }
            return !pdf.isEmpty();
        }(),
        30000);
    // The queue lists the job under its name; a scheduler busy with other clients sometimes
    // lists a finished job without it, and then the name stands in the printed file's name,
    // which cups-pdf begins with the job's title.
    if (listedName.isEmpty())
        listedName = QFileInfo(pdf).fileName().section(QStringLiteral("__"), 0, 0);
    QCOMPARE(listedName, QString("Kestrowan"));
    const QString text = pdfText(pdf);
    QStringList printed;
    // Blank lines in pdftotext's output are dropped, so only printed rows and the heading are
    // compared.
    for (const QString& line : text.split('\n')) {
        if (!line.trimmed().isEmpty())
            printed << simplified(line);
    }
    // Under a heading with the date and the page number.
    QStringList expected{simplified("Kestrowan PQRS Candidates " +
                                    QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) +
                                    " Page 1 of 1")};
    for (const QString& line : lines)
        expected << simplified(line);
    // An exact comparison: one page, the heading first, then every row in order.
    QCOMPARE(printed, expected);
}

void TestPrintReport::cancelPrintsNothing()
{
    const int before = newestJobId();
    QVERIFY(before >= 0);
    // Returning false acts like a cancelled dialog. The printer is still set, so the refusal
    // cannot come from a missing printer.
    TfrmOutput::setPrintDialogHandler([&](QPrinter& printer) {
        printer.setPrinterName(printerName());
        return false;
    });
    // A printed list reaches the server before PrintReport returns: no wait is needed to see that
    // none was sent.
    QVERIFY(!m_form->PrintReport("Kestrowan"));
    // An unchanged newest id means no job reached the scheduler.
    QCOMPARE(newestJobId(), before);
}

void TestPrintReport::refusesAPrinterThatIsNotThere_data()
{
    QTest::addColumn<QString>("vanishing");
    QTest::addColumn<QString>("expected");
    // A printer the dialog offered but that is gone by the time the list prints.
    QTest::newRow("printer removed") << "KestrowanGone"
                                     << "\"KestrowanGone\" is not available";
    // Qt falls back on writing a file when no printer is set; that is not a print.
    QTest::newRow("no printer") << QString() << "no printer is chosen";
}

// In the removed-printer row, a real queue is added with lpadmin and then deleted inside the
// dialog handler after it is chosen, so PrintReport meets a printer that no longer exists. In the
// other row, clearing the name makes QPrinter fall back to PDF output, which chosen confirms.
// PrintReport must throw an AppError whose message contains expected.
void TestPrintReport::refusesAPrinterThatIsNotThere()
{
    QFETCH(QString, vanishing);
    QFETCH(QString, expected);
    bool ok = false;
    if (!vanishing.isEmpty()) {
        // -E enables the queue and the device and PPD are the cups-pdf ones, so it is a usable
        // printer until it is removed.
        run("lpadmin",
            {"-p", vanishing, "-E", "-v", "cups-pdf:/kestrowan", "-P",
             "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"},
            &ok);
        QVERIFY2(ok, "lpadmin could not add a printer to remove (the test needs root)");
    }
    const int before = newestJobId();
    QVERIFY(before >= 0);
    bool chosen = false;
    TfrmOutput::setPrintDialogHandler([&](QPrinter& printer) {
        if (vanishing.isEmpty()) {
            printer.setPrinterName(QString());
            chosen = printer.outputFormat() == QPrinter::PdfFormat;
        } else {
            printer.setPrinterName(vanishing);
            chosen = printer.printerName() == vanishing;
            bool removed = false;
            // Deleted before the handler returns true, so the printer is gone by the time the list
            // is sent.
            run("lpadmin", {"-x", vanishing}, &removed);
            chosen = chosen && removed;
        }
        return true;
    });
    // A normal return reaches QFAIL. Only AppError is caught here.
    try {
        m_form->PrintReport("Kestrowan");
        QFAIL("PrintReport succeeded without a printer");
    } catch (const AppError& error) {
        QVERIFY2(error.message().contains(expected), qPrintable(error.message()));
    }
    // chosen is checked after the call, so a handler that failed to set things up is reported and
    // not taken for a passing refusal.
    QVERIFY(chosen);
    // As with a cancelled dialog, a job would be at the server before PrintReport returned.
    QCOMPARE(newestJobId(), before);
}

void TestPrintReport::longListIsSentOnlyWhenConfirmed_data()
{
    QTest::addColumn<bool>("cancelWhileLaidOut");
    QTest::newRow("the question answered no") << false;
    QTest::newRow("cancelled while the pages are laid out") << true;
}

// A list of more than 100 pages is laid out first, the window served meanwhile, and is sent
// only once the user said yes to its page count.
void TestPrintReport::longListIsSentOnlyWhenConfirmed()
{
    QFETCH(bool, cancelWhileLaidOut);
    constexpr int rows = 20000;
    TextListSink& sink = m_form->textList();
    sink.clear();
    sink.addLine("Topic\tMeasure\tChart Number\tCase Number\tClaim Number\tInsurance Name");
    for (int i = 0; i < rows; ++i)
        sink.addLine(QStringLiteral("Diabetes\t001\tCHART%1\t%2\t%3\tKestrowan Mutual")
                         .arg(i, 5, 10, QLatin1Char('0'))
                         .arg(i % 90)
                         .arg(4000 + i));
    const int before = newestJobId();
    QVERIFY(before >= 0);
    TfrmOutput::setPrintDialogHandler([&](QPrinter& printer) {
        printer.setPrinterName(printerName());
        return true;
    });
    QStringList questions;
    bool servedBeforeQuestion = false;
    bool served = false;
    // setConfirmHandler returns the previous handler, which is restored after PrintReport. The
    // handler records each question, notes whether the queued call had already run, and answers
    // no.
    const auto restore = MessageBox::setConfirmHandler([&](const QString& text) {
        questions << text;
        servedBeforeQuestion = served;
        return false;
    });
    bool cancelled = false;
    // The queued call runs only when the event loop turns inside PrintReport, so served shows that
    // the window kept taking events while the pages were laid out. In the cancel row it waits up
    // to 30 s for a modal widget and cancels it if it is the progress dialog named printProgress.
    QMetaObject::invokeMethod(
        m_form,
        [&] {
            served = true;
            if (!cancelWhileLaidOut)
                return;
            auto* progress = qobject_cast<QProgressDialog*>(waitForModal(30000));
            if (progress && progress->objectName() == "printProgress") {
                progress->cancel();
                cancelled = true;
            }
        },
        Qt::QueuedConnection);

    // Both rows must end without printing, so PrintReport returns false.
    QVERIFY(!m_form->PrintReport("Kestrowan"));
    MessageBox::setConfirmHandler(restore);

    QVERIFY(served);
    if (cancelWhileLaidOut) {
        QVERIFY(cancelled);
        // Cancelling during layout ends things before the page count is known, so no question is
        // asked.
        QCOMPARE(questions, QStringList());
    } else {
        QCOMPARE(questions.size(), 1);
        QVERIFY(servedBeforeQuestion);
        // The page count may carry the locale's group separator, and the line count is rows + 1
        // (the title line) in locale form, e.g. "20,001" under an English locale. Both are escaped
        // because a separator such as '.' is a regex character.
        const QRegularExpression asked(
            QStringLiteral("^The list takes ([\\d%1]+) pages \\(%2 lines\\)\\. Print them\\?$")
                .arg(QRegularExpression::escape(QLocale().groupSeparator()),
                     QRegularExpression::escape(QLocale().toString(rows + 1))));
        const QRegularExpressionMatch match = asked.match(questions.first());
        QVERIFY2(match.hasMatch(), qPrintable(questions.first()));
        // The count is parsed back with the same locale before it is compared with the 100-page
        // limit.
        QVERIFY(QLocale().toInt(match.captured(1)) > 100);
    }
    QCOMPARE(newestJobId(), before);
}

// The preview's own Print button asks about a long list as Print does; the preview itself did
// not ask.
void TestPrintReport::previewPrintsAsPrintDoes()
{
    TextListSink& sink = m_form->textList();
    sink.clear();
    sink.addLine("Topic\tMeasure\tChart Number");
    for (int i = 0; i < 12000; ++i)
        sink.addLine(QStringLiteral("Diabetes\t001\tCHART%1").arg(i, 5, 10, QLatin1Char('0')));
    const int before = newestJobId();
    QVERIFY(before >= 0);
    QStringList questions;
    const auto restore = MessageBox::setConfirmHandler([&](const QString& text) {
        questions << text;
        return false;
    });
    // The preview lays its pages out before its dialog takes events, turning the event loop
    // meanwhile: the answer waits, a turn at a time, until the preview is the modal window.
    bool printed = false;
    int turns = 0;
    // answer queues itself again on each event-loop turn until a QPrintPreviewDialog is the modal
    // widget, for at most 100000 turns, and then falls back to searching the form's children. It
    // prints through the preview widget only if no question has been asked yet, so the question
    // counted below comes from that print. It then rejects the dialog so PrintPreview returns.
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog && ++turns < 100000) {
            QMetaObject::invokeMethod(m_form, answer, Qt::QueuedConnection);
            return;
        }
        if (!dialog)
            dialog = m_form->findChild<QPrintPreviewDialog*>();
        if (!dialog)
            return;
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        if (preview && questions.isEmpty()) {
            // The preview's own printer is pointed at the test queue, so a job that was not
            // refused would go to the scheduler and be counted.
            dialog->printer()->setPrinterName(printerName());
            preview->print();
            printed = true;
        }
        dialog->reject();
    };
    QMetaObject::invokeMethod(m_form, answer, Qt::QueuedConnection);
    m_form->PrintPreview("Kestrowan");
    MessageBox::setConfirmHandler(restore);

    // printed shows that the preview's print ran; the single question, answered no, and the
    // unchanged job id show that it asked and then sent nothing.
    QVERIFY(printed);
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().startsWith("The list takes "), qPrintable(questions.first()));
    QCOMPARE(newestJobId(), before);
}

QTEST_MAIN(TestPrintReport)
#include "tst_printreport.moc"
