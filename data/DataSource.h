#pragma once

#include <QObject>

class DataSet;

// Links a dataset to its detail tables and to the results grid.
class DataSource : public QObject
{
    Q_OBJECT
public:
    DataSource(const QString& name, DataSet* dataSet, QObject* parent = nullptr);
    DataSet* dataSet() const;

private:
    DataSet* m_dataSet;
};
