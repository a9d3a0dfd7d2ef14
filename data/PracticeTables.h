#pragma once

// Reading the fields a run needs of a whole table, once, in the engine's order: from a SQLite
// handle with one plain SELECT, or straight from a genuine table file, a bounded block of
// records at a time.

#include "PracticeCells.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

class AdtTableFile;
struct sqlite3;

// One field read, and the dataset whose reads of it messages name ("qryMWTRN").
struct FieldRead
{
    QString name;
    QString reader;
    // Its text is read, so it must be valid (a field only compared is not decoded).
    bool decoded = true;
    // A date field: it comes as Cell::Day, or NULL.
    bool date = false;
};

// Only rows whose date field (the one marked date) lies between first and last, inclusive.
struct DayRange
{
    int32_t first = 0;
    int32_t last = 0;
};

class TableRows
{
public:
    using RowFn = std::function<void(const Cell* cells)>;

    // table of schema (empty: as an unqualified name finds it, a view included) on a SQLite
    // handle, rows in the order the engine gives them, or in rowid order when asked, and in
    // file order when limited to a range; file names the database in messages.
    static void readSqlite(sqlite3* db, const QString& schema, const QString& table,
                           bool rowidOrder, const QString& file,
                           const std::vector<FieldRead>& fields, const DayRange* range,
                           TextPool& pool, std::vector<ColumnRules>& rules, const RowFn& row,
                           const std::function<void()>& pump);

    // A genuine table file, its records in file order, deleted ones skipped.
    static void readGenuine(AdtTableFile& file, const QString& table,
                            const std::vector<FieldRead>& fields, const DayRange* range,
                            TextPool& pool, std::vector<ColumnRules>& rules, const RowFn& row,
                            const std::function<void()>& pump);
};
