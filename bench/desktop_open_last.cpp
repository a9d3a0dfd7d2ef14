// Open Last on a large results file in the real main window (offscreen): writes a results
// table of the given number of rows, opens it with Open Last and reports the time until the
// rows are shown, the longest stretch without a timer tick (the window not redrawn), and peak
// memory. Exits 1 when the grid does not show every row.
// usage: bench-open-last [--rows N] [--dir DIR]

#include "Application.h"
#include "BenchWindow.h"
#include "Connection.h"
#include "Outputfrm.h"
#include "Parvelin.h"
#include "PqrsDatasets.h"
#include "frmMainfrm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {
// A results table as a run leaves it, filled straight through the engine.
bool writeResults(const QString& kestrowan, qint64 rows)
{
    {
        PqrsDatasets datasets;
        datasets.connKestrowan->setConnectPath(kestrowan);
        datasets.mkPQRSTemp->execScript();
        datasets.connKestrowan->disconnect();
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(kestrowan + "PQRSTemp.adt").constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO PQRSTemp (PQRSTopic, Measure, ChartNumber, CaseNumber, "
                       "ClaimNumber, Diagnosis, ProcedureCode, InsuranceName) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    const char* topics[] = {"Diabetes: Hemoglobin A1c Poor Control", "Diabetes: Eye Exam",
                            "Controlling High Blood Pressure", "Preventive Care: Tobacco Use",
                            "Body Mass Index Screening"};
    const char* measures[] = {"001", "117", "236", "226", "128"};
    const char* carriers[] = {"Aetna",  "Medicare",         "Blue Cross Blue Shield", "Cigna",
                              "Humana", "Medicaid",         "United Healthcare",      "Tricare",
                              "Anthem", "Kaiser Permanente"};
    // Posted in another order than the table's, as a run posts them.
    for (qint64 n = 0; n < rows; ++n) {
        const qint64 i = (n * 7919) % rows;
        const QByteArray chart = QByteArray::number(100000 + i / 5);
        const int m = int(i % 5);
        sqlite3_bind_text(insert, 1, topics[m], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, measures[m], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, chart.constData(), int(chart.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, i / 5 + 1);
        sqlite3_bind_int64(insert, 5, i + 1);
        sqlite3_bind_text(insert, 6, "E11.9", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, "83036", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, carriers[i % 10], -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return false;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    qint64 rows = 1000000;
    QString dir;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rows")
            rows = args[i + 1].toLongLong();
        else if (args[i] == "--dir")
            dir = args[i + 1];
    }
    QTemporaryDir temporary;
    if (dir.isEmpty())
        dir = temporary.path();
    const QString kestrowan = QDir(dir).absolutePath() + "/Kestrowan/";
    QDir().mkpath(kestrowan);
    QFile::remove(kestrowan + "PQRSTemp.adt");
    if (!writeResults(kestrowan, rows)) {
        std::fprintf(stderr, "cannot write the results table in %s\n", qPrintable(kestrowan));
        return 1;
    }
    int errors = 0;
    createBenchWindows(errors);
    Form1->datasets().connKestrowan->setConnectPath(kestrowan);
    Form1->showMaximized();
    QCoreApplication::processEvents();

    TickGaps gaps(10);

    auto* openLast = Form1->findChild<QPushButton*>("Button2");
    openLast->setEnabled(true);
    QElapsedTimer clock;
    clock.start();
    gaps.start();
    openLast->click();
    // Shown: the grid has laid out and drawn its rows.
    Form1->resultsGrid()->repaint();
    const double seconds = clock.elapsed() / 1000.0;
    gaps.stop();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const QString status = Form1->statusText();
    const bool allShown = status.startsWith("Opened " + QLocale().toString(rows) + " results rows");
    std::printf("rows=%lld open_last_seconds=%.3f longest_gap_ms=%lld peak_mb=%.1f errors=%d "
                "status=\"%s\"\n",
                static_cast<long long>(rows), seconds,
                static_cast<long long>(gaps.longestMilliseconds()), usage.ru_maxrss / 1024.0,
                errors, qPrintable(status));
    delete Form1;
    return errors == 0 && allShown ? 0 : 1;
}
