#pragma once

// What a run reads of the practice and the measure table, read once into memory before anything
// is written: the year's transactions (only the fields the search uses), the claims' first
// carriers, the carriers' names, the diagnosis codes' ICD-10 codes, and the measure rows.

#include "PracticeCells.h"

#include <QDate>
#include <QString>
#include <functional>
#include <unordered_map>
#include <vector>

class AdtDictionary;
class Connection;
struct DayRange;
struct FieldRead;

// A transaction of the chosen year whose type is below I: a row of the same-day lookups, and
// of the year's walk for each of its diagnoses.
struct YearRow
{
    static constexpr uint32_t kNoText = 0xFFFFFFFFu;
    int32_t day = 0;         // "Date From"
    uint32_t chart = 0;      // "Chart Number" as stored
    uint32_t procedure = 0;  // "Procedure Code" as stored
    uint32_t diagnosis[8]{}; // "Diagnosis Code 1" .. "Diagnosis_Code8" as stored; kNoText: NULL
    uint8_t filled = 0;      // bit n: diagnosis n is not '' as the engine compares
    bool typeA = false;      // "Transaction Type" = 'A'
    Cell caseNumber;
    Cell claimNumber;
};

// A claim number as a key, as the engine compares it: most are whole numbers, kept as their
// values; any other as its key text (CellText).
struct ClaimKey
{
    bool whole = false;
    int64_t number = 0;
    std::string text;

    // The key of a claim number of the claims table (a column value) or of a transaction (the
    // value it is compared with).
    static ClaimKey of(const TextPool& pool, const Cell& cell, ColumnRules rules, bool parameter);
};

// Values by claim key; a key keeps its first value.
template <typename T> class ClaimMap
{
public:
    const T* find(const ClaimKey& key) const
    {
        if (key.whole) {
            const auto found = m_numbers.find(key.number);
            return found == m_numbers.end() ? nullptr : &found->second;
        }
        const auto found = m_texts.find(key.text);
        return found == m_texts.end() ? nullptr : &found->second;
    }
    void add(ClaimKey key, T value)
    {
        if (key.whole)
            m_numbers.try_emplace(key.number, std::move(value));
        else
            m_texts.try_emplace(std::move(key.text), std::move(value));
    }

private:
    std::unordered_map<int64_t, T> m_numbers;
    std::unordered_map<std::string, T> m_texts;
};

struct PracticeSnapshot
{
    // In the order the year's walk visits them: by date, then as the file holds them.
    std::vector<YearRow> rows;
    ColumnRules chartRules;     // MWTRN "Chart Number"
    ColumnRules claimRules;     // MWCLA "Claim Number"
    ColumnRules carrierRules;   // MWINS "Code"
    ColumnRules diagnosisRules; // MWDIA "Code 1"
    // The first row of each key, as a detail table shows it first.
    ClaimMap<Cell> claimCarrier;                            // -> "Insurance Carrier 1"
    std::unordered_map<std::string, uint32_t> carrierName;  // -> "Name"
    std::unordered_map<std::string, uint32_t> diagnosisIcd; // -> "Code 3"
};

// The rows of the measure table, in its file's order.
struct MeasureRows
{
    struct Row
    {
        Cell measure;
        Cell topic;
        Cell codingSystem;
        Cell code;
    };
    std::vector<Row> rows;
    ColumnRules measureRules;
    ColumnRules systemRules;
    ColumnRules codeRules;
};

namespace PracticeData {

// The practice's tables on conn (a connected dictionary, the stand-in's dates checked), the
// transactions limited to the dates first to last. Throws the error of the dataset that reads
// the field at fault ("qryMWTRN: ..."), naming table, field and file.
PracticeSnapshot read(Connection& conn, const QDate& first, const QDate& last, TextPool& pool,
                      const std::function<void()>& pump);

// The measure table file tableName of the folder conn.
MeasureRows readMeasures(Connection& conn, const QString& tableName, TextPool& pool,
                         const std::function<void()>& pump);

// One table of the practice on conn, read through dictionary when the practice is in the genuine
// layout (nullptr for the stand-in); fields as PracticeTables reads them, rows in file order.
void readTable(Connection& conn, const AdtDictionary* dictionary, const QString& table,
               const std::vector<FieldRead>& fields, const DayRange* range, TextPool& pool,
               std::vector<ColumnRules>& rules, const std::function<void(const Cell*)>& row,
               const std::function<void()>& pump);

} // namespace PracticeData
