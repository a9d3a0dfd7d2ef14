#include "AppError.h"
#include "MeasureTableWriter.h"
#include "ToolMain.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    return runTool(
        argc, argv,
        QStringLiteral("Loads a measure code list (CSV with the header "
                       "Measure,PQRS Topic,Coding System,Code) into a measure table file, "
                       "e.g. Kestrowan/2016PQRSMeasures.adt."),
        [](QCommandLineParser& p) {
            p.addPositionalArgument(QStringLiteral("CSV"), QStringLiteral("The code list."));
            p.addPositionalArgument(QStringLiteral("TABLEFILE.adt"),
                                    QStringLiteral("The measure table file to write."));
            p.addOption(
                {QStringLiteral("format"),
                 QStringLiteral(
                     "Layout of the table file: adt (the genuine layout of a real practice) or "
                     "sqlite (default)."),
                 QStringLiteral("adt|sqlite"), QStringLiteral("sqlite")});
            p.addOption({QStringLiteral("force"), QStringLiteral("Replace an existing table.")});
        },
        [](const QCommandLineParser& p) {
            const QStringList args = p.positionalArguments();
            if (args.size() != 2)
                throw UsageError{QStringLiteral("a code list and a table file expected")};
            PracticeFormat format;
            try {
                format = parsePracticeFormat(p.value(QStringLiteral("format")));
            } catch (const AppError& e) {
                throw UsageError{e.message()};
            }
            const int rows = MeasureTableWriter::importCsv(
                args.at(0), args.at(1), p.isSet(QStringLiteral("force")), format);
            QTextStream(stdout) << rows << " rows imported into " << args.at(1) << "\n";
            return 0;
        });
}
