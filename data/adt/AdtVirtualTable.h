#pragma once

#include <QString>

struct sqlite3;

// Lets SQLite read a genuine table file as a table of its own, so that query texts run over it
// unchanged: "CREATE VIRTUAL TABLE temp.MWTRN USING adt('/path/MWTRN.ADT')". Columns take the
// file's field names and types: text comes trimmed of trailing blanks (a NULL Character field as
// the empty string, as the stand-in stores it), dates as "YYYY-MM-DD", times of day as text,
// integers, reals and raw bytes as such. Character fields compare without trailing blanks,
// CICharacter fields also without regard to letter case. An equality on a column is answered
// through an index of that column built on its first use; anything else scans the file. The
// file is only read.
namespace AdtVirtualTable {

// Makes the module "adt" known to db; throws DatabaseError when SQLite refuses.
void registerModule(sqlite3* db);

// The statement that shows the file at path as table name in schema.
QString createStatement(const QString& schema, const QString& name, const QString& path);

// A table keeps the records it has read. After this call, each table looks again at its file
// when a statement next starts to read it with no other statement reading it: a file changed or
// replaced since is read anew (and refused when its fields have changed). Callers mark with it
// where a new read of the practice begins, such as a run.
void recheckFiles();

} // namespace AdtVirtualTable
