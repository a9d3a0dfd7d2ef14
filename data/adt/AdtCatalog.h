#pragma once

#include <QString>

struct sqlite3;

// Makes a genuine table file readable by SQL on a handle: a free table of a folder, as a
// virtual table of a schema of the handle.
namespace AdtCatalog {

// The table file at path as table name in schema. Throws DatabaseError naming the file when it
// is missing or not a table.
void showTable(sqlite3* db, const QString& schema, const QString& name, const QString& path);

} // namespace AdtCatalog
