/*
 * Inserts a run's rows into the results table through one prepared statement on the connection's
 * own handle, and groups the inserts into transactions. Each add first calls begin, which opens a
 * group, or commits a group older than kGroupMilliseconds and opens a new one. flush commits
 * whatever group is open. checkGroup compares the connection's write epoch with the one saved at
 * begin, to notice a transaction that ended elsewhere on the connection. Every failure is thrown
 * as a DatabaseError that starts with the table's object name.
 */
#include "ResultsWriter.h"

#include "AppError.h"
#include "Connection.h"
#include "SqliteUtil.h"
#include "Table.h"

#include <QDir>
#include <chrono>
#include <sqlite3.h>

namespace {
// A group is committed at the first add after it has been open this many milliseconds; flush
// commits the rest.
constexpr qint64 kGroupMilliseconds = 1000;
}

ResultsWriter::ResultsWriter(Table& results, const QStringList& fields,
                             std::function<qint64()> clock)
    : m_results(results), m_count(int(fields.size())), m_texts(fields.size()),
      m_clock(std::move(clock))
{
    Connection& conn = *results.connection();
    const QString path = conn.tableFilePath(results.tableName());
    m_location = QDir::toNativeSeparators(path);
    QString schema, table;
    // The INSERT must name the table by the schema and table names that the attach gives back.
    conn.attachTableFile(path, &schema, &table);
    m_db = conn.handle();
    QStringList columns, params;
    // The parameters are numbered in field order, so add binds values[i] at i + 1; for example,
    // three fields give "(?1, ?2, ?3)".
    for (int i = 0; i < m_count; ++i) {
        columns << SqliteUtil::quoted(fields.at(i));
        params << QStringLiteral("?%1").arg(i + 1);
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1.%2 (%3) VALUES (%4)")
            .arg(SqliteUtil::quoted(schema), SqliteUtil::quoted(table),
                 columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    try {
        m_insert = SqliteUtil::prepare(m_db, sql, m_location + QStringLiteral(": "));
    } catch (const DatabaseError& e) {
        throw DatabaseError(m_results.objectName() + QStringLiteral(": ") + e.message());
    }
}

ResultsWriter::~ResultsWriter()
{
    sqlite3_finalize(m_insert);
}

qint64 ResultsWriter::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ResultsWriter::fail(int rc) const
{
    // The busy and locked codes read as a lock held by another user; any other code carries the
    // engine's last error message.
    const QString message =
        rc == SQLITE_BUSY || rc == SQLITE_LOCKED
            ? QStringLiteral("The table is locked by another user: %1").arg(m_location)
            : QStringLiteral("%1 (%2)").arg(SqliteUtil::lastError(m_db), m_location);
    throw DatabaseError(m_results.objectName() + QStringLiteral(": ") + message);
}

void ResultsWriter::checkGroup()
{
    Connection& conn = *m_results.connection();
    // There is nothing to check without an open group, and an unchanged epoch means that the
    // transaction begun here still stands.
    if (!m_open || m_epoch == conn.writeEpoch())
        return;
    // Another dataset of the connection, or the connection itself, ended the transaction.
    m_open = false;
    const QString lost = conn.lostWrites(m_epoch);
    // A group that ended elsewhere without lost rows only clears m_open, so the next begin opens a
    // fresh one.
    if (!lost.isEmpty())
        throw DatabaseError(
            m_results.objectName() +
            QStringLiteral(": The rows posted since the last commit were lost: %1 (%2)")
                .arg(lost, m_location));
}

void ResultsWriter::begin()
{
    checkGroup();
    // For example, a group started at 5000 ms meets an add at 6000 ms; 6000 - 5000 >= 1000, so it
    // is committed and a new group begins.
    if (m_open && now() - m_started >= kGroupMilliseconds)
        flush();
    if (m_open)
        return;
    Connection& conn = *m_results.connection();
    const int rc = conn.beginWrites();
    if (rc != SQLITE_OK)
        fail(rc);
    m_open = true;
    m_epoch = conn.writeEpoch();
    m_started = now();
}

void ResultsWriter::add(const QVariant* values)
{
    begin();
    sqlite3_reset(m_insert);
    for (int i = 0; i < m_count; ++i) {
        if (values[i].typeId() != QMetaType::QString) {
            SqliteUtil::bind(m_insert, i + 1, values[i]);
            continue;
        }
        // Bound in place from a buffer of the writer's that outlives the step.
        const QString& text = *static_cast<const QString*>(values[i].constData());
        std::string& utf8 = m_texts[size_t(i)];
        utf8.clear();
        // Trailing blanks are left out, so "AB  " is stored as "AB". An all-ASCII text is copied
        // one unit at a time, and the first non-ASCII unit redoes the whole text through
        // toStdString.
        const qsizetype size = SqliteUtil::lengthBeforeTrailingBlanks(text);
        const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
        qsizetype n = 0;
        while (n < size && chars[n] < 0x80)
            utf8 += char(chars[n++]);
        if (n < size)
            utf8 = text.left(size).toStdString();
        sqlite3_bind_text(m_insert, i + 1, utf8.data(), int(utf8.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(m_insert);
    // The statement is reset after the step as well, even when the step failed, so it is not left
    // running between rows.
    sqlite3_reset(m_insert);
    if (rc != SQLITE_DONE)
        fail(rc);
    emit m_results.rowPosted(sqlite3_last_insert_rowid(m_db), true);
}

void ResultsWriter::flush()
{
    checkGroup();
    if (!m_open)
        return;
    const int rc = m_results.connection()->commitWrites();
    // A commit refused for a lock leaves the transaction open to be tried again; any other
    // failure has ended it.
    if (rc == SQLITE_DONE || sqlite3_get_autocommit(m_db))
        m_open = false;
    if (rc != SQLITE_DONE)
        fail(rc);
}
