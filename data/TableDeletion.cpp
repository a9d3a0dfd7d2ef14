// Deleting a table with its files, once no other program holds the file.

#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "TablePrivate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <sqlite3.h>

sqlite3* Table::lockForDeletion(const QString& path, int waitMilliseconds,
                                const std::function<void()>& pump)
{
    // Only a table file can hold the engine's locks; anything else goes as it is.
    if (!QFileInfo(path).isFile())
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return db;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            // Not a table file the engine can lock (not a database at all): nothing to wait for.
            sqlite3_close_v2(db);
            return nullptr;
        }
        if (waited.elapsed() >= waitMilliseconds) {
            sqlite3_close_v2(db);
            fail(QStringLiteral("The table file is locked by another program and cannot be "
                                "deleted: %1")
                     .arg(QDir::toNativeSeparators(path)));
        }
        if (pump)
            pump();
        QThread::msleep(10);
    }
}

void Table::deleteTable(int waitMilliseconds, const std::function<void()>& pump)
{
    if (isActive())
        fail(QStringLiteral("The table must be closed before it is deleted: %1").arg(d->tableName));
    Connection* conn = connection();
    conn->connect();
    if (conn->isDictionary())
        fail(QStringLiteral("The tables of the data dictionary cannot be deleted: %1")
                 .arg(QDir::toNativeSeparators(conn->connectPath())));
    const QString path = conn->tableFilePath(d->tableName);
    const QString native = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path))
        fail(QStringLiteral("The table file does not exist: %1").arg(native));
    try {
        // Rows posted to the file go with it, not after it.
        conn->releaseTable(d->tableName);
    } catch (const DatabaseError& e) {
        fail(e.message());
    }
    // Held while the file goes: a program that has it open sees its transaction refused
    // rather than lost with the file.
    sqlite3* lock = lockForDeletion(path, waitMilliseconds, pump);
    const bool removed = QFile::remove(path);
    sqlite3_close_v2(lock);
    if (!removed)
        fail(QStringLiteral("The table file cannot be deleted: %1").arg(native));
    QFile::remove(path.chopped(4) + QStringLiteral(".adi"));
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}
