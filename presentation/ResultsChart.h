#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QAbstractItemModel;
class QChart;
class QChartView;
class QTabWidget;
class QTimer;

// How many data rows a model shows for one value of a column.
struct ChartCount
{
    QString label;
    int count = 0;
    bool operator==(const ChartCount& other) const
    {
        return label == other.label && count == other.count;
    }
};

// Counts the data rows of a model by the value of the column titled `column`, most first (ties
// by label). Group and footer rows of a grouped view are not data rows; a flat model's rows all
// are. With `detailColumn`, a label also carries that column's value of the value's first row
// ("001 Diabetes"). Empty when the model has no column of that title.
QList<ChartCount> countRowsBy(const QAbstractItemModel& model, const QString& column,
                              const QString& detailColumn = {});

// Candidates per measure and per carrier for the rows a model shows, as bar charts on two
// tabs. The charts follow the model: a filter, a new run or an edit is counted again a quarter
// of a second later, or when the window is shown again. The chart shown can be saved as PNG.
class ResultsChartDialog : public QDialog
{
    Q_OBJECT

public:
    // The dialog does not own the model.
    explicit ResultsChartDialog(QAbstractItemModel* model, QWidget* parent = nullptr);

    QChart* measureChart() const;
    QChart* carrierChart() const;
    QTabWidget* tabs() const { return m_tabs; }

    // Counts the model's rows again and redraws both charts.
    void refresh();
    // Asks for a file through the save dialog and writes the chart shown there as PNG. False
    // when the user cancels. Raises AppError when the file cannot be written.
    bool savePng();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();

    QPointer<QAbstractItemModel> m_model;
    QTabWidget* m_tabs = nullptr;
    QChartView* m_measureView = nullptr;
    QChartView* m_carrierView = nullptr;
    QTimer* m_refreshTimer = nullptr;
    bool m_stale = false; // the model changed since the charts were drawn
};
