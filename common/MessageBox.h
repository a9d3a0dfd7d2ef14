#pragma once

#include <QString>
#include <functional>

// The seam every message box of the program goes through. The desktop program installs
// handlers that show real message boxes; tests install handlers that record and answer.
// Without a handler, messages go to standard error and questions are answered "no".
class MessageBox
{
public:
    using ShowHandler = std::function<void(const QString& text)>;
    using ConfirmHandler = std::function<bool(const QString& text)>;

    // A plain message with an OK button.
    static void show(const QString& text);
    // A yes/no question; true for yes.
    static bool confirm(const QString& text);

    // Each returns the handler it replaces.
    static ShowHandler setShowHandler(ShowHandler handler);
    static ConfirmHandler setConfirmHandler(ConfirmHandler handler);
};
