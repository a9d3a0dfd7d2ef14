#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AdtRecords;
class AdtTableFile;

// The records of each value of one column, or of each combination of values of several, built
// on first use by one pass over the records: it serves equality on any columns. It files records
// by a hash of their key, so a lookup may give records of another key as well (every condition
// is tested again on each row); the records of one hash are in file order.
class AdtEqIndex
{
public:
    AdtEqIndex(AdtTableFile& file, const AdtRecords& records, const std::vector<int>& columns);
    // The records whose key hashes as key does, at [first, last): key is each column's key
    // (see AdtSqlValue::recordKey) appended by AdtSqlValue::appendKeyPart, in the columns' order.
    void find(const std::string& key, const uint32_t*& first, const uint32_t*& last) const;

private:
    // The records by hash, then by record; a group is the records of one hash, found through an
    // open-addressing table of group numbers + 1 (0: an empty slot).
    struct Group
    {
        uint64_t hash;
        uint32_t first;
        uint32_t count;
    };
    std::vector<uint32_t> m_records;
    std::vector<Group> m_groups;
    std::vector<uint32_t> m_slots;
};

// The records of a Date or integer column in the order of their values, then of the file, as an
// index on that column orders them; NULLs are left out, since no range holds them.
class AdtRangeIndex
{
public:
    struct Entry
    {
        int64_t key; // the day number of a date, the value of an integer
        uint32_t record;
    };

    AdtRangeIndex(AdtTableFile& file, const AdtRecords& records, int column);
    // Whether a column of this type can have one.
    static bool servesType(uint16_t type);
    // The entries with low <= key <= high.
    const Entry* lowerBound(int64_t low) const;
    const Entry* upperBound(int64_t high) const;
    const Entry* end() const { return m_entries.data() + m_entries.size(); }

private:
    std::vector<Entry> m_entries;
};
