// The results charts: counted from the rows the grid shows, following its filter, saved as PNG.

#include "GroupedGridView.h"
#include "MessageBox.h"
#include "Polling.h"
#include "ResultsChart.h"
#include "SaveFileDialog.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QFile>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {
enum Column { Insurance, Topic, Measure, Chart };

// "label=count" for every bar of a chart, the top bar first.
QStringList bars(QChart* chart)
{
    QStringList result;
    const auto series = chart->series();
    // Only the first series counts, and only if it is a horizontal bar series; otherwise a marker
    // string is returned, so the QCOMPARE fails with a readable value instead of dereferencing
    // null.
    auto* bar = series.isEmpty() ? nullptr : qobject_cast<QHorizontalBarSeries*>(series.first());
    if (!bar || bar->barSets().isEmpty())
        return {"<no bars>"};
    QBarSet* set = bar->barSets().first();
    const auto axes = chart->axes(Qt::Vertical);
    auto* names = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
    if (!names)
        return {"<no names>"};
    // The set's values and the axis's categories share indexes, and walking from count-1 down to 0
    // reverses their stored order; with three bars the output is built from indexes 2, 1, then 0.
    for (int i = set->count() - 1; i >= 0; --i)
        result << QStringLiteral("%1=%2").arg(names->at(i)).arg(set->at(i));
    return result;
}

// Formats countRowsBy's result as "label=count", the same form bars gives, so one expected list
// checks both the counting and the drawn chart.
QStringList counted(const QList<ChartCount>& counts)
{
    QStringList result;
    for (const ChartCount& count : counts)
        result << QStringLiteral("%1=%2").arg(count.label).arg(count.count);
    return result;
}
} // namespace

class TestCharts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void countsTheRowsShown_data();
    void countsTheRowsShown();
    void chartsFollowTheGrid();
    void savesTheChartShownAsPng_data();
    void savesTheChartShownAsPng();

private:
    QStandardItemModel* m_source = nullptr;
    std::unique_ptr<GroupedGridView> m_view;
};

void TestCharts::init()
{
    // init runs before each test function, so every test starts from these same five rows and a
    // fresh view; cleanup deletes the model explicitly rather than waiting for the parent.
    m_source = new QStandardItemModel(this);
    m_source->setHorizontalHeaderLabels({"InsuranceName", "PQRSTopic", "Measure", "ChartNumber"});
    // Three Aetna rows, one Medicare and one with an empty carrier, which the expected lists show
    // as "(none)"; Diabetes under 001 appears three times.
    const QList<QStringList> rows{{"Aetna", "Diabetes", "001", "C01"},
                                  {"Medicare", "Diabetes", "001", "C02"},
                                  {"Aetna", "Eye Exam", "117", "C03"},
                                  {"Aetna", "Diabetes", "001", "C04"},
                                  {"", "Blood Pressure", "236", "C05"}};
    for (const QStringList& values : rows) {
        QList<QStandardItem*> items;
        for (const QString& v : values)
            items << new QStandardItem(v);
        m_source->appendRow(items);
    }
    m_view = std::make_unique<GroupedGridView>();
    m_view->setModel(m_source);
}

void TestCharts::cleanup()
{
    // The view goes before the model it shows, so it never holds a pointer to a deleted model.
    m_view.reset();
    delete m_source;
    // Clearing the handlers keeps the next test from calling lambdas that captured locals of a
    // finished test.
    SaveFileDialog::setHandler({});
    MessageBox::setShowHandler({});
}

void TestCharts::countsTheRowsShown_data()
{
    QTest::addColumn<int>("groupedBy");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("perMeasure");
    QTest::addColumn<QStringList>("perCarrier");

    const QStringList allMeasures{"001 Diabetes=3", "117 Eye Exam=1", "236 Blood Pressure=1"};
    const QStringList allCarriers{"Aetna=3", "(none)=1", "Medicare=1"};
    QTest::newRow("every row") << -1 << "" << allMeasures << allCarriers;
    // Group rows and their footers are not candidates.
    QTest::newRow("grouped by carrier") << int(Insurance) << "" << allMeasures << allCarriers;
    // Filtering the Insurance column to Aetna leaves C01, C03 and C04: two Diabetes rows and one
    // Eye Exam.
    QTest::newRow("filtered to one carrier")
        << -1 << "Aetna" << QStringList{"001 Diabetes=2", "117 Eye Exam=1"}
        << QStringList{"Aetna=3"};
    // Grouped by Measure and filtered to Medicare, only C02 remains, so each chart has a single
    // bar.
    QTest::newRow("grouped and filtered")
        << int(Measure) << "Medicare" << QStringList{"001 Diabetes=1"} << QStringList{"Medicare=1"};
}

void TestCharts::countsTheRowsShown()
{
    QFETCH(int, groupedBy);
    QFETCH(QString, filter);
    QFETCH(QStringList, perMeasure);
    QFETCH(QStringList, perCarrier);

    if (groupedBy >= 0)
        m_view->groupBy(groupedBy);
    if (!filter.isEmpty())
        m_view->setColumnFilter(Insurance, filter);
    // Counting reads the tree view's model, the rows after grouping and filtering, not m_source.
    QAbstractItemModel* shown = m_view->treeView()->model();
    // Columns are found by header text; with a second name the label joins both columns, "001" and
    // "Diabetes" giving "001 Diabetes".
    QCOMPARE(counted(countRowsBy(*shown, "Measure", "PQRSTopic")), perMeasure);
    QCOMPARE(counted(countRowsBy(*shown, "InsuranceName")), perCarrier);
    QVERIFY(countRowsBy(*shown, "NoSuchColumn").isEmpty());
}

// The dialog's bars, and again once the grid is filtered and a row is added; a hidden dialog
// counts again when it is shown.
void TestCharts::chartsFollowTheGrid()
{
    // The dialog gets the shown model, not the source, so a filter set on the view changes what it
    // counts.
    ResultsChartDialog dialog(m_view->treeView()->model());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(bars(dialog.measureChart()),
             (QStringList{"001 Diabetes=3", "117 Eye Exam=1", "236 Blood Pressure=1"}));
    QCOMPARE(bars(dialog.carrierChart()), (QStringList{"Aetna=3", "(none)=1", "Medicare=1"}));
    QCOMPARE(dialog.measureChart()->title(), QString("Candidates per measure (5 rows)"));

    m_view->setColumnFilter(Insurance, "Aetna");
    // The charts may not update at once, so the check repeats until it holds or 5000 ms pass.
    QVERIFY(pollUntil([&] { return bars(dialog.carrierChart()) == QStringList{"Aetna=3"}; }, 5000));
    QList<QStandardItem*> added;
    for (const char* value : {"Aetna", "Eye Exam", "117", "C06"})
        added << new QStandardItem(value);
    // The new row is Aetna, so it passes the filter: Eye Exam rises to 2 and Aetna to 4.
    m_source->appendRow(added);
    QVERIFY(pollUntil(
        [&] {
            return bars(dialog.measureChart()) == QStringList{"001 Diabetes=2", "117 Eye Exam=2"};
        },
        5000));
    QCOMPARE(bars(dialog.carrierChart()), QStringList{"Aetna=4"});

    dialog.hide();
    m_view->clearColumnFilters();
    dialog.show();
    // Checked without polling: showing the dialog recounts at once, and the added C06 row keeps
    // Aetna at 4 after the filter is cleared.
    QCOMPARE(bars(dialog.carrierChart()), (QStringList{"Aetna=4", "(none)=1", "Medicare=1"}));
}

void TestCharts::savesTheChartShownAsPng_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("proposedName");
    QTest::newRow("per measure") << 0 << "measures.png"
                                 << "candidates-per-measure.png";
    QTest::newRow("per carrier") << 1 << "carriers.png"
                                 << "candidates-per-carrier.png";
    QTest::newRow("cancelled") << 0 << ""
                               << "candidates-per-measure.png";
}

void TestCharts::savesTheChartShownAsPng()
{
    QFETCH(int, tab);
    QFETCH(QString, answer);
    QFETCH(QString, proposedName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString proposed;
    // Stands in for the save dialog: records the suggested name and returns an empty path for the
    // cancelled row, which must leave no file behind.
    SaveFileDialog::setHandler([&](const QString&, const QString& suggested, const QString&) {
        proposed = suggested;
        return answer.isEmpty() ? QString() : dir.filePath(answer);
    });
    QStringList messages;
    // Any message box text is collected; the save must raise none.
    MessageBox::setShowHandler([&](const QString& text) { messages << text; });

    ResultsChartDialog dialog(m_view->treeView()->model());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Tab 0 is the per-measure chart and tab 1 the per-carrier one, matching the proposed names in
    // the data rows.
    dialog.tabs()->setCurrentIndex(tab);
    auto* save = dialog.findChild<QPushButton*>("savePng");
    QVERIFY(save);
    QTest::mouseClick(save, Qt::LeftButton);

    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    QCOMPARE(QFileInfo(proposed).fileName(), proposedName);
    if (answer.isEmpty()) {
        // A cancelled save must leave the temporary directory without files.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        return;
    }
    QImage picture(dir.filePath(answer), "PNG");
    QVERIFY(!picture.isNull());
    // Not blank: the bars are drawn.
    const QRgb corner = picture.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < picture.height() && !drawn; y += 3)
        for (int x = 0; x < picture.width() && !drawn; x += 3)
            drawn = picture.pixel(x, y) != corner;
    QVERIFY(drawn);
}

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
