/*
 * Binds one decoded field value to an SQLite statement parameter. The field is read into a scalar
 * through AdtFieldValue::read(), and each kind goes to the matching sqlite3_bind call. Day numbers
 * become ISO date texts.
 */
#include "AdtSqlValue.h"

#include "AdtFieldValue.h"
#include "AppError.h"

#include <QDate>
#include <cstdio>

void AdtSqlValue::bindValue(sqlite3_stmt* stmt, int index, AdtTableFile& file, int f,
                            const char* record)
{
    // Text or blob bytes of v may point into scratch, so scratch must outlive every bind below;
    // SQLITE_TRANSIENT makes SQLite copy them before it is freed.
    std::string scratch;
    const AdtScalar v = AdtFieldValue::read(file, f, record, scratch);
    // An empty view may have no data pointer, which SQLite would take for NULL.
    const char* bytes = v.bytes.empty() ? "" : v.bytes.data();
    switch (v.kind) {
    case AdtScalar::Null:
        sqlite3_bind_null(stmt, index);
        return;
    case AdtScalar::Text:
        sqlite3_bind_text(stmt, index, bytes, int(v.bytes.size()), SQLITE_TRANSIENT);
        return;
    case AdtScalar::Blob:
        sqlite3_bind_blob(stmt, index, bytes, int(v.bytes.size()), SQLITE_TRANSIENT);
        return;
    case AdtScalar::Integer:
        sqlite3_bind_int64(stmt, index, v.integer);
        return;
    case AdtScalar::Real:
        sqlite3_bind_double(stmt, index, v.real);
        return;
    case AdtScalar::Day: {
        // v.day is a Julian day number: 2451545 gives 2000-01-01, bound as "2000-01-01".
        const QDate date = QDate::fromJulianDay(v.day);
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            throw ConversionError(QStringLiteral("%1: field %2 holds a date outside the years 1 "
                                                 "to 9999")
                                      .arg(file.path(), file.fields()[size_t(f)].name));
        // Ten characters and the terminating NUL; years are limited to four digits above, so the
        // text always fits.
        char text[11];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
        sqlite3_bind_text(stmt, index, text, 10, SQLITE_TRANSIENT);
        return;
    }
    }
}
