#pragma once

#include "AppError.h"

#include <QStringList>
#include <sqlite3.h>

// Every row of sql on db, the text of its columns joined by '|'; a NULL reads as null. An error
// throws DatabaseError, which fails the running test.
inline QStringList sqlRows(sqlite3* db, const QString& sql, const QString& null = QString())
{
    sqlite3_stmt* stmt = nullptr;
    QStringList out;
    int rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            columns << (text ? QString::fromUtf8(text) : null);
        }
        out << columns.join(QLatin1Char('|'));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw DatabaseError(
            QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(sqlite3_errmsg(db))));
    return out;
}
