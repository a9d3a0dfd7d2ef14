/*
 * Reads a claims year from the practice tables in a fixed order: patients, the year's charges, the
 * carriers of their claims, then carrier names and diagnosis codes looked up by code. Charges are
 * grouped into visits by chart number and date of service, and the first charge of a visit fixes
 * its case and claim numbers. Only after all reads does each visit get its carrier's name and
 * Medicare flag, and each charge's diagnosis codes become ICD-10 codes through the diagnosis
 * table. Texts converts each pooled text once, and readTable adds to a missing-field error where
 * the name can be set.
 */
#include "ClaimsPractice.h"

#include "AdtDictionary.h"
#include "AppError.h"
#include "Connection.h"
#include "PracticeSnapshot.h"
#include "PracticeTables.h"

#include <QDir>
#include <QHash>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

const QString kReader = QStringLiteral("Claims search");

// Texts of one run, converted once per distinct stored text.
class Texts
{
public:
    explicit Texts(TextPool& pool) : m_pool(pool) {}

    // The value as a field read as text gives it: no trailing blanks, empty for NULL.
    QString of(const Cell& cell)
    {
        // Only text cells are cached, by their pool id; other kinds are converted on every call.
        if (cell.kind != Cell::Text)
            return CellText::display(m_pool, cell);
        auto found = m_byId.find(cell.text);
        if (found == m_byId.end())
            found = m_byId.emplace(cell.text, CellText::display(m_pool, cell)).first;
        return found->second;
    }

private:
    TextPool& m_pool;
    std::unordered_map<uint32_t, QString> m_byId;
};

// Throws a ConversionError naming the reader, the bad value, the field and the table when the cell
// is no integer.
qint64 wholeNumber(const TextPool& pool, const Cell& cell, const QString& table,
                   const QString& field)
{
    int64_t value = 0;
    QString bad;
    if (!CellText::integer(pool, cell, value, bad))
        throw ConversionError(QStringLiteral("%1: The value '%2' of field %3 of table %4 is not "
                                             "a whole number")
                                  .arg(kReader, bad, field, table));
    return value;
}

// Only a first letter M or F, in any case and after trimming, counts; "x" or an empty text gives a
// null QChar.
QChar sexOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QChar first = trimmed.isEmpty() ? QChar() : trimmed.at(0).toUpper();
    return first == QLatin1Char('M') || first == QLatin1Char('F') ? first : QChar();
}

// The table read, with a field that is not there named together with where its name is set.
void readTable(Connection& conn, const AdtDictionary* dictionary, const QString& table,
               const std::vector<FieldRead>& fields, const DayRange* range, TextPool& pool,
               const std::function<void(const Cell*)>& row, const ClaimsFieldNames& names,
               const std::function<void()>& pump)
{
    std::vector<ColumnRules> rules;
    try {
        PracticeData::readTable(conn, dictionary, table, fields, range, pool, rules, row, pump);
    } catch (const DatabaseError& e) {
        // A field that is not there, or a patient table that is not: a practice may name them
        // otherwise.
        const bool named =
            e.message().contains(QStringLiteral(" has no field ")) ||
            (table == names.patientTable && e.message().contains(QStringLiteral(" has no table ")));
        // The hint is added only when setIn names a place and the message is about a missing
        // field, or about a missing table that is the patient table; any other database error
        // passes on unchanged.
        if (names.setIn.isEmpty() || !named)
            throw;
        throw DatabaseError(e.message() +
                            QStringLiteral(". A practice that names it otherwise can give its "
                                           "name in %1")
                                .arg(QDir::toNativeSeparators(names.setIn)));
    }
}

std::vector<FieldRead> transactionFields(const ClaimsFieldNames& names)
{
    // This order fixes the cell indices the charge callback reads: 0 date, 1 chart, 2 case, 3
    // claim, 4 type, 5 procedure, 6 place of service, 7 to 10 the modifiers, 11 to 18 the
    // diagnoses.
    std::vector<FieldRead> fields{
        {QStringLiteral("Date From"), kReader, true, true},
        {QStringLiteral("Chart Number"), kReader, true, false},
        {QStringLiteral("Case Number"), kReader, true, false},
        {QStringLiteral("Claim Number"), kReader, true, false},
        {QStringLiteral("Transaction Type"), kReader, true, false},
        {QStringLiteral("Procedure Code"), kReader, true, false},
        {names.placeOfService, kReader, true, false},
    };
    for (const QString& modifier : names.modifiers)
        fields.push_back({modifier, kReader, true, false});
    for (const char* name :
         {"Diagnosis Code 1", "Diagnosis Code 2", "Diagnosis Code 3", "Diagnosis Code 4",
          "Diagnosis_Code5", "Diagnosis_Code6", "Diagnosis_Code7", "Diagnosis_Code8"})
        fields.push_back({QString::fromLatin1(name), kReader, true, false});
    return fields;
}
// Seven fixed fields come before the modifiers, and those four modifiers come before the
// diagnoses, giving 7 and 11.
constexpr int kFirstModifier = 7;
constexpr int kFirstDiagnosis = 11;

// A charge as read, before the visits are put together.
struct ChargeRow
{
    // Index into the visits of the ClaimsPractice being built.
    int visit = 0;
    ClaimsCharge charge;
    QString diagnoses[8];
};

} // namespace

bool ClaimsPracticeData::isMedicare(const QString& code, const QString& name,
                                    const ClaimsFieldNames& names)
{
    // A non-empty carrier list decides by the trimmed code alone, ignoring the name; only an empty
    // list lets the name decide.
    if (!names.medicareCarriers.isEmpty())
        return names.medicareCarriers.contains(code.trimmed(), Qt::CaseInsensitive);
    return name.contains(QStringLiteral("medicare"), Qt::CaseInsensitive);
}

ClaimsPractice ClaimsPracticeData::read(Connection& conn, int year, const ClaimsFieldNames& names,
                                        const std::function<void()>& pump)
{
    ClaimsPractice out;
    std::unique_ptr<AdtDictionary> dictionary;
    // A dictionary is opened only for a genuine connection; otherwise readTable gets a null
    // dictionary.
    if (conn.isGenuine())
        dictionary = std::make_unique<AdtDictionary>(conn.connectPath());
    TextPool pool;
    Texts texts(pool);

    // The patients first: a practice without them cannot be searched, and says so at once.
    QHash<QString, int> patientOf;
    readTable(
        conn, dictionary.get(), names.patientTable,
        {{names.patientChart, kReader, true, false},
         {names.firstName, kReader, true, false},
         {names.lastName, kReader, true, false},
         {names.dateOfBirth, kReader, true, true},
         {names.sex, kReader, true, false}},
        nullptr, pool,
        [&](const Cell* c) {
            ClaimsPatient p;
            p.chartNumber = texts.of(c[0]);
            if (p.chartNumber.isEmpty() || patientOf.contains(p.chartNumber))
                return; // the first row of a chart number is the patient, as a lookup finds it
            p.firstName = texts.of(c[1]);
            p.lastName = texts.of(c[2]);
            // A date of birth that is no day, such as NULL, leaves dateOfBirth invalid.
            if (c[3].kind == Cell::Day)
                p.dateOfBirth = QDate::fromJulianDay(c[3].day);
            p.sex = sexOf(texts.of(c[4]));
            patientOf.insert(p.chartNumber, int(out.patients.size()));
            out.patients << p;
        },
        names, pump);

    // Julian days of 1 January to 31 December of the year, both ends included.
    const DayRange range{int32_t(QDate(year, 1, 1).toJulianDay()),
                         int32_t(QDate(year, 12, 31).toJulianDay())};
    std::vector<ChargeRow> charges;
    std::vector<qint64> claimOfVisit;
    std::unordered_map<uint64_t, int> visitOf; // (chart text, day) -> visit
    QHash<QString, uint32_t> chartIds;
    const QString trn = QStringLiteral("MWTRN");
    readTable(
        conn, dictionary.get(), trn, transactionFields(names), &range, pool,
        [&](const Cell* c) {
            const QString type = texts.of(c[4]);
            // Types compare by their first character, so only a type starting before 'I' is kept
            // as a charge.
            if (type.isEmpty() || type.at(0) >= QLatin1Char('I'))
                return; // payments and adjustments report nothing
            const QString chart = texts.of(c[1]);
            // value returns the id a chart already has, or the current count for a new chart, so
            // distinct charts get 0, 1, 2 in the order they first appear.
            const uint32_t chartId =
                *chartIds.insert(chart, chartIds.value(chart, uint32_t(chartIds.size())));
            // Chart id in the high 32 bits and day in the low 32: chart 2 on day 2460000 is 2 <<
            // 32 | 2460000, one key per chart and day.
            const uint64_t key = uint64_t(chartId) << 32 | uint32_t(c[0].day);
            auto found = visitOf.find(key);
            // Only a visit's first charge converts case and claim numbers, so a bad value on a
            // later charge of that visit does not throw.
            if (found == visitOf.end()) {
                found = visitOf.emplace(key, int(out.visits.size())).first;
                ClaimsVisit visit;
                visit.chartNumber = chart;
                visit.dateOfService = QDate::fromJulianDay(c[0].day);
                visit.caseNumber = int(wholeNumber(pool, c[2], trn, QStringLiteral("Case Number")));
                visit.claimNumber =
                    int(wholeNumber(pool, c[3], trn, QStringLiteral("Claim Number")));
                out.visits << visit;
                claimOfVisit.push_back(visit.claimNumber);
            }
            ChargeRow row;
            row.visit = found->second;
            // type is not empty here, as the test above returned for an empty one.
            row.charge.type = type.at(0);
            row.charge.procedureCode = texts.of(c[5]);
            row.charge.placeOfService = texts.of(c[6]);
            for (int m = 0; m < 4; ++m)
                row.charge.modifiers[m] = texts.of(c[kFirstModifier + m]);
            for (int d = 0; d < 8; ++d)
                row.diagnoses[d] = texts.of(c[kFirstDiagnosis + d]);
            charges.push_back(std::move(row));
        },
        names, pump);
    // Counts only the charges kept, not the payments and adjustments skipped.
    out.transactionRows = qint64(charges.size());

    // The claims of the year's visits, and their first carriers' names.
    // The first row of a claim number decides its carrier; no value yet: no row seen.
    std::unordered_map<qint64, std::optional<QString>> carrierOfClaim;
    // Every claim of a visit starts with no value, so the MWCLA read below takes only claims of
    // the year's visits, and only the first row of each.
    for (qint64 claim : claimOfVisit)
        carrierOfClaim.emplace(claim, std::nullopt);
    const QString cla = QStringLiteral("MWCLA");
    readTable(
        conn, dictionary.get(), cla,
        {{QStringLiteral("Claim Number"), kReader, true, false},
         {QStringLiteral("Insurance Carrier 1"), kReader, true, false}},
        nullptr, pool,
        [&](const Cell* c) {
            int64_t number = 0;
            QString bad;
            if (!CellText::integer(pool, c[0], number, bad))
                return; // no claim of a visit: a visit's claim number is a whole number
            const auto wanted = carrierOfClaim.find(number);
            if (wanted != carrierOfClaim.end() && !wanted->second)
                wanted->second = texts.of(c[1]);
        },
        names, pump);
    // The first row of each code, as a lookup by code finds it.
    const auto firstOfEachCode = [&](const QString& table, const QString& key,
                                     const QString& value) {
        // Empty codes are skipped and a later row of a code already found is ignored.
        QHash<QString, QString> found;
        readTable(
            conn, dictionary.get(), table,
            {{key, kReader, true, false}, {value, kReader, true, false}}, nullptr, pool,
            [&](const Cell* c) {
                const QString code = texts.of(c[0]);
                if (!code.isEmpty() && !found.contains(code))
                    found.insert(code, texts.of(c[1]));
            },
            names, pump);
        return found;
    };
    const QHash<QString, QString> carrierName =
        firstOfEachCode(QStringLiteral("MWINS"), QStringLiteral("Code"), QStringLiteral("Name"));
    // Maps each diagnosis code (Code 1) to its Code 3 value, used below as the ICD-10 code.
    const QHash<QString, QString> icdOf = firstOfEachCode(
        QStringLiteral("MWDIA"), QStringLiteral("Code 1"), QStringLiteral("Code 3"));

    for (qsizetype v = 0; v < out.visits.size(); ++v) {
        ClaimsVisit& visit = out.visits[v];
        // Every visit's claim was entered before the MWCLA read, so this finds it; a claim without
        // an MWCLA row gives an empty carrier, no carrier name and no Medicare.
        const QString carrier = carrierOfClaim[claimOfVisit[size_t(v)]].value_or(QString());
        visit.carrierName = carrierName.value(carrier);
        visit.medicare = !carrier.isEmpty() && isMedicare(carrier, visit.carrierName, names);
    }
    // A diagnosis counts through its ICD-10 code; a code without one is no diagnosis here.
    for (ChargeRow& row : charges) {
        ClaimsVisit& visit = out.visits[row.visit];
        for (const QString& code : row.diagnoses) {
            if (code.isEmpty())
                continue;
            // A code with no Code 3 value is dropped, and an ICD-10 code is added to a visit once
            // however many charges carry it.
            const QString icd = icdOf.value(code);
            if (!icd.isEmpty() && !visit.diagnoses.contains(icd))
                visit.diagnoses << icd;
        }
        // The charge is moved into its visit; charges is not read after this loop.
        visit.charges << std::move(row.charge);
    }
    return out;
}
