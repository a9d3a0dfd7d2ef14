#pragma once

#include <QString>

class AdtTableFile;
struct sqlite3;
struct sqlite3_stmt;

// Makes a genuine free table of a folder readable by SQL on a handle: a copy of its records in
// a table of an in-memory schema. Such tables are small (a measure table).
namespace AdtCatalog {

// Copies the table file at path into table name of schema: a column per field, with the type
// and collation Adt::declaredType gives, a row per record that is not deleted, its rowid the record
// number + 1. A field of a type this program cannot read is left out of the copy. Throws
// DatabaseError naming the file when it is missing or not a table, AppError naming the file and
// field when a value does not decode.
void copyTable(sqlite3* db, const QString& schema, const QString& name, const QString& path);

// Binds the value of field f of record as the copy holds it (see AdtFieldValue::read()), a date
// as its ISO text, to parameter index of stmt. Throws AppError for a field whose bytes do not
// decode, ConversionError for a date outside the years 1 to 9999.
void bindValue(sqlite3_stmt* stmt, int index, AdtTableFile& file, int f, const char* record);

} // namespace AdtCatalog
