#pragma once

#include <QApplication>

// The application object. An error that escapes an event handler ends up here, in the
// application's default error report: a message box with the error's text, after which the
// program carries on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows real message boxes for the program's message seam.
    static void installMessageBoxes();
    static void reportError(const QString& text);
    // How wide a message box must be for a window manager to show its whole title.
    static int messageBoxMinimumWidth(const QString& title);
};
