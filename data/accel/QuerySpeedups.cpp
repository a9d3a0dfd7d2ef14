// A query's speed-ups, each behind its switch: results kept by parameter values, and lookups
// read with only the fields read so far.

#include "Query.h"

#include "AppError.h"
#include "Connection.h"
#include "QueryPrivate.h"
#include "Script.h"
#include "Speedups.h"
#include "SqliteUtil.h"

#include <QDir>
#include <sqlite3.h>

using namespace SqliteUtil;
using namespace QueryInternals;

bool Query::readsOnlyFieldsRead() const
{
    return d->heldFields() != nullptr;
}

bool Query::useNarrow()
{
    if (!Speedups::on(Speedups::NarrowReads) || !cacheUsable())
        return false;
    if (!d->narrow) {
        if (d->narrowTried || ++d->fullRuns < kLearningRuns)
            return false;
        d->narrowTried = true;
        buildNarrow();
        if (!d->narrow)
            return false;
    }
    d->narrowVersion = d->cacheVersion;
    return true;
}

void Query::buildNarrow()
{
    const QStringList names = fieldNames();
    QStringList select;
    std::vector<char> held(size_t(names.size()), 0);
    for (int i = 0; i < names.size(); ++i) {
        // A name given twice could not be told apart outside the text.
        for (int j = 0; j < i; ++j) {
            if (names.at(j).compare(names.at(i), Qt::CaseInsensitive) == 0)
                return;
        }
        held[size_t(i)] = d->fieldsRead[size_t(i)];
        select << (held[size_t(i)] ? quoted(names.at(i)) : QStringLiteral("NULL"));
    }
    sqlite3* db = connection()->handle();
    const QString text = QStringLiteral("SELECT %1 FROM (\n%2\n)")
                             .arg(select.join(QStringLiteral(", ")), strippedForCount(d->sql));
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK ||
        !stmt || sqlite3_column_count(stmt) != d->columns) {
        sqlite3_finalize(stmt);
        return;
    }
    // Rows in the same order only from the same walk of the same indexes: a text that could be
    // answered from an index alone would come in that index's order.
    const QString plan = queryPlan(db, text);
    if (plan.isEmpty() || plan != queryPlan(db, strippedForCount(d->sql))) {
        sqlite3_finalize(stmt);
        return;
    }
    d->narrow.reset(stmt);
    d->narrowHeld = std::move(held);
    d->narrowParams = parameterNames(stmt);
    d->slotsFor = -1;
    d->updateSlots();
}

bool Query::sameDataAsNarrowRows()
{
    Connection* conn = connection();
    if (conn->readsOnlyCopies())
        return true;
    unsigned int version = 0;
    return conn->isDictionary() &&
           sqlite3_file_control(conn->handle(), "main", SQLITE_FCNTL_DATA_VERSION, &version) ==
               SQLITE_OK &&
           version == d->narrowVersion;
}

void Query::readInFull()
{
    // Every field from now on; the kept results lack this one.
    d->dropNarrow();
    d->clearCache();
    sqlite3_stmt* full = d->stmt.get();
    const int base = d->storeBase;
    const int upto = d->storeBase + d->store->rows();
    const bool live = d->live;
    d->live = false;
    if (d->running != full)
        sqlite3_reset(d->running);
    d->running = full;
    // The rows held are read again, up to where the walk stands.
    bindParams(full, d->stmtSlots);
    auto rows = std::make_shared<RowStore>();
    rows->setColumns(d->columns);
    for (int row = 0; row < upto; ++row) {
        const int rc = sqlite3_step(full);
        if (rc == SQLITE_ROW && (row > 0 || sameDataAsNarrowRows())) {
            if (row >= base)
                rows->append(full);
            continue;
        }
        const QString message = lastError(connection()->handle());
        sqlite3_reset(full);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            failStep(rc, message);
        fail(QStringLiteral("The data of the query changed while it was open; it must be "
                            "opened again"));
    }
    if (live)
        d->live = true;
    else
        sqlite3_reset(full);
    d->store = std::move(rows);
}

bool Query::cacheUsable()
{
    sqlite3_stmt* stmt = d->stmt.get();
    if (!stmt || !sqlite3_stmt_readonly(stmt))
        return false;
    Connection* conn = connection();
    if (conn->readsOnlyCopies())
        return true;
    // The practice data can change under another program, but not while this connection holds
    // a read transaction (the walk of the transactions holds one); the data version tells
    // whether anything was committed since the results were read.
    if (!conn->isDictionary())
        return false;
    sqlite3* db = conn->handle();
    if (sqlite3_txn_state(db, "main") < SQLITE_TXN_READ)
        return false;
    unsigned int version = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return false;
    if (version != d->cacheVersion) {
        d->clearCache();
        d->cacheVersion = version;
    }
    return true;
}

void Query::remember()
{
    if (!Speedups::on(Speedups::ResultCache))
        return;
    if (d->live || d->storeBase != 0 || !cacheUsable())
        return;
    if (d->keepsByKey) {
        if (d->cache.size() >= kCachedResults || d->cacheBytes >= kCachedBytes)
            d->clearCache();
        d->cacheBytes += d->store->footprint() + d->key.size();
        *d->cache.insert(d->key, nullptr).first = d->store;
        // Judged once enough results were kept: at most one in four asked again by its values.
        if (++d->keptByKey == kJudgedAfter && d->foundByKey * 4 < d->keptByKey) {
            d->keepsByKey = false;
            d->clearCache();
        }
    }
    d->keepLast();
}
