/*
 * Copies a table file into an SQLite table. copyTable builds a CREATE TABLE and a matching INSERT
 * from the fields that pass requireReadable, then steps the insert once for each record that
 * forEachRecord hands over. bindValue turns each decoded field into one SQLite binding. Parameter
 * 1 is always the rowid and field parameters start at 2 in the order the fields were kept, so the
 * copied vector maps a parameter position back to its field index.
 */
#include "AdtCatalog.h"

#include "AdtFieldValue.h"
#include "AdtTableFile.h"
#include "AppError.h"
#include "SqliteUtil.h"

#include <QDate>
#include <sqlite3.h>

using namespace SqliteUtil;

void AdtCatalog::copyTable(sqlite3* db, const QString& schema, const QString& name,
                           const QString& path)
{
    AdtTableFile file(path);
    std::vector<int> copied;
    // names and values start with the rowid column bound to ?1, so each kept field's placeholder
    // is one past its position in copied.
    QStringList columns, names{QStringLiteral("_rowid_")}, values{QStringLiteral("?1")};
    for (int f = 0; f < int(file.fields().size()); ++f) {
        try {
            // A field that requireReadable rejects is skipped rather than failing the copy;
            // columns, names and values stay aligned because all three grow only after this check
            // passes.
            file.requireReadable(f);
        } catch (const AppError&) {
            continue;
        }
        const AdtField& field = file.fields()[size_t(f)];
        copied.push_back(f);
        columns << quoted(field.name) + QLatin1Char(' ') +
                       Adt::declaredType(field.type, field.length);
        names << quoted(field.name);
        // After push_back, copied.size() + 1 is the field's parameter: the first kept field gets
        // ?2 and the second ?3, even when an unreadable field lies between them.
        values << QStringLiteral("?%1").arg(copied.size() + 1);
    }
    const QString table = quoted(schema) + QLatin1Char('.') + quoted(name);
    const QString comma = QStringLiteral(", ");
    exec(db, QStringLiteral("CREATE TABLE %1(%2)").arg(table, columns.join(comma)), QString());
    Statement insert(prepare(db,
                             QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                 .arg(table, names.join(comma), values.join(comma)),
                             QString()));
    file.forEachRecord([&](uint32_t number, const char* record) {
        // Record numbers count from 0 and rowids from 1, so record 0 becomes rowid 1.
        sqlite3_bind_int64(insert.get(), 1, sqlite3_int64(number) + 1);
        for (size_t i = 0; i < copied.size(); ++i)
            bindValue(insert.get(), int(i) + 2, file, copied[i], record);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            throw DatabaseError(QStringLiteral("%1: %2").arg(path, lastError(db)));
        // Reset lets the one prepared statement run again for the next record; every parameter is
        // bound again for each record, so no value carries over.
        sqlite3_reset(insert.get());
    });
}

void AdtCatalog::bindValue(sqlite3_stmt* stmt, int index, AdtTableFile& file, int f,
                           const char* record)
{
    std::string scratch;
    // Text and blobs may point into scratch, which dies at return; SQLITE_TRANSIENT has SQLite
    // copy the bytes during the bind call.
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
        const QDate date = QDate::fromJulianDay(v.day);
        // A day number QDate cannot represent fails isValid; one it can represent must still fall
        // in a four-digit positive year.
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            throw ConversionError(QStringLiteral("%1: field %2 holds a date outside the years 1 "
                                                 "to 9999")
                                      .arg(file.path(), file.fields()[size_t(f)].name));
        bind(stmt, index, date);
        return;
    }
    }
}
