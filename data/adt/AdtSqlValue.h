#pragma once

#include "AdtTableFile.h"

#include <QString>
#include <sqlite3.h>

// How the fields of a genuine table file look to SQL: declared column types and the values
// bound for SQLite.
namespace AdtSqlValue {

// The declared type of the column of field f: "CHAR(n) COLLATE RTRIM", "DATE", "INTEGER", ...
QString declaredType(const AdtField& f);

// Binds the value of field f of record as SQL sees it (see AdtFieldValue::read()), dates as ISO
// texts, to parameter index of stmt. Throws AppError for a field whose bytes do not decode,
// ConversionError for a date outside the years 1 to 9999.
void bindValue(sqlite3_stmt* stmt, int index, AdtTableFile& file, int f, const char* record);

} // namespace AdtSqlValue
