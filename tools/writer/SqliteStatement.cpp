/*
 * Wraps one prepared sqlite3_stmt on a connection it does not own. Each bind checks its result,
 * and execute() steps once and then resets, so one statement is bound and run again for every row.
 * Errors name the file given at construction.
 */
#include "SqliteStatement.h"

#include "AppError.h"

#include <sqlite3.h>

namespace {

DatabaseError statementError(sqlite3* db, const QString& fileName, const QString& what)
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
    // The byte length is passed explicitly, and PERSISTENT tells SQLite the statement will be
    // reused many times.
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &m_stmt, nullptr) != SQLITE_OK)
        throw statementError(m_db, m_fileName, QStringLiteral("cannot prepare \"%1\"").arg(sql));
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
    // A null QByteArray is bound as "" with length 0, so it gives empty text rather than NULL.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the QString overload passes a
    // temporary.
    if (sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        throw statementError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void SqliteStatement::bindInt(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        throw statementError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void SqliteStatement::bindDouble(int index, double value)
{
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        throw statementError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void SqliteStatement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        throw statementError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void SqliteStatement::execute()
{
    const int rc = sqlite3_step(m_stmt);
    // The reset runs whatever the step returned, so a failed row does not leave the statement
    // mid-run. The bindings survive the reset.
    sqlite3_reset(m_stmt);
    // SQLITE_ROW also counts as success, though only the first row is stepped.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw statementError(m_db, m_fileName, QStringLiteral("cannot write"));
}
