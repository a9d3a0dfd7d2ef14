#include "CandidatePass.h"

#include "AppError.h"
#include "ResultText.h"

#include <QStringBuilder>

namespace {
constexpr qint64 kRowsPerPump = 4096;
constexpr size_t kPairsAhead = 8;
// Same-day groups of up to this many rows are looked through again for each row that asks.
constexpr uint32_t kSmallGroup = 8;
const std::vector<uint32_t> kNoMeasures;

std::string utf8Of(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}
} // namespace

CandidatePass::CandidatePass(const PracticeSnapshot& practice, const MeasureRows& measures,
                             TextPool& pool, int chartWidth, int measureWidth)
    : m_practice(practice), m_measures(measures), m_pool(pool), m_chartWidth(chartWidth),
      m_measureWidth(measureWidth)
{
    const std::string diagnosisSystem = CellText::parameterKey("I10", measures.systemRules);
    const std::string procedureSystem = CellText::parameterKey("C4", measures.systemRules);
    for (TextMemo<uint32_t>* memo :
         {&m_chartParameterKeys, &m_chartStoredKeys, &m_chartResultKeys, &m_procedureKeys})
        memo->reserve(pool.size());
    m_measuresOfDiagnosis.reserve(pool.size());
    const size_t count = measures.rows.size();
    m_measureParameterKey.resize(count);
    m_measureStoredKey.resize(count);
    m_topicText.resize(count);
    m_measureText.resize(count);
    m_lineStart.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const MeasureRows::Row& row = measures.rows[i];
        m_topicText[i] = CellText::display(pool, row.topic);
        m_measureText[i] = CellText::display(pool, row.measure);
        m_lineStart[i] =
            utf8Of(listValue(m_topicText[i]) % QLatin1Char('\t') % listValue(m_measureText[i]));
        m_measureParameterKey[i] =
            keyId(CellText::parameterKey(utf8Of(m_measureText[i]), measures.measureRules));
        QString stored = m_measureText[i];
        cutToWidth(stored, m_measureWidth);
        m_measureStoredKey[i] = keyId(
            CellText::parameterKey(utf8Of(stored), ColumnRules{ColumnRules::Affinity::Text,
                                                               ColumnRules::Collation::RTrim}));

        const std::string system =
            CellText::columnKey(pool, row.codingSystem, measures.systemRules);
        const std::string code = CellText::columnKey(pool, row.code, measures.codeRules);
        if (system.empty() || code.empty())
            continue;
        if (system == diagnosisSystem)
            m_diagnosisMeasures[keyId(code)].push_back(uint32_t(i));
        if (system == procedureSystem) {
            const std::string measure =
                CellText::columnKey(pool, row.measure, measures.measureRules);
            if (!measure.empty())
                m_procedures.insert(uint64_t(keyId(measure)) << 32 | keyId(code), true);
        }
    }
}

uint32_t CandidatePass::keyId(const std::string& key)
{
    return m_keys.intern(key);
}

QString CandidatePass::text(uint32_t id) const
{
    if (id == YearRow::kNoText)
        return QString();
    Cell cell = Cell::ofText(id);
    return CellText::display(m_pool, cell);
}

const std::vector<uint32_t>& CandidatePass::measuresOf(const YearRow& row, int branch)
{
    // The diagnosis table's row for the code, then the measures of its ICD-10 code.
    const uint32_t diagnosis = row.diagnosis[branch];
    const std::vector<uint32_t>*& known = m_measuresOfDiagnosis[diagnosis];
    if (known)
        return *known;
    const std::vector<uint32_t>* found = &kNoMeasures;
    const Cell code = diagnosis == YearRow::kNoText ? Cell() : Cell::ofText(diagnosis);
    if (CellText::followable(m_pool, code)) {
        const auto icd = m_practice.diagnosisIcd.find(
            CellText::parameterKey(m_pool, code, m_practice.diagnosisRules));
        if (icd != m_practice.diagnosisIcd.end()) {
            const QString icdText = text(icd->second);
            if (!icdText.isEmpty()) {
                const auto measures = m_diagnosisMeasures.find(
                    keyId(CellText::parameterKey(utf8Of(icdText), m_measures.codeRules)));
                if (measures != m_diagnosisMeasures.end())
                    found = &measures->second;
            }
        }
    }
    known = found;
    return *found;
}

uint32_t CandidatePass::textKey(TextMemo<uint32_t>& known, uint32_t id, ColumnRules rules,
                                int width)
{
    uint32_t& key = known[id];
    if (known.known(key))
        return key;
    QString value = text(id);
    if (width > 0)
        cutToWidth(value, width);
    key = keyId(CellText::parameterKey(utf8Of(value), rules));
    return key;
}

uint32_t CandidatePass::chartParameterKey(uint32_t chart)
{
    return textKey(m_chartParameterKeys, chart, m_practice.chartRules, 0);
}

uint32_t CandidatePass::chartResultKey(uint32_t chart)
{
    // The chart number as the results store it: cut to its field, compared without trailing
    // blanks.
    return textKey(m_chartResultKeys, chart,
                   {ColumnRules::Affinity::Text, ColumnRules::Collation::RTrim}, m_chartWidth);
}

uint32_t CandidatePass::chartStoredKey(uint32_t chart)
{
    // The chart number as the transactions hold it, compared by their column's rules; 0: NULL.
    uint32_t& id = m_chartStoredKeys[chart];
    if (m_chartStoredKeys.known(id))
        return id;
    const Cell cell = chart == YearRow::kNoText ? Cell() : Cell::ofText(chart);
    const std::string key = CellText::columnKey(m_pool, cell, m_practice.chartRules);
    id = key.empty() ? 0 : keyId(key);
    return id;
}

uint32_t CandidatePass::procedureKey(uint32_t procedure)
{
    return textKey(m_procedureKeys, procedure, m_measures.codeRules, 0);
}

int32_t CandidatePass::confirmingRow(uint32_t group, uint32_t measureRow)
{
    // What a same-day group gives a measure does not change during a run: a large group's
    // answer is kept, so that each pair is looked at once however many rows of the group ask.
    // A small group is looked through again: that costs less than a lookup among every group's.
    const uint32_t measure = m_measureParameterKey[measureRow];
    const uint32_t begin = m_groupStart[group], end = m_groupStart[group + 1];
    const bool kept = end - begin > kSmallGroup;
    const uint64_t memo = uint64_t(group) << 32 | measure;
    if (const int32_t* known = kept ? m_confirming.find(memo) : nullptr)
        return *known;
    int32_t found = -1;
    for (uint32_t k = begin; k < end; ++k) {
        const uint32_t row = m_groupRows[k];
        const uint32_t code = procedureKey(m_practice.rows[row].procedure);
        if (m_procedures.contains(uint64_t(measure) << 32 | code)) {
            found = int32_t(row);
            break;
        }
    }
    if (kept)
        m_confirming.insert(memo, found);
    return found;
}

qint64 CandidatePass::integerOf(const Cell& cell, const QString& field) const
{
    int64_t value = 0;
    QString bad;
    if (!CellText::integer(m_pool, cell, value, bad))
        throw ConversionError(
            QStringLiteral("qryMWTRN: The value '%1' of field %2 is not an integer")
                .arg(bad, field));
    return value;
}

void CandidatePass::find(const std::function<void()>& pump)
{
    const std::vector<YearRow>& rows = m_practice.rows;

    // The same-day groups, each row in the order read. The rows come by date, so they are made
    // a day at a time: a day's charts fit in a small map.
    std::vector<uint32_t> groupOf(rows.size(), UINT32_MAX);
    // The group a row's chart number finds on its day, as a parameter: UINT32_MAX for none.
    std::vector<uint32_t> foundGroup(rows.size(), UINT32_MAX);
    // The chart number as the results store it, of the rows that find a group: the walk reads
    // it in the rows' order instead of looking it up by text all over memory.
    std::vector<uint32_t> resultChart(rows.size(), 0);
    std::vector<uint32_t> sizes;
    std::unordered_map<uint32_t, uint32_t> dayGroups; // chart key -> group
    for (size_t begin = 0; begin < rows.size();) {
        size_t end = begin;
        while (end < rows.size() && rows[end].day == rows[begin].day)
            ++end;
        if (pump)
            pump();
        dayGroups.clear();
        for (size_t r = begin; r < end; ++r) {
            const uint32_t chart = chartStoredKey(rows[r].chart);
            if (chart == 0)
                continue; // a NULL chart number equals nothing
            const auto [at, added] = dayGroups.try_emplace(chart, uint32_t(sizes.size()));
            if (added)
                sizes.push_back(0);
            groupOf[r] = at->second;
            ++sizes[at->second];
        }
        for (size_t r = begin; r < end; ++r) {
            const auto found = dayGroups.find(chartParameterKey(rows[r].chart));
            if (found != dayGroups.end()) {
                foundGroup[r] = found->second;
                resultChart[r] = chartResultKey(rows[r].chart);
            }
        }
        begin = end;
    }
    // Each row's chart number's text, looked up once in the rows' order: the list reads it
    // in the walk's order, which visits the rows again and again.
    m_chartText.resize(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        m_chartText[r] =
            rows[r].chart == YearRow::kNoText ? nullptr : m_pool.address(rows[r].chart);
    m_groupStart.assign(sizes.size() + 1, 0);
    for (size_t g = 0; g < sizes.size(); ++g)
        m_groupStart[g + 1] = m_groupStart[g] + sizes[g];
    m_groupRows.resize(m_groupStart.back());
    std::vector<uint32_t> fill(m_groupStart.begin(), m_groupStart.end() - 1);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (groupOf[r] != UINT32_MAX)
            m_groupRows[fill[groupOf[r]]++] = uint32_t(r);
    }
    groupOf = {};

    // The walk: the first diagnosis column keeps type A only, the others every type below I.
    // Its eight branches are gathered in one pass over the rows.
    std::vector<uint32_t> branches[8];
    for (size_t r = 0; r < rows.size(); ++r) {
        const YearRow& row = rows[r];
        for (uint32_t branch = 0; branch < 8; ++branch) {
            if ((row.filled & (1u << branch)) && (branch > 0 || row.typeA))
                branches[branch].push_back(uint32_t(r) << 3 | branch);
        }
    }
    m_walk.clear();
    for (std::vector<uint32_t>& branch : branches) {
        m_walk.insert(m_walk.end(), branch.begin(), branch.end());
        branch = {};
    }

    m_walkMeasures.assign(m_walk.size(), nullptr);
    FlatMap64<bool> recorded; // (chart, measure) as the results store them
    for (size_t n = 0; n < m_walk.size(); ++n) {
        if (n % kRowsPerPump == 0 && pump)
            pump();
        // The recorded pairs of a large year lie all over memory: the pair of a row a few
        // steps ahead is fetched while this one is decided.
        if (n + kPairsAhead < m_walk.size()) {
            const uint32_t ahead = m_walk[n + kPairsAhead];
            const YearRow& aheadRow = rows[ahead >> 3];
            const std::vector<uint32_t>& aheadMeasures = measuresOf(aheadRow, int(ahead & 7));
            if (!aheadMeasures.empty() && foundGroup[ahead >> 3] != UINT32_MAX)
                recorded.prefetch(uint64_t(resultChart[ahead >> 3]) << 32 |
                                  m_measureStoredKey[aheadMeasures.front()]);
        }
        const uint32_t r = m_walk[n] >> 3;
        const YearRow& row = rows[r];
        const std::vector<uint32_t>& measures = measuresOf(row, int(m_walk[n] & 7));
        m_walkMeasures[n] = &measures;
        const uint32_t group = foundGroup[r];
        if (measures.empty() || group == UINT32_MAX)
            continue;
        for (const uint32_t m : measures) {
            const uint64_t pair = uint64_t(resultChart[r]) << 32 | m_measureStoredKey[m];
            if (recorded.contains(pair))
                continue;
            const int32_t confirming = confirmingRow(group, m);
            if (confirming < 0)
                continue;
            integerOf(row.caseNumber, QStringLiteral("Case Number"));
            integerOf(row.claimNumber, QStringLiteral("Claim Number"));
            recorded.insert(pair, true);
            m_confirmed.push_back({uint32_t(n), m, uint32_t(confirming)});
        }
    }
    m_nextConfirmed = 0;
    // What only the matching needed goes before the writing starts.
    m_confirming = FlatMap64<int32_t>();
    std::vector<uint32_t>().swap(m_groupStart);
    std::vector<uint32_t>().swap(m_groupRows);
}

uint32_t CandidatePass::carrierOf(const YearRow& row)
{
    if (!CellText::followable(m_pool, row.claimNumber))
        return YearRow::kNoText;
    ClaimKey claim = ClaimKey::of(m_pool, row.claimNumber, m_practice.claimRules, true);
    if (const uint32_t* known = m_carriers.find(claim))
        return *known;
    uint32_t name = YearRow::kNoText;
    const Cell* carrier = m_practice.claimCarrier.find(claim);
    if (carrier && CellText::followable(m_pool, *carrier)) {
        const auto found = m_practice.carrierName.find(
            CellText::parameterKey(m_pool, *carrier, m_practice.carrierRules));
        if (found != m_practice.carrierName.end())
            name = found->second;
    }
    m_carriers.add(std::move(claim), name);
    return name;
}

void CandidatePass::appendListed(std::string& out, const Cell& cell) const
{
    switch (cell.kind) {
    case Cell::Null:
        return;
    case Cell::Text: {
        appendListValue(out, CellText::withoutTrailingBlanks(m_pool.text(cell.text)));
        return;
    }
    case Cell::Integer:
        out += std::to_string(cell.integer);
        return;
    default:
        appendListValue(out, utf8Of(CellText::display(m_pool, cell)));
    }
}

void CandidatePass::prefetchAhead(size_t n) const
{
    constexpr size_t kRowsAhead = 16, kTextsAhead = 8;
    if (n + kRowsAhead < m_walk.size()) {
        const char* row =
            reinterpret_cast<const char*>(&m_practice.rows[m_walk[n + kRowsAhead] >> 3]);
        __builtin_prefetch(row);
        __builtin_prefetch(row + sizeof(YearRow) - 1);
    }
    if (n + kTextsAhead < m_walk.size()) {
        if (const char* chart = m_chartText[m_walk[n + kTextsAhead] >> 3])
            __builtin_prefetch(chart - sizeof(uint32_t));
    }
}

std::string_view CandidatePass::chartOf(uint32_t row) const
{
    if (!m_chartText[row])
        return std::string_view();
    return CellText::withoutTrailingBlanks(TextPool::textAt(m_chartText[row]));
}

void CandidatePass::emitRow(qint64 n, Sink& sink)
{
    prefetchAhead(size_t(n));
    const uint32_t r = m_walk[size_t(n)] >> 3;
    const YearRow& row = m_practice.rows[r];
    const std::vector<uint32_t>& measures = *m_walkMeasures[size_t(n)];
    if (measures.empty())
        return;
    const uint32_t carrier = carrierOf(row);
    const Cell carrierCell = carrier == YearRow::kNoText ? Cell() : Cell::ofText(carrier);
    const std::string_view chart = chartOf(r);
    std::string& listed = m_rowListed;
    listed.assign(1, '\t');
    appendListValue(listed, chart);
    for (const Cell* value : {&row.caseNumber, &row.claimNumber, &carrierCell}) {
        listed += '\t';
        appendListed(listed, *value);
    }
    for (const uint32_t m : measures) {
        m_line.assign(m_lineStart[m]);
        m_line += listed;
        sink.line(m_line);
        if (m_nextConfirmed >= m_confirmed.size())
            continue;
        const Confirmed& c = m_confirmed[m_nextConfirmed];
        if (c.walkRow != uint32_t(n) || c.measureRow != m)
            continue;
        ++m_nextConfirmed;
        Result result;
        result.topic = m_topicText[m];
        result.measure = m_measureText[m];
        if (!chart.empty())
            result.chart = QString::fromUtf8(chart.data(), qsizetype(chart.size()));
        result.caseNumber = integerOf(row.caseNumber, QStringLiteral("Case Number"));
        result.claimNumber = integerOf(row.claimNumber, QStringLiteral("Claim Number"));
        result.carrier = text(carrier);
        const Cell code = Cell::ofText(row.diagnosis[m_walk[size_t(n)] & 7]);
        const auto icd = m_practice.diagnosisIcd.find(
            CellText::parameterKey(m_pool, code, m_practice.diagnosisRules));
        result.diagnosis = text(icd->second);
        result.procedure = text(m_practice.rows[c.sameDayRow].procedure);
        sink.result(result);
    }
}
