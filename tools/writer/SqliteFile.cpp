#include "SqliteFile.h"

#include "AppError.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace {

DatabaseError sqliteError(sqlite3* db, const QString& fileName, const QString& what)
{
    const QString reason =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    return DatabaseError(QStringLiteral("%1: %2: %3").arg(fileName, what, reason));
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql, const QString& fileName)
    : m_db(db), m_fileName(fileName)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &m_stmt, nullptr) != SQLITE_OK)
        throw sqliteError(m_db, m_fileName, QStringLiteral("cannot prepare \"%1\"").arg(sql));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bindText(int index, const QString& value)
{
    bindText(index, value.toUtf8());
}

void SqliteStatement::bindText(int index, const QByteArray& utf8)
{
    if (sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        throw sqliteError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void SqliteStatement::bindInt(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        throw sqliteError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void SqliteStatement::bindDouble(int index, double value)
{
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        throw sqliteError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void SqliteStatement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        throw sqliteError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void SqliteStatement::execute()
{
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw sqliteError(m_db, m_fileName, QStringLiteral("cannot write"));
}

SqliteFile::SqliteFile(const QString& path) : m_path(path)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const DatabaseError error = sqliteError(m_db, path, QStringLiteral("cannot open"));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteFile::~SqliteFile()
{
    sqlite3_close(m_db);
}

void SqliteFile::exec(const QString& sql)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("%1: the file is closed").arg(m_path));
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        throw DatabaseError(QStringLiteral("%1: %2").arg(m_path, reason));
    }
}

void SqliteFile::close()
{
    if (m_db && sqlite3_close(m_db) != SQLITE_OK)
        throw sqliteError(m_db, m_path, QStringLiteral("cannot close"));
    m_db = nullptr;
}
