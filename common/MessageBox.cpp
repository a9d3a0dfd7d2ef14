/*
 * Sends every user message and yes/no question through two replaceable handlers kept in
 * function-local statics. If no handler is set, show writes to standard error and confirm answers
 * no.
 */
#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace {
MessageBox::ShowHandler& showHandler()
{
    // A function-local static is created on first use, so the handler exists whenever it is first
    // reached, whatever order other files' statics are set up in.
    static MessageBox::ShowHandler handler;
    return handler;
}

MessageBox::ConfirmHandler& confirmHandler()
{
    static MessageBox::ConfirmHandler handler;
    return handler;
}
} // namespace

void MessageBox::show(const QString& text)
{
    if (showHandler()) {
        showHandler()(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool MessageBox::confirm(const QString& text)
{
    if (confirmHandler())
        return confirmHandler()(text);
    std::fprintf(stderr, "%s (answered no)\n", text.toLocal8Bit().constData());
    return false;
}

MessageBox::ShowHandler MessageBox::setShowHandler(ShowHandler handler)
{
    // std::exchange stores the new handler and hands back the old one, so a caller can restore it
    // later.
    return std::exchange(showHandler(), std::move(handler));
}

MessageBox::ConfirmHandler MessageBox::setConfirmHandler(ConfirmHandler handler)
{
    return std::exchange(confirmHandler(), std::move(handler));
}
