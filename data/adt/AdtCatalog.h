#pragma once

#include <QString>

struct sqlite3;

// Makes genuine table files readable by SQL on a handle: every table of a genuine data
// dictionary, or one free table file, as a virtual table of a schema of the handle.
namespace AdtCatalog {

// Every table the dictionary at path names, under its own name in schema ("main", "temp" or an
// attached database). Throws DatabaseError naming the file at fault: the dictionary, or a table
// file that is missing or not a table.
void showDictionary(sqlite3* db, const QString& schema, const QString& path);

// The table file at path as table name in schema.
void showTable(sqlite3* db, const QString& schema, const QString& name, const QString& path);

} // namespace AdtCatalog
