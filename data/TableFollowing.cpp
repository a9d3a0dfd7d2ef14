// A detail table following its master's current row.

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

// Unhooks any previous master's dataset and follows the new one's row changes and closing. An open
// table then rebuilds its statements, takes the master's value as its range and lands on that
// range's first row at once, telling its viewers.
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

// Null when there is no master, its dataset is closed or empty, or the field holds only blanks, so
// a blank value and an absent one read alike.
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

// Never moves the table itself. It only notes the new value and that a landing is pending, and
// emits currentRowChanged only when nothing was pending already, so viewers hear once for each
// lag.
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
    // An unchanged value leaves everything as it is: no move and no signal.
    if (sameValue(value, d->rangeValue))
        return;
    d->rangeValue = value;
    const bool told = d->valueUnknown || d->landingPending;
    d->valueUnknown = false;
    d->landingPending = true;
    if (!told)
        emit currentRowChanged();
}

// When told is true, viewers already heard of the move and no second currentRowChanged is sent.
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
    landOn(fetchFirst());
    if (!told)
        emit currentRowChanged();
}

// Lands a lagging table without emitting, since viewers were told when it fell behind.
void Table::catchUp()
{
    if ((d->valueUnknown || d->landingPending) && isActive())
        followMaster(true);
}

bool Table::isBehind() const
{
    return d->valueUnknown || d->landingPending;
}
