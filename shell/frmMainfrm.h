#pragma once

#include <QMainWindow>

class Connection;
class PqrsDatasets;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class ResultsChartDialog;
class ResultsTableModel;
class QTimer;
class QWidget;

namespace Ui {
class TForm1;
}

// The main window: the selectors, the four commands, the results grid, and every connection
// and dataset of the program.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    PqrsDatasets& datasets() const { return *m_datasets; }
    QTimer* Timer1 = nullptr;

    int measuresStandardIndex() const;
    int measuresYearIndex() const;
    // 0 for 2015, 1 for 2016, then the claims years from 2017 on.
    int dateRangeIndex() const;
    void setDateRangeIndex(int index);
    int chosenYear() const;

    // Set once the gate has told the application to end.
    bool terminateRequested() const { return m_terminateRequested; }
    QWidget* resultsGrid() const { return m_grid; }
    // The status line at the window's foot: what the last command did, and a run's progress.
    QString statusText() const;
    QProgressBar* progressBar() const { return m_progress; }
    // "N of M rows" while a search or filter hides rows, else "M rows".
    QString rowCountText() const;
    // The practice and the year of the results shown.
    QString contextText() const;
    // "27,726 of 180,732 rows", beside the progress bar.
    static QString progressText(qint64 done, qint64 total);
    void showProgress(qint64 done, qint64 total);

public slots:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Timer1Timer();
    void PQRSProcess();
    // Shows the charts of the rows the grid shows, following its filter (one window, kept).
    void showCharts();

protected:
    void showEvent(QShowEvent* event) override;
    // Closed during Process, the window goes at once and the run ends at its next turn of the
    // event loop; the program then ends as it does when the window is closed outside a run.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The grid's model of the results table.
    ResultsTableModel* resultsModel() const;
    void requestTerminate();
    void placeGrid();
    void showStatus(const QString& text);
    void offerReopen(const QString& fileName);
    void setListSaveable(bool saveable, const QString& why = QString());
    void fitGridColumns();
    void buildMenus();
    void fillColumnMenus();
    void buildSearch();
    void followGrouping();
    void setColumnShown(int column, bool shown);
    void applySearch();
    void showRowCount();
    void restoreSettings();
    void saveSettings();
    void rememberResultsYear(const QString& fileName, const QString& year);
    QString resultsYear(const QString& fileName) const;
    void showContext(bool resultsOpen, const QString& year = QString());
    // The Measures Year shows the measures of the chosen year.
    void showMeasuresYear();

    Ui::TForm1* ui;
    PqrsDatasets* m_datasets;
    QWidget* m_grid = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_progress = nullptr;
    ResultsChartDialog* m_charts = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_rowCount = nullptr;
    QLabel* m_context = nullptr;
    QLineEdit* m_search = nullptr;
    QTimer* m_searchDelay = nullptr;
    QMenu* m_groupMenu = nullptr;
    QMenu* m_columnsMenu = nullptr;
    bool m_fitColumns = true; // no widths remembered: columns fit their content
    bool m_terminateRequested = false;
    bool m_running = false;       // a Process run is under way
    bool m_stopRequested = false; // the window was closed during that run
    QString m_listYear;           // the year of the list the last run wrote
};

extern TForm1* Form1;
