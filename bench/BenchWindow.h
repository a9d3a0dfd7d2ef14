#pragma once

// What the desktop benchmarks share: the real main window (offscreen) with its two companion
// windows and the start-up gate stopped, and a timer that finds the longest stretch the window
// went without turning its event loop.

#include "MessageBox.h"
#include "Outputfrm.h"
#include "frmLoginfrm.h"
#include "frmMainfrm.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

// Creates the windows; every message box shown is counted in errors and printed.
inline void createBenchWindows(int& errors)
{
    MessageBox::setShowHandler([&errors](const QString& text) {
        ++errors;
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    });
    Form1 = new TForm1;
    frmLogin = new TfrmLogin(Form1);
    frmOutput = new TfrmOutput(Form1);
    Form1->Timer1->stop();
}

// The longest stretch between ticks of a timer of the given interval, from start() to stop().
class TickGaps
{
public:
    explicit TickGaps(int intervalMilliseconds)
    {
        m_ticker.setInterval(intervalMilliseconds);
        QObject::connect(&m_ticker, &QTimer::timeout,
                         [this] { m_longest = qMax(m_longest, m_sinceTick.restart()); });
    }
    void start()
    {
        m_sinceTick.start();
        m_ticker.start();
    }
    // The stretch since the last tick counts too.
    void stop()
    {
        m_longest = qMax(m_longest, m_sinceTick.elapsed());
        m_ticker.stop();
    }
    qint64 longestMilliseconds() const { return m_longest; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
