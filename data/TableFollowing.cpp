// A detail table following its master's current row, and the range starts it remembers.

#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "DataSource.h"
#include "Speedups.h"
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

void Table::setMasterSource(DataSource* master, const QString& masterField)
{
    for (const QMetaObject::Connection& link : d->masterLinks)
        QObject::disconnect(link);
    d->masterLinks.clear();
    d->master = master;
    d->masterField = masterField;
    if (master && master->dataSet()) {
        DataSet* ds = master->dataSet();
        d->masterLinks << QObject::connect(ds, &DataSet::currentRowChanged, this,
                                           [this] { masterRowChanged(); });
        d->masterLinks << QObject::connect(ds, &DataSet::closed, this,
                                           [this] { masterRowChanged(); });
    }
    if (isActive()) {
        buildStatements(d->index);
        d->valueUnknown = false;
        d->landingPending = false;
        d->rangeValue = masterValue();
        landOn(fetchFirst());
        emit currentRowChanged();
    }
}

QVariant Table::masterValue()
{
    if (!d->master || !d->master->dataSet())
        return QVariant();
    DataSet* ds = d->master->dataSet();
    if (!ds->isActive() || ds->isEmpty())
        return QVariant();
    const QVariant value = ds->fieldValue(d->masterField);
    if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return QVariant();
    return value;
}

void Table::masterRowChanged()
{
    if (!isActive())
        return;
    if (d->mode != Private::Browse) {
        // The row being edited is posted before the table moves, as it was asked to.
        const bool told = isBehind();
        d->valueUnknown = true;
        followMaster(told);
        return;
    }
    const DataSet* master = d->master ? d->master->dataSet() : nullptr;
    if (master && master->isBehind()) {
        // Reading the master's value would make it take its place now.
        const bool told = d->valueUnknown || d->landingPending;
        d->valueUnknown = true;
        if (!told)
            emit currentRowChanged();
        return;
    }
    const QVariant value = masterValue();
    if (sameValue(value, d->rangeValue))
        return;
    d->rangeValue = value;
    const bool told = d->valueUnknown || d->landingPending;
    d->valueUnknown = false;
    d->landingPending = true;
    if (!told)
        emit currentRowChanged();
}

void Table::followMaster(bool told)
{
    // With the value known, the master has not moved since: it would have said so.
    if (d->valueUnknown) {
        d->valueUnknown = false;
        const QVariant value = masterValue();
        if (!sameValue(value, d->rangeValue)) {
            d->rangeValue = value;
            d->landingPending = true;
        }
    }
    if (!d->landingPending)
        return;
    checkBrowseMode();
    d->landingPending = false;
    landOn(fetchRangeStart());
    if (!told)
        emit currentRowChanged();
}

void Table::catchUp()
{
    if ((d->valueUnknown || d->landingPending) && isActive())
        followMaster(true);
}

bool Table::isBehind() const
{
    return d->valueUnknown || d->landingPending;
}

bool Table::rangesRemembered()
{
    if (!d->remembersRanges || !d->master || d->index.keyColumns.isEmpty())
        return false;
    // The version tells whether anything was committed to the file since the ranges were read,
    // but only while a read transaction holds the file still.
    if (sqlite3_txn_state(d->db, "main") < SQLITE_TXN_READ)
        return false;
    unsigned int version = 0;
    if (sqlite3_file_control(d->db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return false;
    if (version != d->rangeVersion || d->ranges.size() >= kRememberedRanges) {
        d->ranges.clear();
        d->rangeVersion = version;
    }
    return true;
}

bool Table::fetchRangeStart()
{
    if (rangeIsEmpty() || !rangesRemembered())
        return fetchFirst();
    std::string key = rangeKey(d->rangeValue);
    if (key.empty())
        return fetchFirst();
    const Private::RangeStart* known = d->ranges.find(key);
    if (!known) {
        const bool found = fetchFirst();
        Private::RangeStart& start = *d->ranges.insert(key, Private::RangeStart()).first;
        if (found) {
            start.rowid = d->rowid;
            start.row = d->raw;
        }
        return found;
    }
    releaseCursor();
    d->reposition = false;
    const Private::RangeStart& start = *known;
    if (start.rowid < 0) {
        d->rowid = -1;
        return false;
    }
    // The cursor starts again from this row when the detail moves on.
    d->rowid = start.rowid;
    d->raw = start.row;
    d->decoded.assign(size_t(rowValues().size()), 0);
    d->rawCurrent = true;
    d->reposition = true;
    return true;
}
