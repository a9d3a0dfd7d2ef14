#pragma once

#include <QObject>
#include <QString>
#include <memory>

struct sqlite3;

// A connection to the practice's data dictionary (a path ending in ".add") or to a folder of
// free tables (any other path). It connects on first use by any of its datasets.
class Connection : public QObject
{
    Q_OBJECT
public:
    enum ServerType { LocalServer = 1, RemoteServer = 2 };

    explicit Connection(const QString& name, QObject* parent = nullptr);
    ~Connection() override;

    // Only while disconnected; otherwise DatabaseError.
    void setConnectPath(const QString& path);
    QString connectPath() const;
    void setServerTypes(int types);
    int serverTypes() const;
    void setUserName(const QString& userName);
    QString userName() const;
    void setPassword(const QString& password);
    QString password() const;
    void setLoginPrompt(bool prompt);
    bool loginPrompt() const;

    bool isDictionary() const;
    bool isConnected() const;
    // Idempotent. Failure -> DatabaseError with the engine's message alone, naming the path.
    void connect();
    void disconnect();

    // For the datasets of this client only.
    sqlite3* handle() const;
    // The absolute file of a free table of a folder connection ("X.adt" or "X").
    QString tableFilePath(const QString& tableName) const;
    // Makes a table usable by its name in SQL texts; returns the SQL name that refers to it.
    // A dictionary table is used as is; a free table file is attached on first use (read-write
    // when this connection created it, else read-only) and views named "X.adt" and X select
    // from it. Throws DatabaseError (without a component prefix) when it cannot.
    QString useTable(const QString& tableName);
    // The schema name ("main" or the attached name) holding a table opened through useTable.
    QString schemaOf(const QString& tableName) const;
    // Detaches a free table so its file can be removed.
    void releaseTable(const QString& tableName);
    // Marks a free table file as created by this program (attached read-write later).
    void markCreated(const QString& tableFilePath);

signals:
    void disconnected();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
