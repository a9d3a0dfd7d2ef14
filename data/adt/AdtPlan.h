#pragma once

#include <cstdint>
#include <vector>

struct AdtField;
struct sqlite3_index_info;

// How the virtual table over a genuine table file walks it for a statement.
namespace AdtPlan {

// How a cursor walks the table (xBestIndex's plan, in xFilter's idxNum): every record, one record
// by its rowid (its record number + 1), the records of one value of a column, or those of a range
// of a Date or integer column in the column's order. The low 16 bits hold the column + 1.
enum Plan : int {
    Scan = 0,
    Equal = 1 << 16,
    Range = 1 << 17,
    HasLow = 1 << 18,
    LowStrict = 1 << 19,
    HasHigh = 1 << 20,
    HighStrict = 1 << 21,
    Rowid = 1 << 22,
};

// Chooses the walk for the constraints and order of info (SQLite's xBestIndex): sets its
// idxNum (a Plan with the column + 1), idxStr (the columns of an equality, "3,5"), the
// arguments' places, the cost and whether the walk gives the order asked for.
void choose(const std::vector<AdtField>& fields, uint32_t recordCount, sqlite3_index_info* info);

} // namespace AdtPlan
