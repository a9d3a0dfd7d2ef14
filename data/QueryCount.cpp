// A query's count of rows: of the rows held, or by the engine on the query's handle.

#include "Query.h"

#include "AppError.h"
#include "Connection.h"
#include "QueryPrivate.h"
#include "SqliteUtil.h"

#include <sqlite3.h>

using namespace SqliteUtil;
using namespace QueryInternals;

int Query::recordCount()
{
    requireActive();
    if (d->cachedCount >= 0)
        return d->cachedCount;
    // Small results are read to their end and held; the rows already passed stay too.
    while (d->live && d->store.rows() < kBufferedRows && d->store.bytes() < kBufferedBytes) {
        if (step())
            d->store.append(d->running);
    }
    d->cachedCount = d->live ? engineCount() : d->storeBase + d->store.rows();
    return d->cachedCount;
}

int Query::engineCount()
{
    Connection* conn = connection();
    if (!d->countStmt || d->countEpoch != conn->schemaEpoch()) {
        d->countStmt.reset();
        const QByteArray text =
            QStringLiteral("SELECT count(*) FROM (\n%1\n)").arg(strippedForCount(d->sql)).toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(conn->handle(), text.constData(), int(text.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        d->countStmt.reset(stmt);
        d->countParams = stmt ? parameterNames(stmt) : QStringList();
        d->countEpoch = conn->schemaEpoch();
        d->slotsFor = -1;
        d->updateSlots();
    }
    qint64 count = 0;
    if (d->countStmt) {
        sqlite3_stmt* stmt = d->countStmt.get();
        bindParams(stmt, d->countSlots);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) {
            const QString message = lastError(conn->handle());
            sqlite3_reset(stmt);
            fail(message);
        }
        count = sqlite3_column_int64(stmt, 0);
        sqlite3_reset(stmt);
    } else {
        // Not a plain select: count by walking a second cursor, leaving this one in place.
        sqlite3_stmt* stmt = SqliteUtil::prepare(conn->handle(), d->sql, QString());
        Statement walker;
        walker.reset(stmt);
        // The same text as the statement itself, so its parameter names apply.
        bindParams(stmt, d->stmtSlots);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            ++count;
        if (rc != SQLITE_DONE)
            fail(lastError(conn->handle()));
    }
    return int(count);
}
