// The commits of a table's posted rows: the group it has in the connection's transaction,
// when the group is committed, and what a group the connection committed early means for it.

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
    d->groupedRows = 0;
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
    batchEndedEarly();
    if (d->batchOpen && d->batchRows >= d->groupedRows &&
        now() - d->batchStarted >= kGroupMilliseconds)
        commitBatch();
    if (d->batchOpen)
        return;
    // Another table's rows in the transaction would be committed or rolled back with this
    // table's own.
    if (conn->writer())
        fail(QStringLiteral("The rows another table of the connection posted are not committed "
                            "yet: %1")
                 .arg(d->location));
    // The file's write lock from the start of the group: a file that another program holds is
    // refused before a row of the group is posted. The statement changes nothing.
    if (!d->lock)
        d->lock.reset(prepareStatement(QStringLiteral("DELETE FROM %1 WHERE 0").arg(d->sqlName)));
    int rc = conn->beginWrites(this);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* stmt = d->lock.get();
        rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    if (rc != SQLITE_DONE) {
        const DatabaseError error = stepError(rc);
        // The transaction opened here holds nothing yet.
        conn->rollbackWrites();
        throw error;
    }
    d->batchOpen = true;
    d->batchRows = 0;
    d->batchStarted = now();
}

void Table::batchEndedEarly()
{
    if (!d->batchOpen || connection()->writer() == this)
        return;
    // The connection committed the group before it attached or detached a file.
    d->batchOpen = false;
    const QString lost = connection()->takeLostWrites();
    if (!lost.isEmpty())
        fail(QStringLiteral("The rows posted since the last commit were lost: %1 (%2)")
                 .arg(lost, d->location));
}

void Table::rollbackBatch()
{
    if (d->batchOpen && connection()->writer() == this)
        connection()->rollbackWrites();
    d->batchOpen = false;
}

void Table::commitBatch()
{
    batchEndedEarly();
    if (!d->batchOpen)
        return;
    const int rows = d->batchRows;
    const int rc = connection()->commitWrites();
    // A commit refused for a lock leaves the transaction open to be tried again; most other
    // failures have ended it.
    d->batchOpen = connection()->writer() == this;
    if (rc != SQLITE_DONE)
        throw stepError(rc);
    if (d->groupedCommits)
        d->groupedRows += rows;
}
