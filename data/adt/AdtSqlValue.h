#pragma once

#include "AdtTableFile.h"

#include <QDate>
#include <QString>
#include <sqlite3.h>
#include <string>
#include <string_view>

// How the fields of a genuine table file look to SQL: declared column types, values handed to
// SQLite, and the keys that the column indexes file them under.
namespace AdtSqlValue {

// The declared type of the column of field f: "CHAR(n) COLLATE RTRIM", "DATE", "INTEGER", ...
QString declaredType(const AdtField& f);
// "name" with embedded quotes doubled.
QString quotedIdentifier(QString name);

// "YYYY-MM-DD" of a Julian day number into out (10 bytes); false outside the years 1 to 9999.
bool isoDate(int32_t jdn, char* out);
bool isoDate(const QDate& date, char* out);

// The value of field f of record as SQL sees it (see AdtFieldValue::read()), dates as ISO
// texts. Throws AppError for a field whose bytes do not decode, ConversionError for a date
// outside the years 1 to 9999.
void resultValue(sqlite3_context* ctx, AdtTableFile& file, int f, const char* record);

// The key an equality index files the value of field f of record under. Keys are coarser than
// SQL's equality (text upper-cased, numbers in one spelling): a lookup may find more rows than
// match, which SQLite then drops, but never fewer.
std::string recordKey(AdtTableFile& file, int f, const char* record);
// The key a parameter looks up in a column of type, after the column's affinity; false when no
// row can match it.
bool parameterKey(uint16_t type, sqlite3_value* v, std::string& key);

// A key of several columns is each column's key with its length before it, so that no two
// combinations make the same key; an index of one column keys the same way.
void appendKeyPart(std::string& key, std::string_view part);
// Appends recordKey(file, f, record) as a part.
void appendRecordKey(std::string& key, AdtTableFile& file, int f, const char* record);

} // namespace AdtSqlValue
