#include "AdtPlan.h"

#include "AdtColumnIndex.h"
#include "AdtFormat.h"
#include "AdtTableFile.h"

#include <algorithm>
#include <cmath>
#include <sqlite3.h>
#include <string>

using namespace AdtPlan;

namespace {
// Whether a walk gives the rows in the order asked for: every walk goes in file order, which is
// rowid order, within the values of its column (a range walks by value first; an equality has one
// value, which column may be ordered by when keyOrdered). Only ascending orders are served.
int walksInOrder(const sqlite3_index_info* info, int column, bool keyOrdered)
{
    for (int i = 0; i < info->nOrderBy; ++i) {
        const auto& term = info->aOrderBy[i];
        if (term.desc)
            return 0;
        if (term.iColumn < 0)
            return i == info->nOrderBy - 1 ? 1 : 0;
        if (term.iColumn != column || !keyOrdered || i > 0)
            return 0;
    }
    // An order by the column alone leaves rows of one value in any order: file order will do.
    return 1;
}
} // namespace

// A range of dates is walked in date order, as the practice's date index serves it, even beside
// an equality; otherwise an equality is looked up; a range of an integer column comes next; the
// rest scans the file.
void AdtPlan::choose(const std::vector<AdtField>& fields, uint32_t recordCount,
                     sqlite3_index_info* info)
{
    const double rows = std::max<double>(1, recordCount);
    int equal = -1;
    int rangeColumn = -1;
    int low = -1, high = -1;
    auto isRange = [](unsigned char op) {
        return op == SQLITE_INDEX_CONSTRAINT_GE || op == SQLITE_INDEX_CONSTRAINT_GT ||
               op == SQLITE_INDEX_CONSTRAINT_LE || op == SQLITE_INDEX_CONSTRAINT_LT;
    };
    // The column of the range: a Date column first, else an integer one.
    for (const bool dates : {true, false}) {
        for (int i = 0; i < info->nConstraint && rangeColumn < 0; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.iColumn < 0 || !isRange(c.op))
                continue;
            const uint16_t type = fields[size_t(c.iColumn)].type;
            if (AdtRangeIndex::servesType(type) && (type == Adt::Date) == dates)
                rangeColumn = c.iColumn;
        }
    }
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.iColumn < 0)
            continue;
        if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && equal < 0)
            equal = i;
        if (c.iColumn == rangeColumn && low < 0 &&
            (c.op == SQLITE_INDEX_CONSTRAINT_GE || c.op == SQLITE_INDEX_CONSTRAINT_GT))
            low = i;
        if (c.iColumn == rangeColumn && high < 0 &&
            (c.op == SQLITE_INDEX_CONSTRAINT_LE || c.op == SQLITE_INDEX_CONSTRAINT_LT))
            high = i;
    }
    // A row asked for by its rowid is read at once.
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.usable && c.iColumn < 0 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->idxNum = Rowid;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            info->orderByConsumed = 1;
            return;
        }
    }
    const bool dateRange = rangeColumn >= 0 && fields[size_t(rangeColumn)].type == Adt::Date;
    if (rangeColumn >= 0 && (dateRange || equal < 0)) {
        int plan = Range | (rangeColumn + 1);
        int arg = 0;
        if (low >= 0) {
            info->aConstraintUsage[low].argvIndex = ++arg;
            plan |= HasLow;
            if (info->aConstraint[low].op == SQLITE_INDEX_CONSTRAINT_GT)
                plan |= LowStrict;
        }
        if (high >= 0) {
            info->aConstraintUsage[high].argvIndex = ++arg;
            plan |= HasHigh;
            if (info->aConstraint[high].op == SQLITE_INDEX_CONSTRAINT_LT)
                plan |= HighStrict;
        }
        info->idxNum = plan;
        info->orderByConsumed = walksInOrder(info, rangeColumn, true);
        info->estimatedCost = rows / 4 + std::log2(rows);
        info->estimatedRows = sqlite3_int64(rows / 4);
        return;
    }
    if (equal >= 0) {
        // Every column with an equality is looked up at once, in the order of the columns: the
        // idxStr names them ("3,5"), the arguments come in that order.
        std::vector<int> columns, constraints;
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.iColumn < 0 || c.op != SQLITE_INDEX_CONSTRAINT_EQ ||
                std::find(columns.begin(), columns.end(), c.iColumn) != columns.end())
                continue;
            const auto at = std::lower_bound(columns.begin(), columns.end(), c.iColumn);
            constraints.insert(constraints.begin() + (at - columns.begin()), i);
            columns.insert(at, c.iColumn);
        }
        std::string list;
        for (size_t k = 0; k < columns.size(); ++k) {
            info->aConstraintUsage[constraints[k]].argvIndex = int(k) + 1;
            list += (k ? "," : "") + std::to_string(columns[k]);
        }
        info->idxStr = sqlite3_mprintf("%s", list.c_str());
        info->needToFreeIdxStr = 1;
        const int column = columns.front();
        info->idxNum = Equal | (column + 1);
        // Rows equal under a CICharacter field's collation may differ in case, which another
        // collation of the order could tell apart.
        info->orderByConsumed =
            columns.size() == 1 &&
            walksInOrder(info, column, fields[size_t(column)].type != Adt::CICharacter);
        // Each further column makes the lookup narrower.
        info->estimatedCost = 10 + std::log2(rows) - double(columns.size());
        info->estimatedRows = 10;
        return;
    }
    info->idxNum = Scan;
    info->orderByConsumed = walksInOrder(info, -1, false);
    info->estimatedCost = rows;
    info->estimatedRows = sqlite3_int64(rows);
    return;
}
