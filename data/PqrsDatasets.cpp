/*
 * Builds two connections, the PQRSMeasures and tblPQRSTemp tables and two scripts, all on
 * connKestrowan and all parented to this object; each script's SQL is read from the compiled-in
 * resources when the script is made.
 */
#include "PqrsDatasets.h"

#include <QFile>

// Q_INIT_RESOURCE cannot be used inside a namespace, so makeScript reaches it through this
// function outside the anonymous one.
static void initQueryResources()
{
    Q_INIT_RESOURCE(queries);
}

namespace {
// The script name whose text is the resource queries/<name>.sql. The texts are kept one line per
// line of the original definition; the file's final newline is not part of the text.
SqlScript* makeScript(const QString& name, Connection* conn, QObject* parent)
{
    initQueryResources();
    QFile file(QStringLiteral(":/queries/%1.sql").arg(name));
    // A missing query text ends the process.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The query text %s is missing from the resources", qPrintable(name));
    QString text = QString::fromUtf8(file.readAll());
    // Only one final newline goes: "SELECT 1\n" becomes "SELECT 1".
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    auto* script = new SqlScript(name, conn, parent);
    script->setSql(text);
    return script;
}
} // namespace

PqrsDatasets::PqrsDatasets(QObject* parent) : QObject(parent)
{
    connMedisoft = new Connection(QStringLiteral("connMedisoft"), this);
    // Kept as set; Connection says its engine has no logins, so these settings act on nothing.
    connMedisoft->login = {Connection::RemoteServer | Connection::LocalServer,
                           QStringLiteral("user"), QStringLiteral("tumbleox"), false};
    connKestrowan = new Connection(QStringLiteral("connKestrowan"), this);
    connKestrowan->login = {Connection::RemoteServer | Connection::LocalServer, {}, {}, false};

    PQRSMeasures = new Table(QStringLiteral("PQRSMeasures"), connKestrowan, this);
    PQRSMeasures->setTableName(QStringLiteral("2014PQRSMeasures.adt"));
    PQRSMeasures->setIndexFieldNames(QStringLiteral("CODING SYSTEM;CODE"));

    mkPQRSTemp = makeScript(QStringLiteral("mkPQRSTemp"), connKestrowan, this);
    mkPQRSTempClaims = makeScript(QStringLiteral("mkPQRSTempClaims"), connKestrowan, this);

    tblPQRSTemp = new Table(QStringLiteral("tblPQRSTemp"), connKestrowan, this);
    tblPQRSTemp->setTableName(QStringLiteral("PQRSTemp.adt"));
    tblPQRSTemp->setIndexFieldNames(QStringLiteral("CHARTNUMBER;MEASURE"));
}
