#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>

// Turns the event loop until condition() holds; false when timeoutMs passed first.
template <class F> bool pollUntil(F condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The modal window once one is active, or nullptr when none came up within timeoutMs. Called
// from a queued call that runs inside the modal's own event loop, it lets a test answer a
// dialog without guessing when it will be shown.
inline QWidget* waitForModal(int timeoutMs)
{
    pollUntil([] { return QApplication::activeModalWidget() != nullptr; }, timeoutMs);
    return QApplication::activeModalWidget();
}
