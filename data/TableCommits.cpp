// The commits of a table's posted rows: the group it has in the connection's transaction,
// when the group is committed, and what a group ended elsewhere means for it.

#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "TablePrivate.h"

#include <chrono>
#include <sqlite3.h>

using namespace TableInternals;

void Table::flush()
{
    commitBatch();
}

void Table::setGroupedCommits(bool on)
{
    d->groupedCommits = on;
}

void Table::setClock(std::function<qint64()> milliseconds)
{
    d->clock = std::move(milliseconds);
}

qint64 Table::now() const
{
    if (d->clock)
        return d->clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Table::beginBatch()
{
    Connection* conn = connection();
    joinedBatchEnded();
    if (d->batchOpen &&
        (d->batchRows >= kBatchRows || now() - d->batchStarted >= kGroupMilliseconds))
        commitBatch();
    if (d->batchOpen)
        return;
    if (!d->lock) {
        try {
            // The file's write lock from the start of the group: a file that another program
            // holds is refused before a row of the group is posted. The statement changes
            // nothing.
            d->lock.reset(
                SqliteUtil::prepare(d->db, QStringLiteral("DELETE FROM %1 WHERE 0").arg(d->sqlName),
                                    d->location + QStringLiteral(": ")));
        } catch (const DatabaseError& e) {
            fail(e.message());
        }
    }
    const bool began = sqlite3_get_autocommit(d->db);
    int rc = conn->beginWrites();
    if (rc == SQLITE_OK) {
        sqlite3_stmt* stmt = d->lock.get();
        rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    if (rc != SQLITE_DONE) {
        try {
            failStep(rc);
        } catch (const DatabaseError&) {
            // A transaction opened here holds nothing yet.
            if (began)
                conn->rollbackWrites(QString());
            throw;
        }
    }
    d->batchOpen = true;
    d->beganBatch = began;
    d->batchEpoch = conn->writeEpoch();
    d->batchRows = 0;
    d->batchStarted = now();
}

void Table::joinedBatchEnded()
{
    if (!d->batchOpen)
        return;
    Connection* conn = connection();
    if (d->batchEpoch == conn->writeEpoch())
        return;
    // Another table of the connection, or the connection itself, ended the transaction.
    d->batchOpen = false;
    const QString lost = conn->lostWrites(d->batchEpoch);
    if (!lost.isEmpty())
        fail(QStringLiteral("The rows posted since the last commit were lost: %1 (%2)")
                 .arg(lost, d->location));
}

void Table::rollbackBatch(const QString& reason)
{
    if (!d->batchOpen)
        return;
    d->batchOpen = false;
    if (d->batchEpoch == connection()->writeEpoch())
        connection()->rollbackWrites(reason);
}

void Table::commitBatch()
{
    joinedBatchEnded();
    if (!d->batchOpen)
        return;
    const int rc = connection()->commitWrites();
    // A commit refused for a lock leaves the transaction open to be tried again; any other
    // failure has ended it.
    if (rc == SQLITE_DONE || sqlite3_get_autocommit(d->db))
        d->batchOpen = false;
    if (rc != SQLITE_DONE)
        failStep(rc);
}
