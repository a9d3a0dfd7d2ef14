/*
 * Runs the body and shows an AppError's message or a standard exception's text in a message box.
 */
#include "ReportErrors.h"

#include "AppError.h"
#include "MessageBox.h"

#include <exception>

bool reportErrors(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const AppError& error) {
        MessageBox::show(error.message());
    } catch (const std::exception& error) {
        MessageBox::show(QString::fromLocal8Bit(error.what()));
    }
    return false;
}
