#pragma once

// Waiting in tests without fixed sleeps: the event loop turns while a condition is polled, and
// the wait ends as soon as it holds (or the time is up, which the caller reports).

#include <QApplication>
#include <QTest>
#include <QWidget>

// Turns the event loop until condition() holds; false when timeoutMs passed first.
template <class F> bool pollUntil(F condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// The modal dialog shown within timeoutMs, once it is visible; null when none came. Meant to
// be called from a handler that runs while the dialog's own event loop turns (a queued call
// made before the dialog was opened), so the test goes on when no dialog appears instead of
// hanging in it.
inline QWidget* waitForModal(int timeoutMs)
{
    QWidget* modal = nullptr;
    pollUntil(
        [&] {
            modal = QApplication::activeModalWidget();
            return modal && modal->isVisible();
        },
        timeoutMs);
    return modal && modal->isVisible() ? modal : nullptr;
}
