/*
 * Command-line entry of the benchmark generator. It checks every option, prepares the output
 * folder and stages the measure table, then drives a PracticeGenerator into a writer of the chosen
 * format. Code tables are written first, then the base span, then any extra years, with patients
 * last. The writer and the measure table are committed only after every row is written, and the
 * registry is written after both.
 */
#include "AppError.h"
#include "BuiltinMeasures.h"
#include "MeasureCsvReader.h"
#include "PracticeFormat.h"
#include "PracticeGenerator.h"
#include "PracticeLayout.h"
#include "ToolMain.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    return runTool(
        argc, argv,
        QStringLiteral(
            "Writes a large practice for benchmarks, laid out as pqrs-demo lays out "
            "its demo: N transactions over 2015 and 2016 for about N/20 patients (MWPAT), "
            "the same for the same seed and measures on every machine."),
        [](QCommandLineParser& p) {
            p.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Output folder."));
            p.addOption({QStringLiteral("rows"), QStringLiteral("Number of transactions."),
                         QStringLiteral("N")});
            p.addOption({QStringLiteral("seed"), QStringLiteral("Seed (default 1)."),
                         QStringLiteral("S"), QStringLiteral("1")});
            p.addOption({QStringLiteral("measures"),
                         QStringLiteral("Measure code list (CSV) for the measure table and the "
                                        "codes drawn; default: the built-in measures."),
                         QStringLiteral("FILE")});
            p.addOption({QStringLiteral("format"),
                         QStringLiteral(
                             "Layout of the files: adt (the genuine layout of a real practice) or "
                             "sqlite (default)."),
                         QStringLiteral("adt|sqlite"), QStringLiteral("sqlite")});
            p.addOption({QStringLiteral("earlier-years"),
                         QStringLiteral("Also K years before 2015 (2014, 2013, ...), each with "
                                        "as many transactions a day, written after the others: "
                                        "the rows of 2015 and 2016 stay as they are."),
                         QStringLiteral("K"), QStringLiteral("0")});
            p.addOption({QStringLiteral("later-years"),
                         QStringLiteral("Also K years after 2016 (2017, 2018, ...), each with as "
                                        "many transactions a day, written after the others: "
                                        "the rows of 2015 and 2016 stay as they are."),
                         QStringLiteral("K"), QStringLiteral("0")});
            p.addOption({QStringLiteral("force"), QStringLiteral("Replace an existing practice.")});
        },
        [](const QCommandLineParser& p) {
            if (p.positionalArguments().size() != 1)
                throw UsageError{QStringLiteral("one output folder expected")};
            bool ok = false;
            // --rows has no default, so leaving it out gives an empty value that fails toLongLong
            // and is reported as a usage error.
            const qint64 rows = p.value(QStringLiteral("rows")).toLongLong(&ok);
            if (!ok || rows < 0)
                throw UsageError{QStringLiteral("--rows N expected, N a whole number >= 0")};
            // Any value from 0 to 2^64 - 1 is accepted; the option defaults to 1.
            const quint64 seed = p.value(QStringLiteral("seed")).toULongLong(&ok);
            if (!ok)
                throw UsageError{QStringLiteral("--seed S expected, S a whole number >= 0")};
            const int earlierYears = p.value(QStringLiteral("earlier-years")).toInt(&ok);
            // Extra years are limited to 100 in each direction.
            if (!ok || earlierYears < 0 || earlierYears > 100)
                throw UsageError{
                    QStringLiteral("--earlier-years K expected, K a whole number 0 to 100")};
            const int laterYears = p.value(QStringLiteral("later-years")).toInt(&ok);
            if (!ok || laterYears < 0 || laterYears > 100)
                throw UsageError{
                    QStringLiteral("--later-years K expected, K a whole number 0 to 100")};
            const bool force = p.isSet(QStringLiteral("force"));
            const QString csv = p.value(QStringLiteral("measures"));
            PracticeFormat format;
            try {
                format = parsePracticeFormat(p.value(QStringLiteral("format")));
            } catch (const AppError& e) {
                throw UsageError{e.message()};
            }

            const PracticeLayout layout(p.positionalArguments().constFirst());
            layout.prepare(force);
            const auto measures = layout.stageMeasureTable(csv, force, format);
            QVector<MeasureCode> codes;
            // The generator needs the codes themselves, so the CSV is read again here, apart from
            // stageMeasureTable. With no CSV the built-in codes are used.
            if (csv.isEmpty()) {
                codes = builtinMeasureCodes();
            } else {
                MeasureCsvReader reader(csv);
                MeasureCode row;
                while (reader.next(row))
                    codes.append(row);
            }
            PracticeGenerator generator(codes, seed);
            const std::unique_ptr<PracticeSink> writer =
                makePracticeWriter(format, layout.dictionaryPath(), force);
            generator.writeCodeTables(*writer);
            // The base span goes first, so its rows stay the same whatever the extra-year options
            // are. Later calls only continue the generator's random stream and its claim and case
            // numbers.
            generator.writeTransactions(*writer, rows);
            for (int k = 1; k <= earlierYears; ++k) {
                const QDate first(PracticeGenerator::firstYear - k, 1, 1);
                // Days in that year, 366 for a leap year. Rows scale by days / dayCount: rows =
                // 731000 gives 365000 rows for 2014 and 366000 for 2012.
                const int days = int(first.daysTo(first.addYears(1)));
                generator.writeTransactions(*writer, rows * days / PracticeGenerator::dayCount,
                                            first, days);
            }
            for (int k = 1; k <= laterYears; ++k) {
                // k = 1 is 2017, the first year after the base span.
                const QDate first(PracticeGenerator::firstYear + 1 + k, 1, 1);
                const int days = int(first.daysTo(first.addYears(1)));
                generator.writeTransactions(*writer, rows * days / PracticeGenerator::dayCount,
                                            first, days);
            }
            // Called after every span, so MWPAT covers the largest patient count any call used.
            generator.writePatients(*writer);
            // The practice tables are committed before the measure table and the registry.
            writer->commit();
            measures->commit();
            layout.writeRegistry(force);
            QTextStream(stdout) << writer->transactionCount() << " transactions written to "
                                << layout.dictionaryPath() << "\n";
            return 0;
        });
}
