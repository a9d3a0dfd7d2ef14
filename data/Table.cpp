// A table: opening and closing, the cursor, reading the current row, finds and moves.

#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "DataSource.h"
#include "SqliteUtil.h"
#include "TablePrivate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <sqlite3.h>

using namespace SqliteUtil;
using namespace TableInternals;

Table::Table(const QString& name, Connection* conn, QObject* parent)
    : DataSet(name, conn, parent), d(new Private)
{
}

Table::~Table()
{
    releaseStatements();
}

void Table::open()
{
    if (isActive())
        return;
    Connection* conn = connection();
    conn->connect();
    conn->beginRead();
    try {
        attachTable();
        buildStatements(chooseIndex(d->indexFieldNames));
    } catch (const DatabaseError& e) {
        releaseStatements();
        const QString prefix = objectName() + QStringLiteral(": ");
        throw DatabaseError(e.message().startsWith(prefix) ? e.message() : prefix + e.message());
    }
    setActive(true);
    d->mode = Private::Browse;
    d->valueUnknown = false;
    d->landingPending = false;
    d->rangeValue = masterValue();
    try {
        landOn(fetchFirst());
    } catch (...) {
        releaseStatements();
        throw;
    }
    emit opened();
    emit currentRowChanged();
}

void Table::close()
{
    if (!isActive())
        return;
    // A group that cannot be committed keeps the table open with its rows.
    commitBatch();
    releaseStatements();
    emit closed();
}

void Table::releaseStatements()
{
    d->mode = Private::Browse;
    if (d->batchOpen) {
        // Here only when the table goes without a close (destruction, disconnection): the last
        // try; the engine rolls back what it cannot commit when the connection goes.
        if (d->batchEpoch == connection()->writeEpoch())
            connection()->commitWrites();
        d->batchOpen = false;
    }
    dropStatements();
    d->db = nullptr;
    d->freeTable = false;
    d->rowid = -1;
    setActive(false);
}

void Table::bindRange(sqlite3_stmt* stmt) const
{
    sqlite3_reset(stmt);
    bind(stmt, 1, d->rangeValue);
}

bool Table::rangeIsEmpty() const
{
    return d->master && !d->index.keyColumns.isEmpty() && d->rangeValue.isNull();
}

bool Table::stepToRow(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failStep(rc);
    return false;
}

void Table::standOnFoundRow(sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    landOn(true);
    d->reposition = true;
    emit currentRowChanged();
}

void Table::failBadText(int index) const
{
    fail(QStringLiteral("The text of field %1 of table %2 is not valid UTF-8")
             .arg(fieldNames().at(index), d->innerName));
}

void Table::failStep(int rc) const
{
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        fail(QStringLiteral("The table is locked by another user: %1").arg(d->location));
    fail(QStringLiteral("%1 (%2)").arg(lastError(d->db), d->location));
}

bool Table::stepInto(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        captureRow(stmt);
        return true;
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failStep(rc);
    return false;
}

void Table::captureRow(sqlite3_stmt* stmt)
{
    d->rowid = sqlite3_column_int64(stmt, 0);
    const int columns = int(rowValues().size());
    if (!d->raw || d->raw.use_count() > 1)
        d->raw = std::make_shared<RowStore>();
    if (d->wanted.size() != size_t(columns))
        d->wanted.assign(size_t(columns), 0);
    d->raw->setColumns(columns);
    d->raw->clear();
    d->raw->append(stmt, 1, d->wanted.data());
    d->decoded.assign(size_t(columns), 0);
    d->rawCurrent = true;
    d->rowPending = false;
}

void Table::readFieldsToo(int index)
{
    // Every field from now on is taken with each row; the remembered first rows lack them. A
    // walk goes on after the current row.
    if (index < 0)
        d->wanted.assign(d->wanted.size(), 1);
    else
        d->wanted[size_t(index)] = 1;
    releaseCursor();
    prepareReads(d->index);
    d->rowPending = true;
    settleRow();
}

void Table::settleRow()
{
    if (!d->rowPending)
        return;
    d->rowPending = false;
    sqlite3_stmt* stmt = d->byRowidAny.get();
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, d->rowid);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        captureRow(stmt);
    } else {
        // Gone since it was found: its fields read as empty.
        for (QVariant& v : rowValues())
            v = QVariant();
        d->rawCurrent = false;
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failStep(rc);
}

void Table::materialize()
{
    settleRow();
    if (!d->rawCurrent)
        return;
    for (int i = 0; i < int(d->wanted.size()); ++i) {
        if (!d->decoded[size_t(i)] && !d->raw->held(0, i)) {
            readFieldsToo(-1);
            break;
        }
    }
    if (!d->rawCurrent)
        return;
    QVector<QVariant>& row = rowValues();
    for (int i = 0; i < row.size(); ++i) {
        if (!d->decoded[size_t(i)]) {
            bool badText = false;
            row[i] = d->raw->value(0, i, &badText);
            if (badText)
                failBadText(i);
        }
    }
    d->rawCurrent = false;
}

const QVariant& Table::currentValue(int index)
{
    if (d->rowPending)
        settleRow();
    if (d->rawCurrent && !d->decoded[size_t(index)] && !d->raw->held(0, index))
        readFieldsToo(index);
    if (d->rawCurrent && !d->decoded[size_t(index)]) {
        // Kept once decoded: a field is often read more than once per row.
        bool badText = false;
        rowValues()[index] = d->raw->value(0, index, &badText);
        if (badText)
            failBadText(index);
        d->decoded[size_t(index)] = 1;
    }
    return rowValues().at(index);
}

void Table::landOn(bool found)
{
    setHasRow(found);
    setEof(!found);
    if (!found) {
        d->rowid = -1;
        d->rowPending = false;
    }
}

void Table::releaseCursor()
{
    // An unfinished read would hold the file's transaction open and delay our own writes.
    if (d->active)
        sqlite3_reset(d->active);
    d->active = nullptr;
    if (hasRow())
        d->reposition = true;
}

bool Table::fetchFirst()
{
    checkBrowseMode();
    releaseCursor();
    d->reposition = false;
    if (rangeIsEmpty())
        return false;
    bindRange(d->cursor.get());
    d->active = d->cursor.get();
    const bool found = stepInto(d->active);
    if (!found) {
        d->active = nullptr;
        d->rowid = -1;
    }
    parkCursor(found);
    return found;
}

void Table::parkCursor(bool found)
{
    // The tables of a folder share the connection's handle, where a statement left reading
    // keeps every file read meanwhile locked until it ends: the next move seeks from the row.
    if (!d->freeTable || !d->active)
        return;
    // Rows with nulls in the order fields cannot be sought after: the walk goes on as it is.
    for (int i : d->orderIndexes) {
        if (found && (i < 0 || currentValue(i).isNull()))
            return;
    }
    sqlite3_reset(d->active);
    d->active = nullptr;
    d->reposition = found;
}

bool Table::positionAfterCurrent()
{
    d->reposition = false;
    if (rangeIsEmpty())
        return false;
    bool hasNull = false;
    for (int i : d->orderIndexes)
        hasNull = hasNull || i < 0 || currentValue(i).isNull();
    const qint64 current = d->rowid;
    if (hasNull) {
        // Row values with nulls do not compare; walk to the row instead.
        bindRange(d->cursor.get());
        d->active = d->cursor.get();
        while (stepInto(d->active)) {
            if (d->rowid == current)
                return stepInto(d->active);
        }
        return false;
    }
    sqlite3_stmt* seek = d->seek.get();
    bindRange(seek);
    int param = 2;
    for (int i : d->orderIndexes)
        bind(seek, param++, currentValue(i));
    sqlite3_bind_int64(seek, param, current);
    d->active = seek;
    return stepInto(seek);
}

bool Table::fetchNext()
{
    checkBrowseMode();
    bool found;
    if (d->reposition)
        found = positionAfterCurrent();
    else
        found = d->active ? stepInto(d->active) : false;
    if (!found)
        d->active = nullptr;
    parkCursor(found);
    return found;
}

bool Table::findKey(const QVariantList& values)
{
    requireActive();
    catchUp();
    checkBrowseMode();
    if (d->index.keyColumns.isEmpty())
        fail(QStringLiteral("The table has no index fields to find by: %1").arg(d->location));
    if (values.isEmpty() || values.size() > d->index.keyColumns.size())
        fail(QStringLiteral("A find needs one to %1 values for the index fields %2 of %3")
                 .arg(d->index.keyColumns.size())
                 .arg(d->indexFieldNames, d->location));
    if (rangeIsEmpty())
        return false;
    sqlite3_stmt* stmt = d->find[values.size()].get();
    bindRange(stmt);
    for (int i = 0; i < values.size(); ++i)
        bind(stmt, i + 2, values.at(i));
    // The current row stays intact unless the key is found.
    if (!stepToRow(stmt))
        return false;
    releaseCursor();
    d->rowid = sqlite3_column_int64(stmt, 0);
    d->rowPending = true;
    d->rawCurrent = false;
    standOnFoundRow(stmt);
    return true;
}

int Table::recordCount()
{
    requireActive();
    catchUp();
    if (rangeIsEmpty())
        return 0;
    sqlite3_stmt* stmt = d->count.get();
    bindRange(stmt);
    const int rc = sqlite3_step(stmt);
    const qint64 count = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW)
        failStep(rc);
    return int(count);
}

qint64 Table::currentRowId()
{
    catchUp();
    if (!isActive() || !hasRow() || d->mode == Private::Insert)
        return -1;
    return d->rowid;
}

bool Table::gotoRowId(qint64 rowId)
{
    requireActive();
    catchUp();
    checkBrowseMode();
    if (rangeIsEmpty())
        return false;
    sqlite3_stmt* stmt = d->byRowid.get();
    bindRange(stmt);
    sqlite3_bind_int64(stmt, 2, rowId);
    if (!stepToRow(stmt))
        return false;
    releaseCursor();
    captureRow(stmt);
    standOnFoundRow(stmt);
    return true;
}
