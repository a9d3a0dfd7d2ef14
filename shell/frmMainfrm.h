#pragma once

#include <QMainWindow>

class Connection;
class PqrsDatasets;
class QLabel;
class QProgressBar;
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

public slots:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Timer1Timer();
    void PQRSProcess();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void requestTerminate();
    void placeGrid();
    void showStatus(const QString& text);
    void fitGridColumns();
    // The Measures Year shows the measures of the chosen year.
    void showMeasuresYear();

    Ui::TForm1* ui;
    PqrsDatasets* m_datasets;
    QWidget* m_grid = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_terminateRequested = false;
    QString m_listYear; // the year of the list the last run wrote
};

extern TForm1* Form1;
