/*
 * Wraps the SQLite C API in helpers that turn each failure into a DatabaseError carrying the
 * engine's message. Database owns one connection. Prepared owns, through Statement, one statement
 * on a connection it does not own, and Statement finalizes whatever it holds when it is replaced
 * or destroyed. A writer opens a Database, builds Prepared statements on its handle, then binds
 * and calls execute once per row. Those statements must be gone before close(), because closing a
 * connection that still has unfinalized statements fails.
 */
#include "SqliteUtil.h"

#include "AppError.h"

#include <QFile>
#include <QStringDecoder>
#include <sqlite3.h>

namespace SqliteUtil {

void configure(sqlite3* db)
{
    // Long enough to ride out another program's brief write, short enough never to look hung.
    sqlite3_busy_timeout(db, 250);
    // Defensive mode stops statements from altering the file in ways that could corrupt it. The
    // two DQS settings reject double-quoted strings in schema and data statements alike.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
}

QString quoted(const QString& identifier)
{
    QString text = identifier;
    // For example, a"b becomes "a""b", so any name, quotes included, stays one identifier.
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

int longestDatabasePath()
{
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    // Eight bytes are kept back, the length of "-journal". For example, a limit of 512 leaves 504,
    // and 512 is also assumed when no default VFS is found.
    return (vfs ? vfs->mxPathname : 512) - int(sizeof "-journal" - 1);
}

QString lastError(sqlite3* db)
{
    // sqlite3_open_v2 leaves a null handle only when it could not allocate one.
    if (!db)
        return QStringLiteral("out of memory");
    return QString::fromUtf8(sqlite3_errmsg(db));
}

sqlite3_stmt* prepare(sqlite3* db, const QString& text, const QString& prefix)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // The statement is marked for long reuse. Only the first statement in text is prepared, and
    // any text after it is ignored.
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
        // On failure stmt may still be set, and finalizing null is harmless.
        sqlite3_finalize(stmt);
        throw DatabaseError(prefix + lastError(db));
    }
    return stmt;
}

void exec(sqlite3* db, const QString& text, const QString& prefix)
{
    char* message = nullptr;
    if (sqlite3_exec(db, text.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The error text is copied before sqlite3_free releases it; with no text the handle's
        // message is used.
        const QString error = message ? QString::fromUtf8(message) : lastError(db);
        sqlite3_free(message);
        throw DatabaseError(prefix + error);
    }
}

void bind(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    // A null QVariant of any type binds NULL before its type is looked at.
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since bytes is destroyed on return.
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        // A date converts to its ISO text, "2016-01-05".
        const QByteArray utf8 = rightTrimmed(value.toString()).toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

QVariant column(sqlite3_stmt* stmt, int index, bool* badText)
{
    if (badText)
        *badText = false;
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        // Stateless decodes the column as one whole piece, so hasError reports any invalid byte
        // sequence in it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = utf8.decode(QByteArrayView(text, sqlite3_column_bytes(stmt, index)));
        if (badText)
            *badText = utf8.hasError();
        return QVariant(std::move(decoded));
    }
    case SQLITE_BLOB: {
        const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, index));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, index)));
    }
    default:
        // A NULL column, and any other type, gives an invalid QVariant.
        return QVariant();
    }
}

QString rightTrimmed(const QString& text)
{
    qsizetype end = text.size();
    // Only spaces are dropped, not tabs. For example, "ab  " becomes "ab", and a text without
    // trailing spaces is returned unchanged without a copy.
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return end == text.size() ? text : text.left(end);
}

void appendStoredUtf8(std::string& out, const QString& text)
{
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype size = text.size();
    while (size > 0 && chars[size - 1] == u' ')
        --size;
    qsizetype n = 0;
    // The leading ASCII run is copied byte by byte. The first non-ASCII character ends it, and
    // everything from there is converted once. For example, "Müller " copies "M", then converts
    // "üller".
    for (; n < size && chars[n] < 0x80; ++n)
        out += char(chars[n]);
    if (n < size) {
        const QByteArray rest = QStringView(text).mid(n, size - n).toUtf8();
        out.append(rest.constData(), size_t(rest.size()));
    }
}

QDate parseIsoDate(const QString& text)
{
    if (text.size() < 10)
        return QDate();
    // "2016-01-05T10:00" and "2016-01-05 10:00" pass, while "2016-01-050" is rejected here instead
    // of being read as a date.
    if (text.size() > 10 && text.at(10) != QLatin1Char(' ') && text.at(10) != QLatin1Char('T'))
        return QDate();
    return QDate::fromString(text.left(10), Qt::ISODate);
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::reset(sqlite3_stmt* stmt)
{
    // Resetting to the pointer already held does not finalize it.
    if (m_stmt != stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = stmt;
}

namespace {

DatabaseError fileError(sqlite3* db, const QString& name, const QString& what)
{
    return DatabaseError(QStringLiteral("%1: %2: %3").arg(name, what, lastError(db)));
}

} // namespace

Database::Database(const QString& path, Mode mode) : m_path(path)
{
    const int flags = mode == Mode::ReadOnly    ? SQLITE_OPEN_READONLY
                      : mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE
                                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Even on failure sqlite3_open_v2 may leave a handle, which carries the message. The error is
    // built from it before the handle is closed.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const DatabaseError error = fileError(m_db, path, QStringLiteral("cannot open"));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw error;
    }
    // From here on, errors report extended codes such as SQLITE_BUSY_SNAPSHOT rather than only the
    // primary code.
    sqlite3_extended_result_codes(m_db, 1);
}

Database::~Database()
{
    sqlite3_close(m_db);
}

void Database::exec(const QString& sql)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("%1: the file is closed").arg(m_path));
    SqliteUtil::exec(m_db, sql, m_path + QStringLiteral(": "));
}

void Database::close()
{
    // A failed close throws before m_db is cleared, so the destructor tries to close the handle
    // again.
    if (m_db && sqlite3_close(m_db) != SQLITE_OK)
        throw fileError(m_db, m_path, QStringLiteral("cannot close"));
    m_db = nullptr;
}

Prepared::Prepared(sqlite3* db, const QString& sql, const QString& fileName)
    : m_db(db), m_fileName(fileName)
{
    m_stmt.reset(
        prepare(db, sql, QStringLiteral("%1: cannot prepare \"%2\": ").arg(fileName, sql)));
}

void Prepared::bindText(int index, const QString& value)
{
    bindText(index, value.toUtf8());
}

void Prepared::bindText(int index, const QByteArray& utf8)
{
    // A null QByteArray is passed as "", because a null pointer would bind NULL instead of empty
    // text.
    if (sqlite3_bind_text(m_stmt.get(), index, utf8.isNull() ? "" : utf8.constData(),
                          int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw fileError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void Prepared::bindInt(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt.get(), index, value) != SQLITE_OK)
        throw fileError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void Prepared::bindDouble(int index, double value)
{
    if (sqlite3_bind_double(m_stmt.get(), index, value) != SQLITE_OK)
        throw fileError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void Prepared::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt.get(), index) != SQLITE_OK)
        throw fileError(m_db, m_fileName, QStringLiteral("cannot bind a value"));
}

void Prepared::execute()
{
    const int rc = sqlite3_step(m_stmt.get());
    // The step's result is kept before the reset, so the statement is ready for the next row. Its
    // bindings stay until they are bound again.
    sqlite3_reset(m_stmt.get());
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw fileError(m_db, m_fileName, QStringLiteral("cannot write"));
}

} // namespace SqliteUtil
