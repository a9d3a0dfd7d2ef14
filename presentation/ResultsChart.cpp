/*
 * Counts the data rows of a model, which may be grouped, by the value in a column found by its
 * header title, and draws the counts as horizontal bar charts, one tab per column. countRowsBy
 * walks the model's tree and sorts the counts, largest first. showCounts builds a new chart that
 * replaces the view's old one. The dialog marks its charts stale on every model change and
 * recounts after a short delay while it is visible, or when it is shown again. savePng writes the
 * current tab's picture through PrivateFile.
 */
#include "ResultsChart.h"

#include "AppError.h"
#include "GroupingProxyModel.h"
#include "PrivateFile.h"
#include "ReportErrors.h"
#include "SaveFileDialog.h"

#include <QAbstractItemModel>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QHash>
#include <QHorizontalBarSeries>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <functional>

namespace {

// Matches the header's display text exactly. An empty title, or one no column has, gives -1.
int columnTitled(const QAbstractItemModel& model, const QString& title)
{
    if (title.isEmpty())
        return -1;
    for (int column = 0; column < model.columnCount(); ++column) {
        if (model.headerData(column, Qt::Horizontal).toString() == title)
            return column;
    }
    return -1;
}

// Taller with every bar, so that long lists of measures stay readable in the scroll area.
constexpr int kBarHeight = 24;
// Height given beyond the bars, for the title and the axes.
constexpr int kChartFrame = 140;
// Delay between a model change and the recount it causes.
constexpr int kRefreshMilliseconds = 250;

void showCounts(QChartView* view, const QString& title, const QList<ChartCount>& counts)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    auto* set = new QBarSet(QObject::tr("Candidates"));
    QStringList categories;
    int most = 0;
    // A horizontal bar chart draws its first bar at the bottom: the largest goes last.
    for (auto it = counts.crbegin(); it != counts.crend(); ++it) {
        *set << it->count;
        categories << it->label;
        most = std::max(most, it->count);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis;
    names->append(categories);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    auto* values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%d"));
    // Counts are whole: small ranges get a tick per count, larger ones round steps.
    const int top = std::max(1, most + std::max(1, most / 10));
    values->setRange(0, top);
    if (top <= 10)
        values->setTickCount(top + 1);
    else
        values->applyNiceNumbers();
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);

    // setChart releases the old chart without deleting it, so it is deleted here once the new one
    // is shown.
    QChart* previous = view->chart();
    view->setChart(chart);
    delete previous;
    // For example, 20 bars ask for 20 * 24 + 140 = 620 pixels; up to 6 bars keep 300.
    view->setMinimumHeight(std::max(300, int(counts.size()) * kBarHeight + kChartFrame));
}

QWidget* scrolled(QChartView* view)
{
    auto* area = new QScrollArea;
    // The view grows with the area but keeps its minimum height, so a taller chart scrolls.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(view);
    return area;
}

} // namespace

QList<ChartCount> countRowsBy(const QAbstractItemModel& model, const QString& column,
                              const QString& detailColumn)
{
    const int counted = columnTitled(model, column);
    // Without the counted column there is nothing to count; a missing detail column only leaves
    // the labels bare.
    if (counted < 0)
        return {};
    const int detail = columnTitled(model, detailColumn);
    QHash<QString, int> at; // label's place in counts, by value
    QList<ChartCount> counts;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex first = model.index(row, 0, parent);
            const QVariant kind = first.data(GroupingProxyModel::RowKindRole);
            // A row with children is a group: its members are counted, not the row itself.
            if (model.hasChildren(first)) {
                walk(first);
                continue;
            }
            // Rows of another kind are skipped; a model without the kind role has all its rows
            // counted.
            if (kind.isValid() && kind.toInt() != GroupingProxyModel::DataRow)
                continue;
            // Values are trimmed, so values that differ only in outer spaces are counted together.
            const QString value = model.index(row, counted, parent).data().toString().trimmed();
            auto found = at.constFind(value);
            if (found == at.constEnd()) {
                // The label is fixed by the first row with the value; later rows' detail text is
                // not read.
                QString label = value.isEmpty() ? QObject::tr("(none)") : value;
                if (detail >= 0) {
                    const QString more = model.index(row, detail, parent).data().toString();
                    if (!more.trimmed().isEmpty())
                        label += QLatin1Char(' ') + more.trimmed();
                }
                found = at.insert(value, int(counts.size()));
                counts.append({label, 0});
            }
            ++counts[*found].count;
        }
    };
    walk(QModelIndex());
    // Ties in count are ordered by label.
    std::sort(counts.begin(), counts.end(), [](const ChartCount& a, const ChartCount& b) {
        return a.count != b.count ? a.count > b.count : a.label < b.label;
    });
    return counts;
}

ResultsChartDialog::ResultsChartDialog(QAbstractItemModel* model, QWidget* parent)
    : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("resultsCharts"));
    setWindowTitle(tr("Charts"));
    m_measureView = new QChartView;
    m_measureView->setObjectName(QStringLiteral("measureChart"));
    m_measureView->setRenderHint(QPainter::Antialiasing);
    m_carrierView = new QChartView;
    m_carrierView->setObjectName(QStringLiteral("carrierChart"));
    m_carrierView->setRenderHint(QPainter::Antialiasing);
    m_tabs = new QTabWidget;
    m_tabs->addTab(scrolled(m_measureView), tr("Per &measure"));
    m_tabs->addTab(scrolled(m_carrierView), tr("Per &carrier"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* save = buttons->addButton(tr("&Save as PNG..."), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("savePng"));
    connect(save, &QPushButton::clicked, this, [this] { reportErrors([this] { savePng(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    resize(900, 600);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshMilliseconds);
    connect(m_refreshTimer, &QTimer::timeout, this, &ResultsChartDialog::refresh);
    // Every kind of change only marks the charts stale; the timer does the counting.
    if (m_model) {
        const auto changed = [this] { scheduleRefresh(); };
        connect(m_model, &QAbstractItemModel::modelReset, this, changed);
        connect(m_model, &QAbstractItemModel::layoutChanged, this, changed);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(m_model, &QAbstractItemModel::dataChanged, this, changed);
    }
    // Counted once at once, so both charts exist before the dialog is first shown.
    refresh();
}

QChart* ResultsChartDialog::measureChart() const
{
    return m_measureView->chart();
}

QChart* ResultsChartDialog::carrierChart() const
{
    return m_carrierView->chart();
}

// A run posts rows one by one: they are counted together a little later, and only while the
// charts are seen, so that an open chart window does not slow a long run down.
void ResultsChartDialog::scheduleRefresh()
{
    // Marked stale even while hidden, so that showEvent recounts when the dialog is shown again.
    m_stale = true;
    // A running timer is not restarted: steady changes cause one recount every 250 ms instead of
    // putting it off.
    if (isVisible() && !m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void ResultsChartDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_stale)
        refresh();
}

void ResultsChartDialog::refresh()
{
    m_stale = false;
    // refresh is also called from showEvent and the constructor; stopping the timer drops a
    // recount already scheduled.
    m_refreshTimer->stop();
    QList<ChartCount> perMeasure;
    QList<ChartCount> perCarrier;
    if (m_model) {
        perMeasure = countRowsBy(*m_model, QStringLiteral("Measure"), QStringLiteral("PQRSTopic"));
        perCarrier = countRowsBy(*m_model, QStringLiteral("InsuranceName"));
    }
    qsizetype rows = 0;
    // Both titles show the sum of the per-measure counts; without a Measure column it is 0.
    for (const ChartCount& count : std::as_const(perMeasure))
        rows += count.count;
    const QString shown = rows == 1 ? tr("1 row") : tr("%1 rows").arg(QLocale().toString(rows));
    showCounts(m_measureView, tr("Candidates per measure (%1)").arg(shown), perMeasure);
    showCounts(m_carrierView, tr("Candidates per carrier (%1)").arg(shown), perCarrier);
}

bool ResultsChartDialog::savePng()
{
    // Tab 0 holds the measure chart.
    const bool measures = m_tabs->currentIndex() == 0;
    const QString proposed =
        SaveFileDialog::proposedPath(measures ? QStringLiteral("candidates-per-measure.png")
                                              : QStringLiteral("candidates-per-carrier.png"));
    const QString path =
        SaveFileDialog::ask(this, tr("Save Chart"), proposed, tr("PNG pictures (*.png)"));
    // An empty path is taken as nothing chosen: nothing is written.
    if (path.isEmpty())
        return false;
    // The view is captured as it is drawn now, at its current size.
    const QPixmap picture = (measures ? m_measureView : m_carrierView)->grab();
    PrivateFile::saveVia(path, [&](const QString& temp) {
        // A failed save raises AppError, which saveVia rewords with the file's name before
        // removing the temporary.
        if (!picture.save(temp, "PNG"))
            throw AppError(tr("the picture could not be written"));
    });
    return true;
}
