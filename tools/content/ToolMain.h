#pragma once

#include <QCommandLineParser>
#include <functional>

// The frame the command-line tools share: parses the arguments, runs the work and reports an
// error as "<program>: <message>" on standard error. Exit status 0 on success, 1 when the work
// failed, 2 for bad arguments.
int runTool(int argc, char** argv, const QString& description,
            const std::function<void(QCommandLineParser&)>& declare,
            const std::function<int(const QCommandLineParser&)>& work);

// Raised by the work for a bad argument value (exit status 2).
struct UsageError
{
    QString message;
};
