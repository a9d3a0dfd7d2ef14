#include "Application.h"

#include "AppError.h"
#include "MessageBox.h"

#include <QMessageBox>
#include <exception>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AppError& error) {
        reportError(error.message());
    } catch (const std::exception& error) {
        reportError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void Application::reportError(const QString& text)
{
    MessageBox::show(text);
}

void Application::installMessageBoxes()
{
    MessageBox::setShowHandler([](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    });
    MessageBox::setConfirmHandler([](const QString& text) {
        return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(),
                                     text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
}
