#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement of a SqliteFile, meant to be bound, stepped and reset many times.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, const QString& sql, const QString& fileName);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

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
    sqlite3_stmt* m_stmt = nullptr;
    QString m_fileName;
};
