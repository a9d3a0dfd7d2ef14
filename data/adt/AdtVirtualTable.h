#pragma once

#include <QString>

struct sqlite3;

// Lets SQLite read a genuine table file as a table of its own, so that the statements of a
// folder's tables run over it unchanged: "CREATE VIRTUAL TABLE temp.X USING adt('/path/X.ADT')".
// Columns take the file's field names and types (AdtSqlValue), values as AdtFieldValue decodes
// them. A read goes through the file's records in their order, a block at a time, and skips deleted
// ones; a rowid (the record number + 1) reads its one record. SQLite itself filters and sorts, so
// the table suits the small tables it serves: a measure table or a results table. Each statement
// that starts to read looks at the file again: a changed file is read as it is now, and refused
// when its fields have changed. The file is only read.
namespace AdtVirtualTable {

// Makes the module "adt" known to db; throws DatabaseError when SQLite refuses.
void registerModule(sqlite3* db);

// The statement that shows the file at path as table name in schema.
QString createStatement(const QString& schema, const QString& name, const QString& path);

} // namespace AdtVirtualTable
