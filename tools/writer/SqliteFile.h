#pragma once

#include <QString>

struct sqlite3;

// One SQLite database file opened for writing. Errors raise DatabaseError naming the file.
class SqliteFile
{
public:
    explicit SqliteFile(const QString& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const QString& sql);
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }
    // Closes the handle now so that the file can be renamed; further use is an error.
    void close();

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};
