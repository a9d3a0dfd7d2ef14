/*
 * Runs a command-line tool inside a QCoreApplication. declare adds the tool's options, then the
 * arguments are parsed, help and version are handled, and work runs on the parsed options. Thrown
 * errors become the exit statuses the header names.
 */
#include "ToolMain.h"

#include "AppError.h"
#include "ProductVersion.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int runTool(int argc, char** argv, const QString& description,
            const std::function<void(QCommandLineParser&)>& declare,
            const std::function<int(const QCommandLineParser&)>& work)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(PQRS_VERSION));
    const QString name = QCoreApplication::applicationName();
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
    declare(parser);
    // A parse failure, such as an unknown option, prints the help text and returns 2 before work
    // runs.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << name << ": " << parser.errorText() << "\n" << parser.helpText();
        return 2;
    }
    // showHelp and showVersion end the process themselves.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // Only UsageError and AppError are caught here.
    try {
        return work(parser);
    } catch (const UsageError& e) {
        err << name << ": " << e.message << "\n" << parser.helpText();
        return 2;
    } catch (const AppError& e) {
        err << name << ": " << e.message() << "\n";
        return 1;
    }
}
