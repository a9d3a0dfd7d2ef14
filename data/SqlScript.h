#pragma once

#include <QObject>
#include <QString>

class Connection;

// A text of several statements kept with its connection, run as one request: the creation
// scripts of the results table.
class SqlScript : public QObject
{
    Q_OBJECT
public:
    SqlScript(const QString& name, Connection* conn, QObject* parent = nullptr);

    void setSql(const QString& text);
    QString sql() const;
    // Runs sql() on the connection (see Script::run); DatabaseError "name: message".
    void execScript();

private:
    Connection* m_connection;
    QString m_sql;
};
