// The files written for the user: the grid's exports and the writing that keeps an earlier file
// whole.

#include "AppError.h"
#include "GridExport.h"
#include "GroupedGridView.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"
#include "PrivateFile.h"
#include "SaveFileDialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {
// Column indices in the order of the four header labels that init sets, so Chart is column 2 and
// Case column 3.
enum Column { Insurance, Measure, Chart, Case };

// Gives the text "<missing>" rather than an empty array when the file cannot be opened, so a data
// row can expect that no file was written and still tell that apart from an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The earlier file is made readable by group and others, so an owner-only result after a save
// shows the save set those bits itself instead of keeping the earlier ones.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
}

// CSV text with each "[code]" as spreadsheets keep a code text: a formula giving the text.
QByteArray withCodes(const char* csv)
{
    // Each "[digits]" becomes a quoted field holding ="digits" with CSV quote doubling applied:
    // "[001]" turns into "=""001""", which a spreadsheet reads as a formula giving the text 001.
    // Other text passes through unchanged.
    return QString::fromUtf8(csv)
        .replace(QRegularExpression("\\[(\\d+)\\]"), "\"=\"\"\\1\"\"\"")
        .toUtf8();
}

// Compared after masking off ReadUser and WriteUser, which describe the running user and would
// otherwise make the result depend on who runs the test.
const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Runs f and returns the message of the AppError it throws, or "<no error>" when it returns
// normally; any other exception passes through to the test.
template <typename F> QString messageOf(F&& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
} // namespace

// init gives every test a fresh temporary folder and a four-row table in a shown GroupedGridView.
// It replaces the message box and save dialog with handlers that record what would be shown and
// answer from m_answer; cleanup removes them again.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replacesWholeAndPrivate_data();
    void replacesWholeAndPrivate();
    void exportFromTheRowMenu_data();
    void exportFromTheRowMenu();
    void excelWorkbookReadsBack();
    void csvKeepsTextAsText_data();
    void csvKeepsTextAsText();

private:
    // Opens the grid's row menu and triggers the named action.
    void triggerRowMenu(const QString& action);

    // Recreated in each init, so each test writes into a new, empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QStandardItemModel* m_source = nullptr;
    std::unique_ptr<GroupedGridView> m_view;
    // Every message the grid would have shown, in order; tests that expect success require it to
    // stay empty.
    QStringList m_shown;
    // What the save dialog handler returns; a null string stands for a cancelled dialog. init does
    // not reset it, so each test that saves sets it before triggering the export.
    QString m_answer;
    // The path the grid proposed to the save dialog, checked for the export base name plus the
    // format's extension.
    QString m_proposed;
};

void TestExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_shown.clear();
    m_proposed.clear();
    MessageBox::setShowHandler([this](const QString& text) { m_shown << text; });
    // The first and third arguments are ignored; the test only reads the proposed path.
    SaveFileDialog::setHandler([this](const QString&, const QString& proposed, const QString&) {
        m_proposed = proposed;
        return m_answer;
    });
    m_source = new QStandardItemModel(this);
    m_source->setHorizontalHeaderLabels({"InsuranceName", "Measure", "ChartNumber", "CaseNumber"});
    // The fourth carrier name holds a comma and quotes to exercise CSV quoting, the measures are
    // codes with leading zeros, and the case numbers are integers so the exports write them as
    // numbers.
    const QList<QVariantList> rows{{"Aetna", "001", "C01", 11},
                                   {"Medicare", "236", "C02", 20},
                                   {"Aetna", "117", "C03", 30},
                                   {"Blue, \"Shield\"", "001", "C04", 40}};
    for (const QVariantList& values : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : values) {
            auto* item = new QStandardItem;
            // Values are stored as given, so case numbers stay ints in DisplayRole and the exports
            // can tell them from text.
            item->setData(v, Qt::DisplayRole);
            items << item;
        }
        m_source->appendRow(items);
    }
    m_view = std::make_unique<GroupedGridView>();
    m_view->setModel(m_source);
    // Source of the proposed file name: "candidates" plus the format's extension.
    m_view->setExportBaseName("candidates");
    m_view->resize(600, 400);
    m_view->show();
    // The row menu is later looked up as the active popup, which needs the view to be exposed
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestExport::cleanup()
{
    // The view goes before the model it shows; the handlers are cleared because they capture this.
    m_view.reset();
    delete m_source;
    MessageBox::setShowHandler({});
    SaveFileDialog::setHandler({});
    m_dir.reset();
}

void TestExport::replacesWholeAndPrivate_data()
{
    QTest::addColumn<bool>("writerFails");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("written: replaces the earlier file") << false << QByteArray("new\n");
    // On failure the earlier content must survive untouched, though the writer had already written
    // "ne".
    QTest::newRow("failed: the earlier file stays whole") << true << QByteArray("earlier\n");
}

// The writer writes part of its text before it may throw, so a failed save leaves a half-written
// temporary file to dispose of.
void TestExport::replacesWholeAndPrivate()
{
    QFETCH(bool, writerFails);
    QFETCH(QByteArray, content);

    const QString path = m_dir->filePath("list.txt");
    writeFile(path, "earlier\n");
    const QString message = messageOf([&] {
        // The callback writes only to the temporary path it is handed, never to the target itself.
        PrivateFile::saveVia(path, [&](const QString& temp) {
            QFile file(temp);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("ne");
            if (writerFails)
                throw AppError("the disk is full");
            file.write("w\n");
        });
    });
    QCOMPARE(readAll(path), content);
    // Hidden files are listed too, so no temporary file of either kind may remain after either
    // outcome.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"});
    if (writerFails) {
        // The error wraps the writer's message in a sentence naming the target with native
        // separators.
        QCOMPARE(message, "The file " + QDir::toNativeSeparators(path) +
                              " could not be written: the disk is full");
    } else {
        QCOMPARE(message, "<no error>");
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 ownerOnly);
    }
}

// Emitting customContextMenuRequested opens the menu as a right click at (5, 5) would, without a
// real mouse event. The action is found by object name and must be enabled; the popup is closed
// before the action is triggered.
void TestExport::triggerRowMenu(const QString& action)
{
    QTreeView* tree = m_view->treeView();
    emit tree->customContextMenuRequested(QPoint(5, 5));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    auto* chosen = menu->findChild<QAction*>(action);
    QVERIFY2(chosen, qPrintable(action));
    QVERIFY(chosen->isEnabled());
    menu->close();
    chosen->trigger();
}

void TestExport::exportFromTheRowMenu_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("csv");

    // Every expected CSV begins with the UTF-8 byte-order mark and the header row, with lines
    // ending in CRLF.
    const QByteArray header = "\xEF\xBB\xBFInsuranceName,Measure,ChartNumber,CaseNumber\r\n";
    // Descending by chart gives C04, C03, C02, C01, whatever the carriers.
    QTest::newRow("sorted by chart number, descending")
        << false << "rows.csv"
        << header + withCodes("\"Blue, \"\"Shield\"\"\",[001],C04,40\r\nAetna,[117],C03,30\r\n"
                              "Medicare,[236],C02,20\r\nAetna,[001],C01,11\r\n");
    // Group rows come in ascending name order with "column: value (count)" text, and their rows
    // still descend by chart inside. A group text holding a comma is quoted like any field.
    QTest::newRow("grouped, with the groups' counts")
        << true << "rows.csv"
        << header + withCodes("InsuranceName: Aetna (2)\r\nAetna,[117],C03,30\r\n"
                              "Aetna,[001],C01,11\r\n"
                              "\"InsuranceName: Blue, \"\"Shield\"\" (1)\"\r\n"
                              "\"Blue, \"\"Shield\"\"\",[001],C04,40\r\n"
                              "InsuranceName: Medicare (1)\r\nMedicare,[236],C02,20\r\n");
    // An empty answer makes the dialog report a cancel, so nothing appears at the default rows.csv
    // path.
    QTest::newRow("cancelled") << false << "" << QByteArray("<missing>");
    // The write fails because the folder does not exist; the file stays missing and exactly one
    // message is shown.
    QTest::newRow("into a missing folder")
        << false << "missing/rows.csv" << QByteArray("<missing>");
}

// The rows in the grid's order and grouping, through the grid's own menu.
void TestExport::exportFromTheRowMenu()
{
    QFETCH(bool, grouped);
    QFETCH(QString, answer);
    QFETCH(QByteArray, csv);

    // Sorted before grouping, so the grouped row also checks that the sort holds inside each
    // group.
    m_view->treeView()->sortByColumn(Chart, Qt::DescendingOrder);
    if (grouped)
        m_view->groupBy(Insurance);
    // An empty answer stays a null string, which the handler returns as a cancel.
    m_answer = answer.isEmpty() ? QString() : m_dir->filePath(answer);
    triggerRowMenu("exportCsv");

    QVERIFY(m_proposed.endsWith("/candidates.csv"));
    // The cancelled row checks the path it would have used, rows.csv.
    const QString path = m_dir->filePath(answer.isEmpty() ? "rows.csv" : answer);
    QCOMPARE(readAll(path), csv);
    // The message starts with the same sentence saveVia's errors use, naming the path.
    if (answer.startsWith("missing")) {
        QCOMPARE(m_shown.size(), 1);
        QVERIFY2(m_shown.first().startsWith("The file " + QDir::toNativeSeparators(path)),
                 qPrintable(m_shown.first()));
    } else {
        QVERIFY2(m_shown.isEmpty(), qPrintable(m_shown.join('\n')));
    }
    // Permissions are checked only where a file was expected.
    if (csv != "<missing>")
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 ownerOnly);
}

// Read back by a spreadsheet library: cells, numbers and the group rows.
void TestExport::excelWorkbookReadsBack()
{
    // Grouped but not sorted, so rows inside each group keep table order: C01 before C03.
    m_view->groupBy(Insurance);
    m_answer = m_dir->filePath("rows.xlsx");
    triggerRowMenu("exportExcel");
    QVERIFY2(m_shown.isEmpty(), qPrintable(m_shown.join('\n')));
    QVERIFY(m_proposed.endsWith("/candidates.xlsx"));
    // Same owner-only check as the CSV export.
    QCOMPARE(QFile::permissions(m_answer) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             ownerOnly);

    QProcess python;
    // Debian's own interpreter, which the openpyxl package installs into.
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, openpyxl\n"
                  "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                  "print(ws.title)\n"
                  "for row in ws.iter_rows(values_only=True):\n"
                  "    print('|'.join('' if v is None else repr(v) for v in row))\n"
                  "print('frozen above', ws.freeze_panes, 'filtered', ws.auto_filter.ref)\n",
                  m_answer});
    // Waits up to 60 seconds for the interpreter; a non-zero exit fails the test with its standard
    // error.
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
    // The sheet title and header come first, then each group row with empty cells after its text.
    // repr quotes text but not numbers, so '001' shows the code stayed text while 11 stayed a
    // number. The freeze at A2 and the filter over A1:D8 cover the header plus three group rows
    // and four data rows, eight rows in all.
    QCOMPARE(lines.mid(0, 9),
             (QStringList{"Candidates", "'InsuranceName'|'Measure'|'ChartNumber'|'CaseNumber'",
                          "'InsuranceName: Aetna (2)'|||", "'Aetna'|'001'|'C01'|11",
                          "'Aetna'|'117'|'C03'|30", "'InsuranceName: Blue, \"Shield\" (1)'|||",
                          "'Blue, \"Shield\"'|'001'|'C04'|40", "'InsuranceName: Medicare (1)'|||",
                          "'Medicare'|'236'|'C02'|20"}));
    // The title row stays in view and filters its columns.
    QCOMPARE(lines.value(9), QString("frozen above A2 filtered A1:D8"));
}

// Each row pairs a cell value with the exact CSV field it must become.
void TestExport::csvKeepsTextAsText_data()
{
    QTest::addColumn<QVariant>("cell");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain text") << QVariant("Aetna") << QByteArray("Aetna");
    QTest::newRow("a comma and quotes")
        << QVariant("Blue, \"Shield\"") << QByteArray("\"Blue, \"\"Shield\"\"\"");
    // A code with leading zeros is wrapped as ="001" so the spreadsheet keeps its zeros.
    QTest::newRow("a code with leading zeros") << QVariant("001") << QByteArray("\"=\"\"001\"\"\"");
    // Only a real integer is written bare; the text "001" above is not.
    QTest::newRow("an integer stays a number") << QVariant(qlonglong(42)) << QByteArray("42");
    // The formula is wrapped like a code. Its quotes are doubled once inside the ="..." string,
    // then every quote of the result is doubled again by CSV quoting, so each quote of the value
    // becomes four.
    QTest::newRow("a formula")
        << QVariant("=HYPERLINK(\"http://x\",\"y\")")
        << QByteArray("\"=\"\"=HYPERLINK(\"\"\"\"http://x\"\"\"\",\"\"\"\"y\"\"\"\")\"\"\"");
    // A leading +, -, @ or tab is wrapped just like a leading =.
    QTest::newRow("a leading plus") << QVariant("+1") << QByteArray("\"=\"\"+1\"\"\"");
    QTest::newRow("a leading minus") << QVariant("-2+3") << QByteArray("\"=\"\"-2+3\"\"\"");
    QTest::newRow("a leading at") << QVariant("@SUM(A1)") << QByteArray("\"=\"\"@SUM(A1)\"\"\"");
    QTest::newRow("a leading tab") << QVariant("\tx") << QByteArray("\"=\"\"\tx\"\"\"");
}

// A value from the practice's data reaches the spreadsheet as the text it is: never as a number
// that loses its zeros, and never as a formula the spreadsheet would run.
void TestExport::csvKeepsTextAsText()
{
    QFETCH(QVariant, cell);
    QFETCH(QByteArray, field);
    // A lone row with no header row; the output is the byte-order mark, the one field and CRLF.
    GridExport::Row row;
    row.cells << cell;
    QCOMPARE(GridExport::toCsv({row}), QByteArray("\xEF\xBB\xBF") + field + "\r\n");
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
