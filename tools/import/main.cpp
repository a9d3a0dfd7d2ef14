/*
 * Command-line entry of the import tool. It loads a measure code list into a measure table file
 * through MeasureTableWriter or, with --claims-year, a CMS claims list into a claims measure table
 * through ClaimsMeasureTable. Both modes take the source first and the table file second, and
 * print the number of rows imported.
 */
#include "AppError.h"
#include "ClaimsMeasureTable.h"
#include "MeasureTableWriter.h"
#include "ToolMain.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// CMS's code list of a claims year into that year's claims measure table.
int importClaims(const QCommandLineParser& p, const QStringList& args)
{
    bool ok = false;
    // A missing or non-numeric year fails toInt. The year must be 2017 to 2100.
    const int year = p.value(QStringLiteral("claims-year")).toInt(&ok);
    if (!ok || year < 2017 || year > 2100)
        throw UsageError{QStringLiteral("--claims-year takes a year from 2017 on")};
    // The format is compared as text, not parsed, so only the literal sqlite passes; the option
    // defaults to sqlite.
    if (p.value(QStringLiteral("format")) != QLatin1String("sqlite"))
        throw UsageError{QStringLiteral("a claims measure table is written in the sqlite format "
                                        "only")};
    // Without --facts, the program's own measures file for the year is used if it exists. For
    // example, year 2026 looks for 2026-claims-measures.csv in defaultClaimsListsDir().
    QString facts = p.value(QStringLiteral("facts"));
    if (facts.isEmpty()) {
        const QString carried = QDir(defaultClaimsListsDir())
                                    .filePath(QStringLiteral("%1-claims-measures.csv").arg(year));
        if (QFileInfo(carried).isFile())
            facts = carried;
    }
    const int rows = ClaimsMeasureTable::import(args.at(0), facts, args.at(1), year,
                                                p.isSet(QStringLiteral("force")));
    QTextStream out(stdout);
    out << rows << " rows imported into " << args.at(1) << "\n";
    // facts is empty only when neither --facts nor the program's own file gave one, and the note
    // tells the user what the import then assumed.
    if (facts.isEmpty())
        out << "No measures file for " << year
            << ": titles are empty and every measure counts as open to traditional MIPS "
               "(--facts names one)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return runTool(
        argc, argv,
        QStringLiteral("Loads a measure code list (CSV with the header "
                       "Measure,PQRS Topic,Coding System,Code) into a measure table file, "
                       "e.g. Kestrowan/2016PQRSMeasures.adt. With --claims-year, loads CMS's "
                       "Claims Single Source file of that year (CSV or .xlsx) into a claims "
                       "measure table, e.g. Kestrowan/2026ClaimsMeasures.adt."),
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
            p.addOption({QStringLiteral("claims-year"),
                         QStringLiteral("The code list is CMS's Claims Single Source file of "
                                        "this year (2017 on)."),
                         QStringLiteral("YEAR")});
            p.addOption({QStringLiteral("facts"),
                         QStringLiteral("With --claims-year: the measures file of that year "
                                        "(Measure, Title, Inverse, Traditional MIPS); the "
                                        "program's own is used when it has one."),
                         QStringLiteral("FILE")});
        },
        [](const QCommandLineParser& p) {
            const QStringList args = p.positionalArguments();
            if (args.size() != 2)
                throw UsageError{QStringLiteral("a code list and a table file expected")};
            // Claims mode is chosen before --format is parsed, so importClaims does its own format
            // check.
            if (p.isSet(QStringLiteral("claims-year")))
                return importClaims(p, args);
            // --facts is only meaningful for a claims import.
            if (p.isSet(QStringLiteral("facts")))
                throw UsageError{QStringLiteral("--facts goes with --claims-year")};
            PracticeFormat format;
            // A bad --format raises AppError, which is rethrown as UsageError for exit status 2
            // with the help text.
            try {
                format = parsePracticeFormat(p.value(QStringLiteral("format")));
            } catch (const AppError& e) {
                throw UsageError{e.message()};
            }
            // The code list goes to the table file in the chosen format; force allows an existing
            // table to be replaced.
            const int rows = MeasureTableWriter::importCsv(
                args.at(0), args.at(1), p.isSet(QStringLiteral("force")), format);
            QTextStream(stdout) << rows << " rows imported into " << args.at(1) << "\n";
            return 0;
        });
}
