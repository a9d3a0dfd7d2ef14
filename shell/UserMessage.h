#pragma once

#include <QString>

// An error as a user reads it: a first sentence in words a practice manager knows, and below it
// the technical text (the part of the program and the engine's message) for whoever helps them.
// Texts that name no part of the program are shown as they are, without details.
struct UserMessage
{
    QString lead;
    QString details;

    static UserMessage from(const QString& text);
};
