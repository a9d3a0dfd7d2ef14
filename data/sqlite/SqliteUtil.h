#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// The one set of helpers over the SQLite C API: for the client's classes in data/, for the tools
// that write practice files and for the tests that look into them.
namespace SqliteUtil {

// Settings every handle of the client gets: a short busy wait (a locked file is an error, never
// a hang), defensive mode, and no double-quoted strings (a misspelt "field" is an error, not a
// text constant).
void configure(sqlite3* db);

// "name" with embedded quotes doubled.
QString quoted(const QString& identifier);
// The longest path, in bytes, by which the engine opens a database file: its own limit, less the
// room it needs to name the file's journal beside it.
int longestDatabasePath();

// The engine's latest message on a handle.
QString lastError(sqlite3* db);

// Prepares text on db; throws DatabaseError(prefix + engine message) on failure.
sqlite3_stmt* prepare(sqlite3* db, const QString& text, const QString& prefix);
// Runs statements that return no rows; throws DatabaseError(prefix + message).
void exec(sqlite3* db, const QString& text, const QString& prefix);

void bind(sqlite3_stmt* stmt, int index, const QVariant& value);
// badText, when given, tells a text that is not valid UTF-8 (read with replacement characters).
QVariant column(sqlite3_stmt* stmt, int index, bool* badText = nullptr);

// Trailing blanks removed; fixed-width character fields are padded with them.
QString rightTrimmed(const QString& text);
// Appends text's UTF-8 without its trailing blanks, as a text field stores it; plain ASCII, most
// of what a run writes, is copied without a conversion.
void appendStoredUtf8(std::string& out, const QString& text);
// "YYYY-MM-DD", optionally followed by a time; an invalid QDate otherwise.
QDate parseIsoDate(const QString& text);

// Owns a prepared statement; finalizes it when replaced or destroyed.
class Statement
{
public:
    explicit Statement(sqlite3_stmt* stmt = nullptr) : m_stmt(stmt) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void reset(sqlite3_stmt* stmt = nullptr);
    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// A database file on a handle of its own, closed when this goes: for the writers of the tools
// and of the claims measure table, and the tests that read their files. Errors raise DatabaseError
// "<path>: <what>: <reason>".
class Database
{
public:
    enum class Mode { ReadOnly, ReadWrite, Create };
    explicit Database(const QString& path, Mode mode = Mode::Create);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Statements that return no rows.
    void exec(const QString& sql);
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }
    // Closes the handle now so that the file can be renamed; further use is an error.
    void close();

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

// A statement prepared once, then bound, run and reset many times, as a writer of many rows
// needs. Errors raise DatabaseError naming fileName.
class Prepared
{
public:
    Prepared(sqlite3* db, const QString& sql, const QString& fileName);
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // Parameters count from 1. Empty text binds an empty string, never NULL: the practice
    // system stores blank character fields as blanks.
    void bindText(int index, const QString& value);
    void bindText(int index, const QByteArray& utf8);
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindNull(int index);
    // Runs a statement that returns no rows, then resets it for the next binding.
    void execute();

private:
    sqlite3* m_db;
    Statement m_stmt;
    QString m_fileName;
};

} // namespace SqliteUtil
