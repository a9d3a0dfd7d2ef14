#include "SqlScript.h"

#include "AppError.h"
#include "Connection.h"
#include "Script.h"

SqlScript::SqlScript(const QString& name, Connection* conn, QObject* parent)
    : QObject(parent), m_connection(conn)
{
    setObjectName(name);
}

void SqlScript::setSql(const QString& text)
{
    m_sql = text;
}

QString SqlScript::sql() const
{
    return m_sql;
}

void SqlScript::execScript()
{
    // An error while connecting carries the engine's message alone.
    m_connection->connect();
    try {
        Script::run(m_connection, m_sql);
    } catch (const AppError& e) {
        throw DatabaseError(objectName() + QStringLiteral(": ") + e.message());
    }
}
