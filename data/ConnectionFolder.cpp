// A folder connection's free tables, all attached to the connection's one handle: read-write
// when this program made the file, else read-only; and the one transaction on that handle that
// holds the rows posted to them.

#include "Connection.h"

#include "AdtCatalog.h"
#include "AppError.h"
#include "ConnectionPrivate.h"
#include "FileFormat.h"
#include "SqliteUtil.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>
#include <utility>

using namespace SqliteUtil;
using namespace ConnectionInternals;

QString Connection::baseTableName(const QString& tableName)
{
    QString name = tableName;
    if (name.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

QString Connection::tableFilePath(const QString& tableName) const
{
    return QDir(d->path).absoluteFilePath(baseTableName(tableName) + QStringLiteral(".adt"));
}

void Connection::attachFile(const QString& base, const QString& filePath)
{
    // A file is attached outside any transaction: the engine cannot serve a copy in memory of a
    // file it has read in an open transaction, and an attached file must be detachable.
    const QString native = QDir::toNativeSeparators(filePath);
    const QString prefix = native + QStringLiteral(": ");
    settleWrites(prefix);
    const QString schema = QStringLiteral("t%1").arg(++d->attachCounter);
    auto detach = [&] {
        sqlite3_exec(d->db, QStringLiteral("DETACH DATABASE %1").arg(schema).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    };
    auto pragma = [&](const char* setting) {
        exec(d->db, QStringLiteral("PRAGMA %1.%2").arg(schema, QLatin1String(setting)), prefix);
    };

    Attached entry;
    entry.schema = schema;
    // Decided before the file is attached: once read, it could not be attached anew while
    // any statement of the handle is still reading.
    const bool genuine = detectFileFormat(filePath) == FileFormat::AdtTable;
    const bool writable =
        !genuine && (d->created.contains(QFileInfo(filePath).absoluteFilePath()) ||
                     headerApplicationId(filePath) == CreatedTableMark);
    if (genuine) {
        // A genuine table file, only ever read: copied into a schema of its own in memory,
        // copied again when the file has changed (attachTableFile()).
        const QFileInfo read(filePath);
        exec(d->db, QStringLiteral("ATTACH DATABASE ':memory:' AS %1").arg(schema), prefix);
        try {
            AdtCatalog::copyTable(d->db, schema, base, filePath);
        } catch (...) {
            detach();
            throw;
        }
        // The file as it was when it was attached: attachTableFile() compares it.
        entry.copied = true;
        entry.snapshotSize = read.size();
        entry.snapshotTime = read.lastModified();
    } else {
        sqlite3_stmt* stmt =
            prepare(d->db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema), prefix);
        bind(stmt, 1, uriFor(filePath, !writable));
        const int rc = sqlite3_step(stmt);
        const int code = sqlite3_errcode(d->db);
        const QString message = lastError(d->db);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            failTableFile(
                code, native,
                QStringLiteral("The table file cannot be opened: %1 (%2)").arg(native, message));
    }
    try {
        entry.table = findTable(d->db, schema, base, filePath);
        if (writable) {
            // The results table also holds the user's edits from the grid: each commit reaches
            // the disk before it returns, so a power cut cannot corrupt the file or take back a
            // committed edit. A run stays fast by committing its rows in groups.
            pragma("synchronous = FULL");
        }
        if (!genuine) {
            // Each new row is looked up by its key first, all over the file's index: with the
            // engine's default cache a large file is read from the system again and again. The
            // cache grows only as far as pages are read.
            pragma("cache_size = -65536");
        }
        d->attached.insert(base.toLower(), entry);
    } catch (...) {
        detach();
        throw;
    }
}

void Connection::attachTableFile(const QString& filePath, QString* schema, QString* tableName)
{
    const QFileInfo info(filePath);
    const QString base = info.completeBaseName();
    auto it = d->attached.constFind(base.toLower());
    // A genuine table's copy whose file has changed since it was copied goes: it is copied
    // again, with the file's fields as they are now.
    if (it != d->attached.constEnd() && it->copied &&
        !(info.exists() && info.size() == it->snapshotSize &&
          info.lastModified() == it->snapshotTime)) {
        releaseTable(base);
        it = d->attached.constEnd();
    }
    const QString native = QDir::toNativeSeparators(filePath);
    const QString problem = fileProblem(filePath);
    if (!problem.isEmpty())
        throw DatabaseError(QStringLiteral("The table file %1: %2").arg(problem, native));
    if (it == d->attached.constEnd()) {
        attachFile(base, filePath);
        it = d->attached.constFind(base.toLower());
    } else {
        // Attached before: the file must still be readable now (another program may lock it).
        findTable(d->db, it->schema, base, filePath);
    }
    if (schema)
        *schema = it->schema;
    if (tableName)
        *tableName = it->table;
}

void Connection::releaseTable(const QString& tableName)
{
    if (!d->db)
        return;
    const QString key = baseTableName(tableName).toLower();
    const auto it = d->attached.find(key);
    if (it == d->attached.end())
        return;
    const QString prefix =
        QDir::toNativeSeparators(tableFilePath(tableName)) + QStringLiteral(": ");
    // The engine detaches no file that an open transaction holds: the posted rows go first.
    settleWrites(prefix);
    const QString schema = it->schema;
    d->attached.erase(it);
    exec(d->db, QStringLiteral("DETACH DATABASE %1").arg(schema), prefix);
}

void Connection::markCreated(const QString& filePath)
{
    d->created.insert(QFileInfo(filePath).absoluteFilePath());
}

int Connection::beginWrites(const Table* writer)
{
    const int rc = sqlite3_exec(d->db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        d->writer = writer;
    return rc;
}

const Table* Connection::writer() const
{
    return d->writer;
}

int Connection::commitWrites()
{
    if (!d->db || sqlite3_get_autocommit(d->db))
        return SQLITE_DONE;
    const int rc = sqlite3_exec(d->db, "COMMIT", nullptr, nullptr, nullptr);
    // Refused for a lock, the transaction stays open to be tried again; most other failures
    // have ended it, with its rows.
    if (sqlite3_get_autocommit(d->db))
        d->writer = nullptr;
    return rc == SQLITE_OK ? SQLITE_DONE : rc;
}

void Connection::rollbackWrites()
{
    if (d->db && !sqlite3_get_autocommit(d->db))
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    d->writer = nullptr;
}

QString Connection::takeLostWrites()
{
    return std::exchange(d->lostWrites, QString());
}

void Connection::settleWrites(const QString& prefix)
{
    const int rc = commitWrites();
    if (rc == SQLITE_DONE)
        return;
    if (!d->writer)
        d->lostWrites = lastError(d->db);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw DatabaseError(prefix + QStringLiteral("The posted rows cannot be committed: a table "
                                                    "file is locked by another user"));
    throw DatabaseError(prefix + lastError(d->db));
}
