#include "PracticeSnapshot.h"

#include "AdtDictionary.h"
#include "AdtTableFile.h"
#include "AppError.h"
#include "Connection.h"
#include "PracticeTables.h"

#include <cstdlib>
#include <memory>

namespace {

const QString kTransactions = QStringLiteral("qryMWTRN");

std::vector<FieldRead> transactionFields()
{
    std::vector<FieldRead> fields{
        {QStringLiteral("Date From"), kTransactions, true, true},
        {QStringLiteral("Chart Number"), kTransactions, true, false},
        {QStringLiteral("Case Number"), kTransactions, true, false},
        {QStringLiteral("Claim Number"), kTransactions, true, false},
        // Only compared, never read as text.
        {QStringLiteral("Transaction Type"), kTransactions, false, false},
        {QStringLiteral("Procedure Code"), QStringLiteral("qryDateOfService"), true, false},
    };
    for (const char* name :
         {"Diagnosis Code 1", "Diagnosis Code 2", "Diagnosis Code 3", "Diagnosis Code 4",
          "Diagnosis_Code5", "Diagnosis_Code6", "Diagnosis_Code7", "Diagnosis_Code8"})
        fields.push_back({QString::fromLatin1(name), kTransactions, true, false});
    return fields;
}

// A field the search reads as text, kept as the text it reads: texts as stored, anything else
// as the text it reads as; NULL as none.
uint32_t textOf(TextPool& pool, const Cell& cell)
{
    if (cell.kind == Cell::Text)
        return cell.text;
    if (cell.kind == Cell::Null)
        return YearRow::kNoText;
    const QByteArray utf8 = CellText::display(pool, cell).toUtf8();
    return pool.intern(std::string_view(utf8.constData(), size_t(utf8.size())));
}

// Transactions of one file in file order, put in date order; rows of one day keep theirs.
void orderByDay(std::vector<YearRow>& rows, const DayRange& range)
{
    std::vector<uint32_t> starts(size_t(range.last - range.first) + 2, 0);
    for (const YearRow& r : rows)
        ++starts[size_t(r.day - range.first) + 1];
    for (size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    std::vector<YearRow> ordered(rows.size());
    for (YearRow& r : rows)
        ordered[starts[size_t(r.day - range.first)]++] = r;
    rows.swap(ordered);
}

} // namespace

ClaimKey ClaimKey::of(const TextPool& pool, const Cell& cell, ColumnRules rules, bool parameter)
{
    ClaimKey key;
    // An integer is its own key, no text made for it, unless it is bound to a column of text
    // affinity, which compares it as its text.
    if (cell.kind == Cell::Integer &&
        (!parameter || rules.affinity != ColumnRules::Affinity::Text)) {
        key.whole = true;
        key.number = cell.integer;
        return key;
    }
    key.text = parameter ? CellText::parameterKey(pool, cell, rules)
                         : CellText::columnKey(pool, cell, rules);
    key.whole = key.text.size() >= 2 && key.text[0] == 'n';
    if (key.whole)
        key.number = std::strtoll(key.text.c_str() + 1, nullptr, 10);
    return key;
}

void PracticeData::readTable(Connection& conn, const AdtDictionary* dictionary,
                             const QString& table, const std::vector<FieldRead>& fields,
                             const DayRange* range, TextPool& pool, std::vector<ColumnRules>& rules,
                             const std::function<void(const Cell*)>& row,
                             const std::function<void()>& pump)
{
    if (dictionary) {
        std::unique_ptr<AdtTableFile> file;
        try {
            file = std::make_unique<AdtTableFile>(dictionary->tableFile(table));
        } catch (const AppError& e) {
            throw DatabaseError(fields.front().reader + QStringLiteral(": ") + e.message());
        }
        TableRows::readGenuine(*file, table, fields, range, pool, rules, row, pump);
        return;
    }
    // The detail tables show the first row of a key in rowid order; the year's rows come in
    // file order too, to be put in date order.
    TableRows::readSqlite(conn.handle(), QString(), table, range == nullptr, conn.connectPath(),
                          fields, range, pool, rules, row, pump);
}

PracticeSnapshot PracticeData::read(Connection& conn, const QDate& first, const QDate& last,
                                    TextPool& pool, const std::function<void()>& pump)
{
    PracticeSnapshot s;
    std::unique_ptr<AdtDictionary> dictionary;
    if (conn.isGenuine())
        dictionary = std::make_unique<AdtDictionary>(conn.connectPath());
    const DayRange range{int32_t(first.toJulianDay()), int32_t(last.toJulianDay())};

    std::vector<ColumnRules> rules;
    const std::vector<FieldRead> trn = transactionFields();
    readTable(
        conn, dictionary.get(), QStringLiteral("MWTRN"), trn, &range, pool, rules,
        [&](const Cell* c) {
            int order = 0;
            // Every branch of the walk and the same-day lookup keep types below I only.
            if (!CellText::compareWithText(pool, c[4], rules[4], "I", order) || order >= 0)
                return;
            YearRow row;
            row.day = c[0].day;
            row.chart = textOf(pool, c[1]);
            row.caseNumber = c[2];
            row.claimNumber = c[3];
            row.typeA = CellText::compareWithText(pool, c[4], rules[4], "A", order) && order == 0;
            row.procedure = textOf(pool, c[5]);
            for (int n = 0; n < 8; ++n) {
                const Cell& dx = c[6 + n];
                row.diagnosis[n] = textOf(pool, dx);
                if (CellText::compareWithText(pool, dx, rules[size_t(6 + n)], "", order) &&
                    order != 0)
                    row.filled |= uint8_t(1u << n);
            }
            s.rows.push_back(row);
        },
        pump);
    s.chartRules = rules[1];
    orderByDay(s.rows, range);

    bool claimsWanted = false;
    ClaimMap<bool> wanted;
    readTable(
        conn, dictionary.get(), QStringLiteral("MWCLA"),
        {{QStringLiteral("Claim Number"), QStringLiteral("tblMWCLA"), false, false},
         {QStringLiteral("Insurance Carrier 1"), QStringLiteral("tblMWCLA"), true, false}},
        nullptr, pool, rules,
        [&](const Cell* c) {
            // Only the claims of the year's rows are kept: the claims of other years would make
            // the run's memory grow with the file instead of the year.
            if (!claimsWanted) {
                claimsWanted = true;
                for (const YearRow& row : s.rows) {
                    if (CellText::followable(pool, row.claimNumber))
                        wanted.add(ClaimKey::of(pool, row.claimNumber, rules[0], true), true);
                }
            }
            ClaimKey key = ClaimKey::of(pool, c[0], rules[0], false);
            if ((key.whole || !key.text.empty()) && wanted.find(key))
                s.claimCarrier.add(std::move(key), c[1]);
        },
        pump);
    s.claimRules = rules[0];

    // A code table: the text of its first row of each code.
    auto readCodes = [&](const QString& table, const QString& reader, const QString& code,
                         const QString& text, std::unordered_map<std::string, uint32_t>& texts) {
        readTable(
            conn, dictionary.get(), table,
            {{code, reader, false, false}, {text, reader, true, false}}, nullptr, pool, rules,
            [&](const Cell* c) {
                std::string key = CellText::columnKey(pool, c[0], rules[0]);
                if (!key.empty())
                    texts.emplace(std::move(key), textOf(pool, c[1]));
            },
            pump);
        return rules[0];
    };
    s.carrierRules = readCodes(QStringLiteral("MWINS"), QStringLiteral("tblMWINS"),
                               QStringLiteral("Code"), QStringLiteral("Name"), s.carrierName);
    s.diagnosisRules =
        readCodes(QStringLiteral("MWDIA"), QStringLiteral("tblMWDIA"), QStringLiteral("Code 1"),
                  QStringLiteral("Code 3"), s.diagnosisIcd);
    return s;
}

MeasureRows PracticeData::readMeasures(Connection& conn, const QString& tableName, TextPool& pool,
                                       const std::function<void()>& pump)
{
    MeasureRows m;
    const QString file = conn.tableFilePath(tableName);
    QString schema, inner;
    conn.attachTableFile(file, &schema, &inner);
    std::vector<ColumnRules> rules;
    const QString reader = QStringLiteral("qryMeasures");
    TableRows::readSqlite(
        conn.handle(), schema, inner, false, file,
        {{QStringLiteral("Measure"), reader, true, false},
         {QStringLiteral("PQRS Topic"), reader, true, false},
         {QStringLiteral("Coding System"), reader, false, false},
         {QStringLiteral("Code"), reader, false, false}},
        nullptr, pool, rules,
        [&](const Cell* c) {
            m.rows.push_back({c[0], c[1], c[2], c[3]});
        },
        pump);
    m.measureRules = rules[0];
    m.systemRules = rules[2];
    m.codeRules = rules[3];
    return m;
}
