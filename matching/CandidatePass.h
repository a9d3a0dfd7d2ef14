#pragma once

// The candidate search over the data of a run held in memory. It gives what the walk of the
// year's diagnosed transactions gives, row by row: each transaction row and diagnosis column in
// the walk's order (branch by branch, each by date, then as the file holds the rows), one list
// line per measure of its diagnosis, and a results row for the first row that confirms a
// patient and measure with a procedure of that measure on the same day (the first such
// procedure in the file's order).

#include "FlatTables.h"
#include "PracticeSnapshot.h"

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CandidatePass
{
public:
    // A results row, its values whole (the caller cuts them to their fields).
    struct Result
    {
        QString topic;
        QString measure;
        QString chart;
        qint64 caseNumber = 0;
        qint64 claimNumber = 0;
        QString diagnosis;
        QString procedure;
        QString carrier;
    };

    class Sink
    {
    public:
        virtual ~Sink() = default;
        // A list line in UTF-8, without its line end.
        virtual void line(std::string_view line) = 0;
        virtual void result(const Result& row) = 0;
    };

    // The widths of the results fields a chart number and a measure are cut to: the duplicate
    // test compares them as stored.
    CandidatePass(const PracticeSnapshot& practice, const MeasureRows& measures, TextPool& pool,
                  int chartWidth, int measureWidth);

    // Decides every results row; pump is called every few thousand rows. Throws the error the
    // walk would raise where it reads a value that does not convert (a case number that is no
    // integer in a row that is recorded).
    void find(const std::function<void()>& pump);

    // Rows of the walk (after find).
    qint64 walkRows() const { return qint64(m_walk.size()); }
    // The list lines and results rows of walk row n, in the walk's order.
    void emitRow(qint64 n, Sink& sink);

private:
    struct Confirmed
    {
        uint32_t walkRow;
        uint32_t measureRow;
        uint32_t sameDayRow;
    };

    const std::vector<uint32_t>& measuresOf(const YearRow& row, int branch);
    uint32_t keyId(const std::string& key);
    // The key of text id under rules, cut to width first when width > 0; kept in known.
    uint32_t textKey(TextMemo<uint32_t>& known, uint32_t id, ColumnRules rules, int width);
    uint32_t chartParameterKey(uint32_t chart);
    uint32_t chartStoredKey(uint32_t chart);
    uint32_t chartResultKey(uint32_t chart);
    uint32_t procedureKey(uint32_t procedure);
    int32_t confirmingRow(uint32_t group, uint32_t measureRow);
    QString text(uint32_t id) const;
    // The carrier's name of the row's claim as a text of the pool; kNoText when there is none.
    uint32_t carrierOf(const YearRow& row);
    // Appends the value as the list shows it.
    void appendListed(std::string& out, const Cell& cell) const;
    // Fetches the rows a few steps after walk row n, and their chart numbers' texts, into the
    // processor's cache: the rows and texts of a large year lie far apart.
    void prefetchAhead(size_t n) const;
    qint64 integerOf(const Cell& cell, const QString& field) const;
    // The chart number of the row without its trailing blanks; empty for none.
    std::string_view chartOf(uint32_t row) const;

    const PracticeSnapshot& m_practice;
    const MeasureRows& m_measures;
    TextPool& m_pool;
    int m_chartWidth;
    int m_measureWidth;

    std::vector<uint32_t> m_walk;         // row index << 3 | diagnosis column
    std::vector<const char*> m_chartText; // per row: its chart number's text, nullptr for none
    std::vector<const std::vector<uint32_t>*> m_walkMeasures; // per walk row, after find()
    std::vector<Confirmed> m_confirmed;
    size_t m_nextConfirmed = 0;

    // Keys are interned too, so that a key compares and hashes as a number.
    TextPool m_keys;
    // Measure rows of the diagnosis coding system by the key of their code.
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_diagnosisMeasures;
    // (measure key, procedure code key) of the procedure coding system's rows.
    FlatMap64<bool> m_procedures;
    std::vector<uint32_t> m_measureParameterKey; // per measure row
    std::vector<uint32_t> m_measureStoredKey;    // per measure row, as the results store it
    std::vector<QString> m_topicText, m_measureText;
    std::vector<std::string> m_lineStart; // per measure row: its topic and measure as listed
    std::string m_rowListed, m_line;      // scratch of emitRow

    // Per text of the pool, once worked out.
    TextMemo<const std::vector<uint32_t>*> m_measuresOfDiagnosis{nullptr};
    TextMemo<uint32_t> m_chartParameterKeys{UINT32_MAX}, m_chartStoredKeys{UINT32_MAX},
        m_chartResultKeys{UINT32_MAX}, m_procedureKeys{UINT32_MAX};
    ClaimMap<uint32_t> m_carriers; // each claim's carrier name, once looked up

    // Same-day groups: rows of one chart and day, in the file's order.
    std::vector<uint32_t> m_groupStart; // group g's rows are m_groupRows[start[g], start[g+1])
    std::vector<uint32_t> m_groupRows;
    FlatMap64<int32_t> m_confirming; // (group, measure key) -> row or -1
};
