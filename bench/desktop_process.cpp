// Runs Process in the real main window (offscreen) on a given practice and reports its wall
// time, the processor time it took (user and system, every thread; steadier than the wall
// time on a busy machine), peak memory and the longest stretch without a timer tick (how
// responsive the window stayed).
// usage: bench-desktop --practice DIR --root DIR [--year 2015|2016]

#include "Application.h"
#include "BenchWindow.h"
#include "Connection.h"
#include "Outputfrm.h"
#include "PQRSProcess.h"
#include "Parvelin.h"
#include "PqrsDatasets.h"
#include "frmMainfrm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    QString practice, root;
    int year = 2016;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--practice")
            practice = args[i + 1];
        else if (args[i] == "--root")
            root = args[i + 1];
        else if (args[i] == "--year")
            year = args[i + 1].toInt();
    }
    if (practice.isEmpty() || root.isEmpty()) {
        std::fprintf(stderr, "usage: bench-desktop --practice DIR --root DIR [--year YEAR]\n");
        return 2;
    }
    int errors = 0;
    createBenchWindows(errors);
    Form1->datasets().connMedisoft->setConnectPath(
        pqrsDictionaryPath(NormalizeDataPath(QDir(practice).absolutePath())));
    Form1->datasets().connKestrowan->setConnectPath(
        pqrsCompanionPath(NormalizeDataPath(QDir(root).absolutePath())));
    Form1->setDateRangeIndex(year == 2015 ? 0 : 1);
    Form1->showMaximized();
    QCoreApplication::processEvents();

    TickGaps gaps(20);

    auto* process = Form1->findChild<QPushButton*>("Button1");
    process->setEnabled(true);
    const auto cpuSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    gaps.start();
    process->click();
    gaps.stop();
    const double seconds = clock.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("desktop_seconds=%.3f desktop_cpu_seconds=%.3f desktop_peak_mb=%.1f "
                "list_lines=%lld longest_gap_ms=%lld errors=%d\n",
                seconds, cpu, usage.ru_maxrss / 1024.0,
                static_cast<long long>(frmOutput->lineCount()), gaps.longestMilliseconds(), errors);
    delete Form1;
    return errors == 0 ? 0 : 1;
}
