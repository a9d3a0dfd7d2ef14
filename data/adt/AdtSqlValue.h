#pragma once

#include "AdtTableFile.h"

#include <sqlite3.h>

// How the values of a genuine table file's fields are bound for SQLite.
namespace AdtSqlValue {

// Binds the value of field f of record as SQL sees it (see AdtFieldValue::read()), dates as ISO
// texts, to parameter index of stmt. Throws AppError for a field whose bytes do not decode,
// ConversionError for a date outside the years 1 to 9999.
void bindValue(sqlite3_stmt* stmt, int index, AdtTableFile& file, int f, const char* record);

} // namespace AdtSqlValue
