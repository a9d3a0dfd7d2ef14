/*
 * Command-line entry of the demo tool. It takes one output folder, an optional measure CSV, a
 * format and --force, hands them to DemoPractice::write, and then prints how many transactions and
 * measure rows were written.
 */
#include "AppError.h"
#include "DemoPractice.h"
#include "ToolMain.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    return runTool(
        argc, argv,
        QStringLiteral("Writes a demo practice (OUTDIR/practice), its companion folder with the "
                       "measure table (OUTDIR/root/Kestrowan) and a registry file pointing at "
                       "both (OUTDIR/config/kestrowan/registry.reg; run the program with "
                       "XDG_CONFIG_HOME=OUTDIR/config)."),
        [](QCommandLineParser& p) {
            p.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Output folder."));
            p.addOption({QStringLiteral("measures"),
                         QStringLiteral("Load the measure table from this code list (CSV) "
                                        "instead of the built-in measures."),
                         QStringLiteral("FILE.csv")});
            p.addOption({QStringLiteral("format"),
                         QStringLiteral(
                             "Layout of the files: adt (the genuine layout of a real practice) or "
                             "sqlite (default)."),
                         QStringLiteral("adt|sqlite"), QStringLiteral("sqlite")});
            p.addOption({QStringLiteral("force"), QStringLiteral("Replace an existing demo.")});
        },
        [](const QCommandLineParser& p) {
            // Zero or several positional arguments are a usage error, exit status 2.
            if (p.positionalArguments().size() != 1)
                throw UsageError{QStringLiteral("one output folder expected")};
            const QString out = p.positionalArguments().constFirst();
            PracticeFormat format;
            try {
                // A bad --format value raises AppError. Rethrowing it as UsageError makes runTool
                // print the help text and return 2 instead of 1.
                format = parsePracticeFormat(p.value(QStringLiteral("format")));
            } catch (const AppError& e) {
                throw UsageError{e.message()};
            }
            const DemoPractice::Summary s = DemoPractice::write(
                out, p.value(QStringLiteral("measures")), p.isSet(QStringLiteral("force")), format);
            QTextStream(stdout) << "Demo practice written to " << out << ": " << s.transactions
                                << " transactions, " << s.measureRows << " measure rows\n";
            return 0;
        });
}
