#include "PqrsDatasets.h"

#include <QFile>

static void initQueryResources()
{
    Q_INIT_RESOURCE(queries);
}

namespace {
// The texts are kept one line per line of the original definition; the file's final newline
// is not part of the text.
QString queryText(const QString& name)
{
    initQueryResources();
    QFile file(QStringLiteral(":/queries/%1.sql").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The query text %s is missing from the resources", qPrintable(name));
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

Query* makeQuery(const QString& name, Connection* conn, QObject* parent)
{
    auto* query = new Query(name, conn, parent);
    query->setSql(queryText(name));
    return query;
}
} // namespace

PqrsDatasets::PqrsDatasets(QObject* parent) : QObject(parent)
{
    using P = Query::ParamType;

    connMedisoft = new Connection(QStringLiteral("connMedisoft"), this);
    connMedisoft->setServerTypes(Connection::RemoteServer | Connection::LocalServer);
    connMedisoft->setLoginPrompt(false);
    connMedisoft->setUserName(QStringLiteral("user"));
    connMedisoft->setPassword(QStringLiteral("tumbleox"));

    connKestrowan = new Connection(QStringLiteral("connKestrowan"), this);
    connKestrowan->setServerTypes(Connection::RemoteServer | Connection::LocalServer);
    connKestrowan->setLoginPrompt(false);

    qryMWTRN = makeQuery(QStringLiteral("qryMWTRN"), connMedisoft, this);
    qryMWTRN->declareParam(QStringLiteral("dbegin"), P::Date);
    qryMWTRN->declareParam(QStringLiteral("dend"), P::Date);
    dsMWTRN = new DataSource(QStringLiteral("dsMWTRN"), qryMWTRN, this);

    tblMWCLA = new Table(QStringLiteral("tblMWCLA"), connMedisoft, this);
    tblMWCLA->setTableName(QStringLiteral("MWCLA"));
    tblMWCLA->setIndexFieldNames(QStringLiteral("CLAIM NUMBER"));
    tblMWCLA->setMasterSource(dsMWTRN, QStringLiteral("Claim Number"));
    dsMWCLA = new DataSource(QStringLiteral("dsMWCLA"), tblMWCLA, this);

    tblMWINS = new Table(QStringLiteral("tblMWINS"), connMedisoft, this);
    tblMWINS->setTableName(QStringLiteral("MWINS"));
    tblMWINS->setIndexFieldNames(QStringLiteral("CODE"));
    tblMWINS->setMasterSource(dsMWCLA, QStringLiteral("Insurance Carrier 1"));

    tblMWDIA = new Table(QStringLiteral("tblMWDIA"), connMedisoft, this);
    tblMWDIA->setTableName(QStringLiteral("MWDIA"));
    tblMWDIA->setIndexFieldNames(QStringLiteral("CODE 1"));
    tblMWDIA->setMasterSource(dsMWTRN, QStringLiteral("Diagnosis"));

    qryDateOfService = makeQuery(QStringLiteral("qryDateOfService"), connMedisoft, this);
    qryDateOfService->declareParam(QStringLiteral("chart"), P::Text);
    qryDateOfService->declareParam(QStringLiteral("dat"), P::Date);

    PQRSMeasures = new Table(QStringLiteral("PQRSMeasures"), connKestrowan, this);
    PQRSMeasures->setTableName(QStringLiteral("2014PQRSMeasures.adt"));
    PQRSMeasures->setIndexFieldNames(QStringLiteral("CODING SYSTEM;CODE"));

    mkPQRSTemp = makeQuery(QStringLiteral("mkPQRSTemp"), connKestrowan, this);
    mkPQRSTempClaims = makeQuery(QStringLiteral("mkPQRSTempClaims"), connKestrowan, this);

    tblPQRSTemp = new Table(QStringLiteral("tblPQRSTemp"), connKestrowan, this);
    tblPQRSTemp->setTableName(QStringLiteral("PQRSTemp.adt"));
    tblPQRSTemp->setIndexFieldNames(QStringLiteral("CHARTNUMBER;MEASURE"));
    dsPQRSTemp = new DataSource(QStringLiteral("dsPQRSTemp"), tblPQRSTemp, this);
}
