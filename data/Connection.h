#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class Table;
struct sqlite3;

// A connection to the practice's data dictionary (a path ending in ".add") or to a folder of
// free tables (any other path). It connects on first use by any of its datasets.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(const QString& name, QObject* parent = nullptr);
    ~Connection() override;

    // Only while disconnected; otherwise DatabaseError.
    void setConnectPath(const QString& path);
    QString connectPath() const;
    // The login settings the connection is given. The engine behind both connections is local
    // and has no logins, so they are kept as set and act on nothing.
    enum ServerType { LocalServer = 1, RemoteServer = 2 };
    struct Login
    {
        int serverTypes = LocalServer | RemoteServer;
        QString userName;
        QString password;
        bool prompt = false;
    };
    Login login;
    bool isDictionary() const;
    // Connected to a genuine data dictionary (the practice system's own files), not the
    // stand-in's SQLite file.
    bool isGenuine() const;
    // The stand-in practice stores dates as ISO text, "2016-01-05". Checks a date field of a
    // stand-in dictionary's table (a genuine one's Date fields are decoded by its reader): a value
    // in any other form (another order, a day number) raises ConversionError "MWTRN: The value
    // '2016/01/05' of field Date From is not a date"; a value with a time of day (after a blank
    // or a 'T') passes, and counts as its date for the readers. Connects first; pump is called
    // while the field is read. The field is read on a thread of its own: meanwhile, when given,
    // runs on the caller's thread at the same time. Its errors come after the check's own.
    void checkDateField(const QString& table, const QString& field,
                        const std::function<void()>& pump = {},
                        const std::function<void()>& meanwhile = {});
    bool isConnected() const;
    // Idempotent. Failure -> DatabaseError with the engine's message alone, naming the path.
    void connect();
    void disconnect();

    // The rest serves the tables, scripts and readers of this client.

    // The dictionary database, or the folder's handle: an in-memory database where the free
    // tables are attached.
    sqlite3* handle() const;
    // The file of a free table of this folder: "X.adt" or "X" -> <folder>/X.adt.
    QString tableFilePath(const QString& tableName) const;
    // A free table's name without its file's extension: "X.adt" or "X" -> "X".
    static QString baseTableName(const QString& tableName);
    // Attaches a free table file to handle() for a table dataset, read-write when this program
    // made it, else read-only, and checks that its table can be read now; a genuine table is
    // copied into memory, again when its file has changed since. schema and tableName
    // receive where the table is. Throws DatabaseError without a component prefix.
    void attachTableFile(const QString& filePath, QString* schema, QString* tableName);
    // Detaches a free table so its file can be removed; commits the posted rows first.
    void releaseTable(const QString& tableName);
    // Records a table file made by this program: it opens read-write from now on.
    void markCreated(const QString& filePath);

    // Rows posted to the folder's tables are written in one transaction on handle(), so every
    // table of this connection reads them at once. It holds the rows of one table, its writer,
    // which decides when it ends; the connection commits it early, before it attaches or
    // detaches a file. beginWrites opens it for writer (SQLITE_OK or the engine's code).
    int beginWrites(const Table* writer);
    // The table whose rows the open transaction holds; null when none is open.
    const Table* writer() const;
    // SQLITE_DONE once committed, or when none is open; SQLITE_BUSY leaves it open to be tried
    // again; any other code has ended it without its rows unless it is still open.
    int commitWrites();
    // Ends it without its rows.
    void rollbackWrites();
    // Why the rows of the last transaction the connection committed early were lost; empty when
    // they were not. Cleared by the call.
    QString takeLostWrites();

    // application_id of the table files this program creates; such files open read-write.
    static constexpr int CreatedTableMark = 0x4b505154;

signals:
    // Datasets close and drop their statements before the handle goes.
    void aboutToDisconnect();

private:
    // Attaches a file under a new schema, outside any transaction.
    void attachFile(const QString& base, const QString& filePath);
    // Commits the posted rows; throws DatabaseError with prefix when they cannot be.
    void settleWrites(const QString& prefix);

    struct Private;
    std::unique_ptr<Private> d;
};
