// A folder connection's free tables: opened on handles of their own, attached to the
// connection's handle for query texts, copies in memory, and the pending writes of their files.

#include "Connection.h"

#include "AppError.h"
#include "ConnectionPrivate.h"
#include "FileCheck.h"
#include "FileFormat.h"
#include "Speedups.h"
#include "SqliteUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sqlite3.h>
#include <thread>

using namespace SqliteUtil;
using namespace ConnectionInternals;

QString Connection::tableFilePath(const QString& tableName) const
{
    return QDir(d->path).absoluteFilePath(baseTableName(tableName) + QStringLiteral(".adt"));
}

sqlite3* Connection::openFreeTable(const QString& filePath, QString* tableName)
{
    refreshCopy(filePath);
    commitPendingWrites(filePath);
    const QString native = QDir::toNativeSeparators(filePath);
    const QString problem = FileCheck::fileProblem(filePath);
    if (!problem.isEmpty())
        throw DatabaseError(QStringLiteral("The table file %1: %2").arg(problem, native));
    // A genuine table file is only ever read.
    if (detectFileFormat(filePath) == FileFormat::AdtTable)
        return openGenuineTable(filePath, tableName);
    const QString wanted = QFileInfo(filePath).completeBaseName();
    bool readOnly = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        const int rc =
            sqlite3_open_v2(uriFor(filePath, readOnly).toUtf8().constData(), &db,
                            SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                                (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE),
                            nullptr);
        if (rc != SQLITE_OK) {
            const QString message = lastError(db);
            sqlite3_close_v2(db);
            throw DatabaseError(
                QStringLiteral("The table file cannot be opened: %1 (%2)").arg(native, message));
        }
        configure(db);
        QString found;
        try {
            found = findTable(db, QStringLiteral("main"), wanted, filePath);
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
        const bool writable = d->created.contains(QFileInfo(filePath).absoluteFilePath()) ||
                              applicationId(db, QStringLiteral("main")) == CreatedTableMark;
        if (!readOnly || !writable) {
            // The results table also holds the user's edits from the grid: each commit reaches
            // the disk before it returns, so a power cut cannot corrupt the file or take back a
            // committed edit. A run stays fast by committing its rows in groups.
            if (!readOnly)
                sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
            // Each new row is looked up by its key first, all over the file's index: with the
            // engine's default cache a large results file is read from the system again and
            // again. The cache grows only as far as the file does.
            sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
            if (tableName)
                *tableName = found;
            return db;
        }
        sqlite3_close_v2(db);
        readOnly = false;
    }
    return nullptr;
}

bool Connection::attachFreeTable(const QString& sqlName)
{
    if (isDictionary() || !d->db)
        return false;
    const QString base = baseTableName(sqlName);
    if (base.isEmpty() || base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')))
        return false;
    const QString key = base.toLower();
    if (d->attached.contains(key))
        return false;
    const QString filePath = tableFilePath(base);
    // A bare name that is no file of the folder is the engine's own "no such table".
    if (!sqlName.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive) &&
        !QFileInfo(filePath).isFile())
        return false;
    const QString problem = FileCheck::fileProblem(filePath);
    if (!problem.isEmpty())
        throw DatabaseError(QStringLiteral("The table file %1: %2")
                                .arg(problem, QDir::toNativeSeparators(filePath)));

    commitPendingWrites(filePath);
    const QString schema = QStringLiteral("t%1").arg(++d->attachCounter);
    const QString prefix = QDir::toNativeSeparators(filePath) + QStringLiteral(": ");
    if (detectFileFormat(filePath) == FileFormat::AdtTable) {
        attachGenuineTable(key, base, schema, filePath);
        return true;
    }
    auto attach = [&](bool readOnly) {
        sqlite3_stmt* stmt =
            prepare(d->db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema), prefix);
        bind(stmt, 1, uriFor(filePath, readOnly));
        const int rc = sqlite3_step(stmt);
        const QString message = lastError(d->db);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw DatabaseError(prefix + message);
    };
    auto detach = [&] {
        sqlite3_exec(d->db, QStringLiteral("DETACH DATABASE %1").arg(schema).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    };

    attach(true);
    QString table;
    try {
        table = findTable(d->db, schema, base, filePath);
        Attached entry;
        entry.filePath = QFileInfo(filePath).absoluteFilePath();
        entry.schema = schema;
        if (d->created.contains(QFileInfo(filePath).absoluteFilePath()) ||
            applicationId(d->db, schema) == CreatedTableMark) {
            detach();
            attach(false);
        } else {
            const QFileInfo before(filePath);
            if (Speedups::on(Speedups::MemoryCopy) && copyIntoMemory(d->db, schema, filePath)) {
                entry.snapshotOf = before.absoluteFilePath();
                entry.snapshotSize = before.size();
                entry.snapshotTime = before.lastModified();
            } else if (findTable(d->db, schema, base, filePath) != table) {
                // A failed copy may leave the schema empty: read the file again.
                detach();
                attach(true);
            }
        }
        const QString source = QStringLiteral("%1.%2").arg(quoted(schema), quoted(table));
        for (const QString& view : {base + QStringLiteral(".adt"), base}) {
            exec(
                d->db,
                QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2").arg(quoted(view), source),
                prefix);
            entry.views << view;
        }
        d->attached.insert(key, entry);
        d->onlyCopies = -1;
        d->noPendingEpoch = -1;
    } catch (...) {
        for (const QString& view : {base + QStringLiteral(".adt"), base})
            sqlite3_exec(d->db,
                         QStringLiteral("DROP VIEW IF EXISTS temp.%1")
                             .arg(quoted(view))
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr);
        detach();
        throw;
    }
    return true;
}

void Connection::attachGenuineTable(const QString& key, const QString& base, const QString& schema,
                                    const QString& filePath)
{
    const QString prefix = QDir::toNativeSeparators(filePath) + QStringLiteral(": ");
    const QFileInfo before(filePath);
    showGenuineTable(d->db, schema, filePath);
    Attached entry;
    entry.filePath = before.absoluteFilePath();
    entry.schema = schema;
    entry.genuine = true;
    // Its records are read into memory once, as a copy is: a change of the file is a new table.
    entry.snapshotOf = before.absoluteFilePath();
    entry.snapshotSize = before.size();
    entry.snapshotTime = before.lastModified();
    try {
        for (const QString& view : {base + QStringLiteral(".adt"), base}) {
            exec(d->db,
                 QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM main.%2")
                     .arg(quoted(view), quoted(schema)),
                 prefix);
            entry.views << view;
        }
    } catch (...) {
        for (const QString& view : std::as_const(entry.views))
            sqlite3_exec(d->db,
                         QStringLiteral("DROP VIEW IF EXISTS temp.%1")
                             .arg(quoted(view))
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr);
        sqlite3_exec(d->db,
                     QStringLiteral("DROP TABLE main.%1").arg(quoted(schema)).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
        throw;
    }
    d->attached.insert(key, entry);
    d->onlyCopies = -1;
    d->noPendingEpoch = -1;
}

void Connection::releaseTable(const QString& tableName)
{
    if (!d->db)
        return;
    const QString key = baseTableName(tableName).toLower();
    const auto it = d->attached.find(key);
    if (it == d->attached.end())
        return;
    ++d->epoch;
    for (const QString& view : it->views)
        sqlite3_exec(
            d->db,
            QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(quoted(view)).toUtf8().constData(),
            nullptr, nullptr, nullptr);
    const QString prefix =
        QDir::toNativeSeparators(tableFilePath(tableName)) + QStringLiteral(": ");
    const QString schema = it->schema;
    const bool genuine = it->genuine;
    d->attached.erase(it);
    d->onlyCopies = -1;
    d->noPendingEpoch = -1;
    exec(d->db,
         genuine ? QStringLiteral("DROP TABLE main.%1").arg(quoted(schema))
                 : QStringLiteral("DETACH DATABASE %1").arg(schema),
         prefix);
}

void Connection::refreshCopy(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString path = info.absoluteFilePath();
    for (auto it = d->attached.cbegin(); it != d->attached.cend(); ++it) {
        if (it->snapshotOf != path)
            continue;
        if (info.exists() && info.size() == it->snapshotSize &&
            info.lastModified() == it->snapshotTime)
            return;
        // The file changed since it was copied: the next text that names it reads it anew.
        releaseTable(it.key());
        return;
    }
}

void Connection::markCreated(const QString& filePath)
{
    d->created.insert(QFileInfo(filePath).absoluteFilePath());
}

int Connection::schemaEpoch() const
{
    return d->epoch;
}

void Connection::setPendingWrites(const QString& filePath, std::function<void()> commit)
{
    pendingWrites().insert(QFileInfo(filePath).absoluteFilePath(), std::move(commit));
    ++pendingWritesEpoch();
}

void Connection::clearPendingWrites(const QString& filePath)
{
    pendingWrites().remove(QFileInfo(filePath).absoluteFilePath());
    ++pendingWritesEpoch();
}

void Connection::commitPendingWrites(const QString& filePath)
{
    if (pendingWrites().isEmpty())
        return;
    const auto it = pendingWrites().constFind(QFileInfo(filePath).absoluteFilePath());
    if (it != pendingWrites().constEnd()) {
        // The commit removes the entry: call a copy.
        const std::function<void()> commit = *it;
        commit();
    }
}

void Connection::commitPendingWritesOfAttached()
{
    if (pendingWrites().isEmpty() || d->noPendingEpoch == pendingWritesEpoch())
        return;
    // Both are a handful of entries: comparing beats hashing.
    bool committed = false;
    for (const Attached& entry : std::as_const(d->attached)) {
        for (auto it = pendingWrites().cbegin(); it != pendingWrites().cend(); ++it) {
            if (it.key() == entry.filePath) {
                const std::function<void()> commit = *it;
                commit();
                committed = true;
                break;
            }
        }
    }
    if (!committed)
        d->noPendingEpoch = pendingWritesEpoch();
}

bool Connection::readsOnlyCopies() const
{
    if (isDictionary() || !d->db)
        return false;
    // Asked at every open of a query: known until the attached tables change.
    if (d->onlyCopies < 0) {
        d->onlyCopies = 1;
        for (const Attached& entry : std::as_const(d->attached)) {
            if (entry.snapshotOf.isEmpty())
                d->onlyCopies = 0;
        }
    }
    return d->onlyCopies == 1;
}
