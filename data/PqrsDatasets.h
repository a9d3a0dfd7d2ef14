#pragma once

#include "Connection.h"
#include "SqlScript.h"
#include "Table.h"

#include <QObject>

// Every connection and dataset of a run, the grid and Open Last, defined once.
class PqrsDatasets : public QObject
{
    Q_OBJECT
public:
    explicit PqrsDatasets(QObject* parent = nullptr);

    Connection* connMedisoft;
    Connection* connKestrowan;
    Table* PQRSMeasures;
    SqlScript* mkPQRSTemp;
    // The results table of a claims year: the same fields and four more.
    SqlScript* mkPQRSTempClaims;
    Table* tblPQRSTemp;
};
