/*
 * Builds two in-memory indexes over a table's records, each in one pass. AdtEqIndex hashes each
 * live record's key for the given columns, sorts the (hash, record) pairs and groups equal hashes
 * into runs of m_records. It finds a run through a linear-probing table of group numbers,
 * comparing only hashes, so callers must test keys again. AdtRangeIndex keeps (value, record)
 * pairs of one column sorted, and lowerBound and upperBound bracket a closed range by binary
 * search. Both skip deleted records, and the range index also skips each type's NULL marker.
 */
#include "AdtColumnIndex.h"

#include "AdtFormat.h"
#include "AdtRecords.h"
#include "AdtSqlValue.h"
#include "AdtTableFile.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string_view>

namespace {
uint64_t hashOf(const std::string& key)
{
    return std::hash<std::string_view>()(std::string_view(key));
}
} // namespace

AdtEqIndex::AdtEqIndex(AdtTableFile& file, const AdtRecords& records,
                       const std::vector<int>& columns)
{
    // Checked before the pass so that an unreadable column throws before any record is read.
    for (int column : columns)
        file.requireReadable(column);
    struct Entry
    {
        uint64_t hash;
        uint32_t record;
    };
    std::vector<Entry> entries;
    entries.reserve(records.count());
    std::string key;
    for (uint32_t r = 0; r < records.count(); ++r) {
        const char* record = records.record(r);
        if (AdtTableFile::isDeleted(record))
            continue;
        // key is reused across records to keep its buffer, and must be cleared because
        // appendRecordKey only appends.
        key.clear();
        for (int column : columns)
            AdtSqlValue::appendRecordKey(key, file, column, record);
        entries.push_back({hashOf(key), r});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Ordering by record within one hash keeps each group's records in file order.
        return a.hash != b.hash ? a.hash < b.hash : a.record < b.record;
    });
    m_records.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // A new group starts where the hash changes; first is the group's offset into m_records,
        // and count grows by one for each entry that follows.
        if (i == 0 || entries[i].hash != entries[i - 1].hash)
            m_groups.push_back({entries[i].hash, uint32_t(i), 0});
        ++m_groups.back().count;
        m_records.push_back(entries[i].record);
    }
    // The slot count is a power of two, at least 16 and at least twice the group count, so the
    // mask works and the table stays at most half full. For example, 20 groups give 16, then 32,
    // then 64 slots.
    size_t slotCount = 16;
    while (slotCount < m_groups.size() * 2)
        slotCount *= 2;
    m_slots.assign(slotCount, 0);
    for (size_t g = 0; g < m_groups.size(); ++g) {
        size_t slot = size_t(m_groups[g].hash) & (slotCount - 1);
        while (m_slots[slot])
            slot = (slot + 1) & (slotCount - 1);
        // g + 1 is stored so that 0 can mark an empty slot.
        m_slots[slot] = uint32_t(g + 1);
    }
}

void AdtEqIndex::find(const std::string& key, const uint32_t*& first, const uint32_t*& last) const
{
    const uint64_t hash = hashOf(key);
    const size_t mask = m_slots.size() - 1;
    // A miss leaves first equal to last, an empty range.
    first = last = m_records.data();
    // Probing stops at the first empty slot; because the table is at most half full, one always
    // exists, even with no groups at all.
    for (size_t slot = size_t(hash) & mask; m_slots[slot]; slot = (slot + 1) & mask) {
        const Group& group = m_groups[m_slots[slot] - 1];
        if (group.hash == hash) {
            first = m_records.data() + group.first;
            last = first + group.count;
            return;
        }
    }
}

bool AdtRangeIndex::servesType(uint16_t type)
{
    switch (type) {
    case Adt::Date:
    case Adt::Integer:
    case Adt::ShortInt:
    case Adt::AutoInc:
    case Adt::LongInt:
        return true;
    default:
        return false;
    }
}

AdtRangeIndex::AdtRangeIndex(AdtTableFile& file, const AdtRecords& records, int column)
{
    file.requireReadable(column);
    const AdtField& f = file.fields()[size_t(column)];
    m_entries.reserve(records.count());
    for (uint32_t r = 0; r < records.count(); ++r) {
        const char* record = records.record(r);
        if (AdtTableFile::isDeleted(record))
            continue;
        const auto* p = reinterpret_cast<const unsigned char*>(record) + f.offset;
        int64_t key = 0;
        switch (f.type) {
        case Adt::Date:
            // Each type has its own NULL marker: day 0 for Date, and the minimum value for
            // Integer, ShortInt and LongInt; such records get no entry.
            key = int32_t(Adt::u32(p));
            if (key == 0)
                continue;
            break;
        case Adt::Integer:
            key = int32_t(Adt::u32(p));
            if (key == INT32_MIN)
                continue;
            break;
        case Adt::ShortInt:
            key = int16_t(Adt::u16(p));
            if (key == INT16_MIN)
                continue;
            break;
        case Adt::AutoInc:
            // AutoInc is read unsigned with no NULL marker, so every value fits an int64 key and
            // is kept.
            key = Adt::u32(p);
            break;
        // Of the types servesType accepts, only LongInt is left for this branch.
        default: // LongInt
            key = int64_t(Adt::u64(p));
            if (key == INT64_MIN)
                continue;
        }
        m_entries.push_back({key, r});
    }
    // Records are unique: ordering by record within a key keeps the file's order there.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.record < b.record;
    });
}

const AdtRangeIndex::Entry* AdtRangeIndex::lowerBound(int64_t low) const
{
    // Points at the first entry whose key is at least low, or at end() when none is.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), low,
                                     [](const Entry& e, int64_t k) { return e.key < k; });
    return m_entries.data() + (it - m_entries.begin());
}

const AdtRangeIndex::Entry* AdtRangeIndex::upperBound(int64_t high) const
{
    // Points just past the last entry whose key is at most high, so that together with lowerBound
    // it brackets low <= key <= high.
    const auto it = std::upper_bound(m_entries.begin(), m_entries.end(), high,
                                     [](int64_t k, const Entry& e) { return k < e.key; });
    return m_entries.data() + (it - m_entries.begin());
}
