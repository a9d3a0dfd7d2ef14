#include "Application.h"

#include "AppError.h"
#include "MessageBox.h"
#include "UserMessage.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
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

int Application::messageBoxMinimumWidth(const QString& title)
{
    // Window managers draw titles in a bold font, a little larger than the application's, beside
    // an icon and three or four buttons; a box as wide as its short text would cut the title.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    constexpr int titleBarButtons = 160;
    return QFontMetrics(titleFont).horizontalAdvance(title) + titleBarButtons;
}

namespace {
int execMessageBox(QMessageBox::Icon icon, const QString& text,
                   QMessageBox::StandardButtons buttons, const QString& details = QString())
{
    QMessageBox box(icon, QApplication::applicationName(), text, buttons,
                    QApplication::activeWindow());
    box.setInformativeText(details);
    // A question that changes data is answered No unless the user chooses otherwise.
    if (buttons & QMessageBox::No)
        box.setDefaultButton(QMessageBox::No);
    // The box sizes itself to its layout: a spacer as wide as the title needs widens it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(Application::messageBoxMinimumWidth(box.windowTitle()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box.exec();
}
} // namespace

void Application::installMessageBoxes()
{
    MessageBox::setShowHandler([](const QString& text) {
        const UserMessage message = UserMessage::from(text);
        execMessageBox(message.details.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                       message.lead, QMessageBox::Ok, message.details);
    });
    MessageBox::setConfirmHandler([](const QString& text) {
        return execMessageBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    });
}
