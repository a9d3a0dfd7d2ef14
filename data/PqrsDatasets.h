#pragma once

#include "Connection.h"
#include "DataSource.h"
#include "Query.h"
#include "Table.h"

#include <QObject>

// Every connection and dataset the matching and the results grid use, defined once.
class PqrsDatasets : public QObject
{
    Q_OBJECT
public:
    explicit PqrsDatasets(QObject* parent = nullptr);

    Connection* connMedisoft;
    Connection* connKestrowan;
    Query* qryMWTRN;
    DataSource* dsMWTRN;
    Table* tblMWCLA;
    DataSource* dsMWCLA;
    Table* tblMWINS;
    Table* tblMWDIA;
    Query* qryDateOfService;
    Table* PQRSMeasures;
    Query* mkPQRSTemp;
    // The results table of a claims year: the same fields and four more.
    Query* mkPQRSTempClaims;
    Table* tblPQRSTemp;
    DataSource* dsPQRSTemp;
};
