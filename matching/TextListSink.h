#pragma once

#include <QString>

// Where the matching writes its text list: the text window in the desktop program, a file or
// standard output in the command-line run.
class TextListSink
{
public:
    virtual ~TextListSink() = default;
    virtual void clear() = 0;
    // Adds one line; raises an AppError when the list cannot hold it.
    virtual void addLine(const QString& line) = 0;
};
