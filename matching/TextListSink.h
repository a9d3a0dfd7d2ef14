#pragma once

#include <QString>
#include <string_view>

// Where the matching writes its text list: the text window in the desktop program, a file or
// standard output in the command-line run.
class TextListSink
{
public:
    virtual ~TextListSink() = default;
    virtual void clear() = 0;
    // Adds one line; raises an AppError when the list cannot hold it.
    virtual void addLine(const QString& line) = 0;
    // The same for a line in UTF-8; a list that keeps bytes takes it without a QString.
    virtual void addUtf8Line(std::string_view line)
    {
        addLine(QString::fromUtf8(line.data(), qsizetype(line.size())));
    }
};
