/*
 * Owns one sqlite3 connection, opened read-write and creating the file if needed. Every failure
 * becomes a DatabaseError that names the file. close() lets the caller release the handle early;
 * after that, exec() throws, and the destructor's sqlite3_close on a null handle does nothing.
 */
#include "SqliteFile.h"

#include "AppError.h"

#include <QFile>
#include <sqlite3.h>

namespace {

DatabaseError sqliteError(sqlite3* db, const QString& fileName, const QString& what)
{
    // The handle is null only when SQLite could not allocate one, so there is no message to ask it
    // for.
    const QString reason =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    return DatabaseError(QStringLiteral("%1: %2: %3").arg(fileName, what, reason));
}

} // namespace

SqliteFile::SqliteFile(const QString& path) : m_path(path)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // A failed open can still return a handle, so its message is read before the handle is closed.
    if (rc != SQLITE_OK) {
        const DatabaseError error = sqliteError(m_db, path, QStringLiteral("cannot open"));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw error;
    }
    // Turns on extended result codes, so SQLite reports its finer-grained error codes on this
    // connection.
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
    // If closing fails, m_db is kept, so the destructor tries to close it again.
    if (m_db && sqlite3_close(m_db) != SQLITE_OK)
        throw sqliteError(m_db, m_path, QStringLiteral("cannot close"));
    m_db = nullptr;
}
