#include "Connection.h"

#include "AppError.h"
#include "FileCheck.h"
#include "SqliteUtil.h"
#include "Speedups.h"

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

namespace {
struct Attached
{
    QString filePath; // absolute
    QString schema;
    QStringList views;
    // Set when the table is served from a copy in memory: the file as it was copied.
    QString snapshotOf;
    qint64 snapshotSize = -1;
    QDateTime snapshotTime;
};

// Absolute file path -> commit of the rows posted and not yet committed.
QHash<QString, std::function<void()>>& pendingWrites()
{
    static QHash<QString, std::function<void()>> pending;
    return pending;
}

// Moves on whenever the pending writes change.
int& pendingWritesEpoch()
{
    static int epoch = 0;
    return epoch;
}

// Larger read-only tables are read from their files.
constexpr qint64 kSnapshotBytes = 64 << 20;

// A read-only table that the texts look up for every transaction row (the measure table) is
// copied into memory: a lookup then takes no file lock and no check of the file for changes.
// The copy holds the file's pages as they are, so every text gives the same rows in the same
// order. False, with the file still attached, when the file cannot be copied as it is.
bool copyIntoMemory(sqlite3* db, const QString& schema, const QString& filePath)
{
    for (const char* side : {"-journal", "-wal"}) {
        if (QFileInfo::exists(filePath + QLatin1String(side)))
            return false;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 100 || size > kSnapshotBytes)
        return false;
    const QByteArray bytes = file.readAll();
    // Bytes 18 and 19 are 1 in a rollback-journal file; a WAL file is read from disk.
    if (bytes.size() != size || !bytes.startsWith(QByteArrayLiteral("SQLite format 3")) ||
        bytes.at(18) != 1 || bytes.at(19) != 1)
        return false;
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(size)));
    if (!buffer)
        return false;
    memcpy(buffer, bytes.constData(), size_t(size));
    // The buffer is sqlite's from here, freed by it on failure too.
    return sqlite3_deserialize(db, schema.toUtf8().constData(), buffer, size, size,
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) ==
           SQLITE_OK;
}

QString baseTableName(const QString& tableName)
{
    QString name = tableName;
    if (name.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// A handle on the practice dictionary.
void configureDictionary(sqlite3* db)
{
    configure(db);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    // Belt and braces beside the read-only open: no statement may change anything.
    sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    // Read through the system's cache, never mapped: a mapped page of a file that another
    // program truncates or copies over ends the process with SIGBUS, where a read gives an
    // error naming the file.
    sqlite3_exec(db, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
    // The walk looks rows up all over the file: its pages are kept once read, as a mapping
    // kept them. The cache grows only as far as pages are read.
    sqlite3_exec(db, "PRAGMA cache_size = -131072", nullptr, nullptr, nullptr);
}

QString uriFor(const QString& filePath, bool readOnly)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    url.setQuery(readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
    return url.toString(QUrl::FullyEncoded);
}

// Whether a database file is in write-ahead-log mode, by its header.
bool inWalMode(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3")) &&
           header.at(18) == 2 && header.at(19) == 2;
}

// How the practice dictionary is opened so that nothing is ever written beside it. A file in
// write-ahead-log mode would have the engine create its "-wal" and "-shm" files in the practice
// folder, and fail where the folder is read-only: with no log beside it, it is read as a file
// that does not change; with a log and its index beside it (the practice program has it open),
// through them. A log without its index cannot be read without writing one.
QString dictionaryUri(const QString& filePath)
{
    QString uri = uriFor(filePath, true);
    if (!inWalMode(filePath))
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

int applicationId(sqlite3* db, const QString& schema)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QStringLiteral("PRAGMA %1.application_id").arg(quoted(schema)).toUtf8();
    int id = 0;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        id = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return id;
}

// The table inside a free table file, found by name without regard to case; throws when the
// file is no database or holds no such table.
QString findTable(sqlite3* db, const QString& schema, const QString& wanted,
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
    if (code == SQLITE_NOTADB)
        throw DatabaseError(QStringLiteral("The file is not a table file: %1").arg(path));
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw DatabaseError(
            QStringLiteral("The table file is locked by another user: %1").arg(path));
    if (code != SQLITE_OK)
        throw DatabaseError(QStringLiteral("%1: %2").arg(message, path));
    if (found.isEmpty())
        throw DatabaseError(
            QStringLiteral("The table file holds no table %1: %2").arg(wanted, path));
    return found;
}
} // namespace

struct Connection::Private
{
    QString path;
    int serverTypes = LocalServer | RemoteServer;
    QString userName;
    QString password;
    bool loginPrompt = false;
    sqlite3* db = nullptr;
    QHash<QString, Attached> attached; // by lower-case base table name
    // readsOnlyCopies() as of the last change of attached; -1 when not known.
    int onlyCopies = -1;
    // The pending writes' epoch at which no attached file had any, as of the last change of
    // attached; -1 when not known. Every query asks before it runs.
    int noPendingEpoch = -1;
    bool dictionary = false;
    // A date field is read through a view without its times of day (checkDateField()).
    bool dateViews = false;
    QSet<QString> created; // absolute file paths
    int attachCounter = 0;
    int epoch = 0;
};

Connection::Connection(const QString& name, QObject* parent) : QObject(parent), d(new Private)
{
    setObjectName(name);
    // Before the engine's first use: it keeps no memory statistics, which would take a lock
    // around every allocation of every statement.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(configured);
}

Connection::~Connection()
{
    disconnect();
}

void Connection::setConnectPath(const QString& path)
{
    if (isConnected())
        throw DatabaseError(
            QStringLiteral("%1: The connect path cannot change while connected").arg(objectName()));
    d->path = path;
    d->dictionary = path.endsWith(QLatin1String(".add"), Qt::CaseInsensitive);
}

QString Connection::connectPath() const
{
    return d->path;
}

void Connection::setServerTypes(int types)
{
    d->serverTypes = types;
}

int Connection::serverTypes() const
{
    return d->serverTypes;
}

void Connection::setUserName(const QString& userName)
{
    d->userName = userName;
}

QString Connection::userName() const
{
    return d->userName;
}

void Connection::setPassword(const QString& password)
{
    d->password = password;
}

QString Connection::password() const
{
    return d->password;
}

void Connection::setLoginPrompt(bool prompt)
{
    d->loginPrompt = prompt;
}

bool Connection::loginPrompt() const
{
    return d->loginPrompt;
}

bool Connection::isDictionary() const
{
    return d->dictionary;
}

bool Connection::isConnected() const
{
    return d->db != nullptr;
}

void Connection::connect()
{
    if (d->db)
        return;
    const QString native = QDir::toNativeSeparators(d->path);
    sqlite3* db = nullptr;
    if (isDictionary()) {
        const QString problem = FileCheck::fileProblem(d->path);
        if (!problem.isEmpty())
            throw DatabaseError(QStringLiteral("The data dictionary %1: %2").arg(problem, native));
        // Practice data is never written, whatever a caller asks for.
        const int rc =
            sqlite3_open_v2(dictionaryUri(d->path).toUtf8().constData(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = lastError(db);
            sqlite3_close_v2(db);
            throw DatabaseError(QStringLiteral("The data dictionary cannot be opened: %1 (%2)")
                                    .arg(native, message));
        }
        configureDictionary(db);
        sqlite3_stmt* stmt = nullptr;
        int check =
            sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
        if (check == SQLITE_OK)
            check = sqlite3_step(stmt) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db);
        const QString message = lastError(db);
        sqlite3_finalize(stmt);
        if (check != SQLITE_OK) {
            sqlite3_close_v2(db);
            if (check == SQLITE_NOTADB)
                throw DatabaseError(
                    QStringLiteral("The file is not a data dictionary: %1").arg(native));
            throw DatabaseError(
                QStringLiteral("The data dictionary cannot be read: %1 (%2)").arg(native, message));
        }
    } else {
        const QString problem = FileCheck::folderProblem(d->path);
        if (!problem.isEmpty())
            throw DatabaseError(QStringLiteral("The data folder %1: %2").arg(problem, native));
        const int rc =
            sqlite3_open_v2(":memory:", &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = lastError(db);
            sqlite3_close_v2(db);
            throw DatabaseError(
                QStringLiteral("The data folder cannot be opened: %1 (%2)").arg(native, message));
        }
        configure(db);
    }
    d->db = db;
    ++d->epoch;
}

sqlite3* Connection::openReader()
{
    // Readers of a file in write-ahead-log mode do not hold writers off.
    if (!isDictionary() || !d->db || inWalMode(d->path) || d->dateViews)
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uriFor(d->path, true).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    configureDictionary(db);
    // This handle reads its rows once, in order: the engine's own small cache is enough.
    sqlite3_exec(db, "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    bool rollbackJournal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        rollbackJournal = mode && sqlite3_stricmp(mode, "wal") != 0;
    }
    sqlite3_finalize(stmt);
    if (!rollbackJournal) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

void Connection::disconnect()
{
    if (!d->db)
        return;
    emit aboutToDisconnect();
    sqlite3_close_v2(d->db);
    d->db = nullptr;
    d->dateViews = false;
    d->attached.clear();
    d->onlyCopies = -1;
    d->noPendingEpoch = -1;
    ++d->epoch;
    emit disconnected();
}

void Connection::checkDateField(const QString& table, const QString& field,
                                const std::function<void()>& pump)
{
    connect();
    if (!isDictionary() || d->dateViews)
        return;
    const QString prefix = QStringLiteral("%1: ").arg(table);
    // A table or field that is not there is left for the texts that read it to report.
    Statement known;
    known.reset(prepare(d->db,
                        QStringLiteral("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 "
                                       "COLLATE NOCASE"),
                        prefix));
    bind(known.get(), 1, table);
    bind(known.get(), 2, field);
    if (sqlite3_step(known.get()) != SQLITE_ROW)
        return;
    const QString quotedField = quoted(field);
    const QString source = QStringLiteral("main.") + quoted(table);
    const QString day = QStringLiteral("'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]'");
    // One pass over the field, which an index mostly holds; a practice whose dates are all plain
    // finds nothing. On a large practice the pass takes a good part of a second, so it runs on
    // a handle of its own on another thread while the caller's events are pumped.
    auto firstValue = [&](const QString& condition) {
        const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 <> '' AND %3 LIMIT 1")
                                   .arg(quotedField, source, condition)
                                   .toUtf8();
        sqlite3* aside = nullptr;
        if (sqlite3_open_v2(dictionaryUri(d->path).toUtf8().constData(), &aside,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            const QString message = lastError(aside);
            sqlite3_close_v2(aside);
            throw DatabaseError(prefix + message);
        }
        configureDictionary(aside);
        sqlite3_exec(aside, "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
        QVariant found;
        QString message;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            sqlite3_stmt* stmt = nullptr;
            int rc = sqlite3_prepare_v2(aside, sql.constData(), int(sql.size()), &stmt, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW)
                    found = column(stmt, 0);
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                message = lastError(aside);
            sqlite3_finalize(stmt);
            done = true;
        });
        try {
            while (!done) {
                if (pump)
                    pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } catch (...) {
            sqlite3_interrupt(aside);
            worker.join();
            sqlite3_close_v2(aside);
            throw;
        }
        worker.join();
        sqlite3_close_v2(aside);
        if (!message.isEmpty())
            throw DatabaseError(prefix + message);
        return found;
    };
    if (firstValue(QStringLiteral("NOT %1 GLOB %2").arg(quotedField, day)).isNull())
        return;
    const QVariant bad = firstValue(
        QStringLiteral("NOT (%1 GLOB %2 OR %1 GLOB %2 || '[ T]*')").arg(quotedField, day));
    if (!bad.isNull())
        throw ConversionError(QStringLiteral("%1The value '%2' of field %3 is not a date")
                                  .arg(prefix, bad.toString(), field));

    // Some values carry a time of day: the query texts see the table through a view that has
    // the field without it, in the same place among the fields.
    Statement info;
    info.reset(prepare(d->db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"), prefix));
    bind(info.get(), 1, table);
    QStringList select;
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
        const QString name = column(info.get(), 0).toString();
        const QString quotedName = quoted(name);
        select << (name.compare(field, Qt::CaseInsensitive) == 0
                       ? QStringLiteral("CASE WHEN %1 GLOB %2 || '[ T]*' THEN substr(%1, 1, 10) "
                                        "ELSE %1 END AS %1")
                             .arg(quotedName, day)
                       : quotedName);
    }
    // The view lives in this connection's own temporary schema, held in memory; the file is
    // still only read.
    exec(d->db, QStringLiteral("PRAGMA temp_store = MEMORY; PRAGMA query_only = 0"), prefix);
    try {
        exec(d->db,
             QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM %3")
                 .arg(quoted(table), select.join(QStringLiteral(", ")), source),
             prefix);
    } catch (...) {
        sqlite3_exec(d->db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
        throw;
    }
    exec(d->db, QStringLiteral("PRAGMA query_only = 1"), prefix);
    d->dateViews = true;
    ++d->epoch;
}

sqlite3* Connection::handle() const
{
    return d->db;
}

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
    d->attached.erase(it);
    d->onlyCopies = -1;
    d->noPendingEpoch = -1;
    exec(d->db, QStringLiteral("DETACH DATABASE %1").arg(schema), prefix);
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
