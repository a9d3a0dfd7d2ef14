// Times the claims measures of one year: reading the program's code list, writing and reading
// its measure table, and the rules over a deterministic set of visits.
//   bench-claims-rules [YEAR] [VISITS]     (2025 and 300000 by default)

#include "ClaimsCodeListBuilder.h"
#include "ClaimsMeasureTable.h"
#include "ClaimsRules.h"
#include "ClaimsSourceReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdint>

namespace {

// The generator of tools/writer/SplitMix64.h, kept apart so that the bench needs no tools.
uint64_t next(uint64_t& state)
{
    // Each call adds a fixed step to state before mixing it, so the same seed always gives the
    // same sequence of draws and two runs of the bench time identical visits.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A missing argument takes the default; text that is not a number converts to 0 through
    // QString::toInt, giving year 0 or no visits.
    const int year = args.value(1, QStringLiteral("2025")).toInt();
    const int visitCount = args.value(2, QStringLiteral("300000")).toInt();
    QTextStream out(stdout);
    const QDir lists(defaultClaimsListsDir());

    QElapsedTimer t;
    // This first timing covers three steps together: reading the source list, reading the measure
    // facts and building the code list.
    t.start();
    const QString listPath =
        lists.filePath(QStringLiteral("%1-claims-single-source.csv").arg(year));
    const auto rows = ClaimsSourceReader::read(listPath);
    const auto facts = ClaimsCodeListBuilder::readFacts(
        lists.filePath(QStringLiteral("%1-claims-measures.csv").arg(year)));
    const ClaimsCodeList list = ClaimsCodeListBuilder::build(year, rows, facts, listPath);
    out << "read the " << year << " list (" << rows.size() << " rows): " << t.elapsed() << " ms\n";

    QTemporaryDir dir;
    t.restart();
    // The table goes into a temporary directory that is removed when dir leaves scope, so every
    // run writes it afresh rather than finding one already there.
    const ClaimsTableStatus status = ensureClaimsMeasureTable(dir.path(), year, lists.path());
    out << "wrote its table: " << t.elapsed() << " ms\n";
    t.restart();
    const ClaimsCodeList fromTable = ClaimsMeasureTable::read(status.path, year);
    out << "read its table: " << t.elapsed() << " ms\n";

    // Visits drawn from the list's own codes, so that many are eligible.
    QStringList procedures, diagnoses, quality;
    // The visits draw from the list read back from the table, not from the list built above; the
    // code pools are taken from that list.
    for (const ClaimsMeasure& m : fromTable.measures)
        for (const ClaimsCriterion& c : m.criteria) {
            for (const ClaimsCode& p : c.procedures)
                procedures << p.code;
            for (const QStringList& l : c.diagnosisLists)
                diagnoses << l.mid(0, 20);
            quality << c.reportWith;
        }
    uint64_t seed = 20250101;
    QList<ClaimsPatient> patients;
    // Six visits per patient on average, and never fewer than one patient, so the modulo below
    // never divides by zero: 300000 visits give 50000 patients, 5 visits give 1.
    const int patientCount = std::max(1, visitCount / 6);
    for (int i = 0; i < patientCount; ++i)
        patients << ClaimsPatient{
            QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')),
            {},
            {},
            next(seed) % 2 ? QLatin1Char('F') : QLatin1Char('M'),
            QDate(1930 + int(next(seed) % 90), 1 + int(next(seed) % 12), 1 + int(next(seed) % 28))};
    QList<ClaimsVisit> visits;
    int charges = 0;
    for (int i = 0; i < visitCount; ++i) {
        ClaimsVisit v;
        v.chartNumber = patients.at(int(next(seed) % patientCount)).chartNumber;
        // Adding 0 to 364 days keeps each date of service inside the year.
        v.dateOfService = QDate(year, 1, 1).addDays(int(next(seed) % 365));
        // About three visits in four are marked Medicare.
        v.medicare = next(seed) % 4 != 0;
        const int n = 1 + int(next(seed) % 3);
        for (int k = 0; k < n; ++k) {
            ClaimsCharge ch;
            // A code that appears under several criteria appears several times in the pool, so it
            // is drawn more often.
            ch.procedureCode = procedures.at(int(next(seed) % procedures.size()));
            ch.type = QLatin1Char('A');
            ch.placeOfService = QStringLiteral("11");
            v.charges << ch;
        }
        // About one visit in three also carries a quality code. The draw comes before the
        // emptiness test, so the sequence of draws does not depend on whether the pool is empty.
        if (next(seed) % 3 == 0 && !quality.isEmpty()) {
            ClaimsCharge ch;
            ch.procedureCode = quality.at(int(next(seed) % quality.size()));
            ch.type = QLatin1Char('A');
            v.charges << ch;
        }
        // Each visit gets two diagnoses, which may be the same code.
        for (int k = 0; k < 2; ++k)
            v.diagnoses << diagnoses.at(int(next(seed) % diagnoses.size()));
        // The total includes the quality charges added above.
        charges += int(v.charges.size());
        visits << v;
    }
    ClaimsRulesOptions options;
    options.year = year;
    t.restart();
    // Only this call is timed; generating the patients and visits is left out of the measurement.
    const QList<ClaimsResult> results = applyClaimsRules(fromTable, patients, visits, options);
    const qint64 ms = t.elapsed();
    int reported = 0;
    for (const ClaimsResult& r : results)
        reported += r.reportedVisits > 0;
    out << "rules over " << visits.size() << " visits (" << charges << " charges, "
        << patients.size() << " patients): " << ms << " ms, " << results.size()
        << " patient-criterion rows, " << reported << " reported\n";
    return 0;
}
