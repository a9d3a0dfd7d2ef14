/*
 * Keeps a named link to one dataset, fixed when it is built.
 */
#include "DataSource.h"

#include "DataSet.h"

DataSource::DataSource(const QString& name, DataSet* dataSet, QObject* parent)
    : QObject(parent), m_dataSet(dataSet)
{
    setObjectName(name);
}

DataSet* DataSource::dataSet() const
{
    return m_dataSet;
}
