#pragma once

// What the files of Connection share: its private state and a few helpers. Internal to data/.

#include "Connection.h"

#include "AppError.h"
#include "PathCheck.h"
#include "SqliteUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QtEndian>
#include <functional>
#include <sqlite3.h>

namespace ConnectionInternals {
using namespace SqliteUtil;

// A handle on a database in memory; failing, DatabaseError "<what> cannot be opened: <path> (...)".
sqlite3* openMemory(const QString& what, const QString& path);
// A genuine data dictionary, the dictionary and every table file it names checked, behind an
// in-memory handle that holds none of its tables (a run reads them from their files). Throws
// DatabaseError naming the dictionary or the table file at fault.
sqlite3* openGenuineDictionary(const QString& path);

struct Attached
{
    QString schema; // the attached database (in memory for a copy or a genuine file)
    QString table;  // as named inside the file
    // A genuine table, copied into memory: the file as it was when it was copied.
    bool copied = false;
    qint64 snapshotSize = -1;
    QDateTime snapshotTime;
};

// Why a path cannot be used as a file (a folder), worded for the user's message: "does not
// exist", "is a FIFO, not a file", ...; empty when it can.
inline QString fileProblem(const QString& path)
{
    return QString::fromStdWString(PathCheck::fileProblem(path.toStdWString()));
}
inline QString folderProblem(const QString& path)
{
    return QString::fromStdWString(PathCheck::folderProblem(path.toStdWString()));
}

// A handle on the practice dictionary.
inline void configureDictionary(sqlite3* db)
{
    configure(db);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    // Belt and braces beside the read-only open: no statement may change anything.
    sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    // Read through the system's cache, never mapped: a mapped page of a file that another
    // program truncates or copies over ends the process with SIGBUS, where a read gives an
    // error naming the file.
    sqlite3_exec(db, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
}

inline QString uriFor(const QString& filePath, bool readOnly)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    url.setQuery(readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
    return url.toString(QUrl::FullyEncoded);
}

// The first size bytes of a database file; empty when it is no database file.
inline QByteArray databaseHeader(const QString& filePath, int size)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(size);
    return header.size() == size && header.startsWith(QByteArrayLiteral("SQLite format 3"))
               ? header
               : QByteArray();
}

// How the practice dictionary is opened so that nothing is ever written beside it. A file in
// write-ahead-log mode would have the engine create its "-wal" and "-shm" files in the practice
// folder, and fail where the folder is read-only: with no log beside it, it is read as a file
// that does not change; with a log and its index beside it (the practice program has it open),
// through them. A log without its index cannot be read without writing one.
inline QString dictionaryUri(const QString& filePath)
{
    QString uri = uriFor(filePath, true);
    const QByteArray header = databaseHeader(filePath, 20); // its bytes 18 and 19 tell the mode
    if (header.isEmpty() || header.at(18) != 2 || header.at(19) != 2)
        return uri;
    const QFileInfo log(filePath + QStringLiteral("-wal"));
    if (!log.exists() || log.size() == 0)
        return uri + QStringLiteral("&immutable=1");
    if (QFileInfo::exists(filePath + QStringLiteral("-shm")))
        return uri;
    throw DatabaseError(QStringLiteral("The data dictionary has a write-ahead log without its "
                                       "index, which cannot be read without writing beside it: %1")
                            .arg(QDir::toNativeSeparators(filePath)));
}

// The application_id of a database file, from its header; 0 when it is no database file.
inline int headerApplicationId(const QString& filePath)
{
    const QByteArray header = databaseHeader(filePath, 72);
    return header.isEmpty() ? 0 : qFromBigEndian<qint32>(header.constData() + 68);
}

// A free table file the engine could not open or read: no database, locked by another program,
// or the other error.
[[noreturn]] inline void failTableFile(int code, const QString& nativePath, const QString& other)
{
    if (code == SQLITE_NOTADB)
        throw DatabaseError(QStringLiteral("The file is not a table file: %1").arg(nativePath));
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw DatabaseError(
            QStringLiteral("The table file is locked by another user: %1").arg(nativePath));
    throw DatabaseError(other);
}

// The table inside a free table file, found by name without regard to case; throws when the
// file is no database or holds no such table.
inline QString findTable(sqlite3* db, const QString& schema, const QString& wanted,
                         const QString& filePath)
{
    const QByteArray sql = QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' "
                                          "AND name = ?1 COLLATE NOCASE")
                               .arg(quoted(schema))
                               .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    QString found;
    if (rc == SQLITE_OK) {
        bind(stmt, 1, wanted);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            found = column(stmt, 0).toString();
    }
    const int code = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    const QString message = lastError(db);
    sqlite3_finalize(stmt);
    const QString path = QDir::toNativeSeparators(filePath);
    if (code != SQLITE_OK)
        failTableFile(code, path, QStringLiteral("%1: %2").arg(message, path));
    if (found.isEmpty())
        throw DatabaseError(
            QStringLiteral("The table file holds no table %1: %2").arg(wanted, path));
    return found;
}
} // namespace ConnectionInternals

struct Connection::Private
{
    QString path;
    sqlite3* db = nullptr;
    QHash<QString, ConnectionInternals::Attached> attached; // by lower-case base table name
    bool dictionary = false;
    // The dictionary is genuine: handle() is in memory and holds none of its tables.
    bool genuine = false;
    QSet<QString> created; // absolute file paths
    int attachCounter = 0;
    const Table* writer = nullptr; // whose rows the open transaction holds
    QString lostWrites;            // why an early commit lost the writer's rows
};
