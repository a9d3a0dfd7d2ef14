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
    // Runs sql() on the connection as one request. "Create Table" on a folder makes a new table
    // file <folder>/<name>.adt (mode 0600) with fields of type Char(n), Integer and Date; the
    // procedure sp_CreateIndex90 adds a named index to a table the script creates. The files
    // appear only when every statement has succeeded; any other statement, and a new table on a
    // data dictionary, is refused: DatabaseError "name: message".
    void execScript();

    // True when name, a file in a new table file's folder, is that table staged by a run that
    // was stopped, or one of its journals: the table's file name, ".kestrowan-staged-" and
    // sixteen random hexadecimal digits, a name nobody gives a file of their own.
    static bool isStagedFileName(const QString& tableFileName, const QString& name);
    // How many bytes longer the path of a staged table is than its table file's own.
    static int stagedPathExtra();

private:
    Connection* m_connection;
    QString m_sql;
};
