#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <sqlite3.h>

#include "SqlRows.h"
#include "SqliteUtil.h"

// Read-only look into a file the tools wrote, through the project's SQLite helper. A probe that
// cannot open its file or run its text throws, which fails the running test.
class SqliteProbe
{
public:
    explicit SqliteProbe(const QString& path) : m_db(path, SqliteUtil::Database::Mode::ReadOnly) {}

    void attach(const QString& path, const QString& schema)
    {
        m_db.exec(QStringLiteral("ATTACH '%1' AS %2").arg(path, schema));
    }

    // Every row, its columns joined by '|'.
    QStringList rows(const QString& sql) const { return sqlRows(m_db.handle(), sql); }
    qint64 count(const QString& sql) const
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? -1 : r.constFirst().toLongLong();
    }
    // A hash of every row of the query, column by column with their storage types.
    QByteArray hash(const QString& sql) const
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db.handle(), sql.toUtf8().constData(), -1, &stmt, nullptr) !=
            SQLITE_OK)
            return {};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const char type = char('0' + sqlite3_column_type(stmt, i));
                h.addData(QByteArrayView(&type, 1));
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                h.addData(QByteArrayView(bytes, sqlite3_column_bytes(stmt, i)));
                h.addData(QByteArrayView("\x1f", 1));
            }
        }
        sqlite3_finalize(stmt);
        return h.result().toHex();
    }
    // The collation a column is declared with.
    QString collation(const QString& table, const QString& column) const
    {
        const char* collSeq = nullptr;
        if (sqlite3_table_column_metadata(m_db.handle(), nullptr, table.toUtf8().constData(),
                                          column.toUtf8().constData(), nullptr, &collSeq, nullptr,
                                          nullptr, nullptr) != SQLITE_OK)
            return QStringLiteral("<no column>");
        return QString::fromUtf8(collSeq);
    }
    // The declared type of a column, "<no column>" if there is none.
    QString type(const QString& table, const QString& column) const
    {
        const char* declType = nullptr;
        if (sqlite3_table_column_metadata(m_db.handle(), nullptr, table.toUtf8().constData(),
                                          column.toUtf8().constData(), &declType, nullptr, nullptr,
                                          nullptr, nullptr) != SQLITE_OK)
            return QStringLiteral("<no column>");
        return QString::fromUtf8(declType ? declType : "");
    }
    // The column lists of a table's indexes, each as "col1;col2".
    QStringList indexes(const QString& table) const
    {
        QStringList out;
        for (const QString& row :
             rows(QStringLiteral("SELECT name FROM pragma_index_list('%1')").arg(table)))
            out.append(
                rows(QStringLiteral("SELECT name FROM pragma_index_info('%1') ORDER BY seqno")
                         .arg(QString(row).replace(QLatin1Char('\''), QLatin1String("''"))))
                    .join(QLatin1Char(';')));
        return out;
    }

private:
    // Reading changes nothing the caller sees.
    mutable SqliteUtil::Database m_db;
};
