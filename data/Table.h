#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Connection;
class DatabaseError;
struct sqlite3;
struct sqlite3_stmt;

// A table opened by name, with an index field list: the row it stands on, with fields read by
// name, moves by row id, and editing.
class Table : public QObject
{
    Q_OBJECT
public:
    Table(const QString& name, Connection* conn, QObject* parent = nullptr);
    ~Table() override;

    Connection* connection() const;
    bool isActive() const;
    // Right-trimmed; a null or all-blank value, and any field when there is no current row,
    // reads as "".
    QString fieldAsString(const QString& field);
    // Right-trimmed text, a date for a Date field, a number; null for a blank or absent value.
    QVariant fieldValue(const QString& field);
    QStringList fieldNames() const;

    // "PQRSTemp.adt" (or "PQRSTemp"): a table file of the connection's folder. A table of a
    // data dictionary does not open: the practice's tables are read by a run alone.
    void setTableName(const QString& name);
    QString tableName() const;
    // "ChartNumber;Measure": the table must have an index whose fields equal these or begin
    // with them (case-insensitive), checked on open and when set on an open table; else
    // DatabaseError. A genuine table's copy has no index: the fields must be its fields.
    void setIndexFieldNames(const QString& fields);
    QString indexFieldNames() const;
    // The width of an open table's Char field; 0 for a field of another type or an unknown one.
    int fieldWidth(const QString& field) const;

    // Opens the table standing on no row.
    void open();
    // Closing a closed table does nothing.
    void close();
    // The table must be closed; removes X.adt, X.adi and the engine's side files. A table file
    // that another program holds locked (reading or writing) is waited for, calling pump between
    // tries, for up to waitMilliseconds; then DatabaseError names it and nothing is removed.
    void deleteTable(int waitMilliseconds = 0, const std::function<void()>& pump = {});

    void append();
    void edit();
    void setFieldValue(const QString& field, const QVariant& value);
    // A text longer than its Char field -> DatabaseError naming the field; nothing is written.
    // The row is committed before post returns; a commit that fails raises DatabaseError, writes
    // nothing and leaves the table editing the row. With grouped commits on, see there. While
    // another table of the connection has posted rows not committed yet, DatabaseError.
    void post();
    // For a run's rows: appends a row of the fields named, each value as it is to be stored (a
    // text that fits its field, stored without trailing blanks; an integer), in the posted rows'
    // group, without standing on it. Commits as post() does; the viewers hear of it as of a post.
    void appendRow(const QStringList& fields, const QVariant* values);
    // On (for a run): posted rows are committed in groups, each once it is a second old at the
    // next post, at flush or close; every table of the connection reads them at once, through
    // the one transaction of its handle. A group that cannot be committed fails the post, flush
    // or close that tried, so its rows are never lost unreported: a lock keeps them for the next
    // try, any other failure has rolled them back. The connection commits the group early
    // before it attaches or detaches a file, and fails the call that needed it if it cannot.
    void setGroupedCommits(bool on);
    // Commits the posted rows not committed yet.
    void flush();
    // The milliseconds that age a group of posted rows (a steady clock unless set; for tests).
    void setClock(std::function<qint64()> milliseconds);
    void cancel();
    // Deletes the current row; the table then stands on no row.
    void deleteRow();
    bool isEditing() const;
    int recordCount();

    // -1 when the table stands on no row or on a row being appended.
    qint64 currentRowId();
    bool gotoRowId(qint64 rowId);

signals:
    void opened();
    void closed();
    void rowPosted(qint64 rowId, bool appended);
    // A row appendRow() added, just before its rowPosted: the fields and values it was given
    // (valid during the call), so that a viewer need not read the row back.
    void rowAppended(qint64 rowId, const QStringList& fields, const QVariant* values);
    void rowDeleted(qint64 rowId);
    // The index field list was set on the open table.
    void orderChanged();

private:
    enum class FieldKind { Text, Integer, Date };

    struct Private;
    std::unique_ptr<Private> d;
    Connection* m_connection;
    bool m_active = false;
    bool m_hasRow = false;
    QStringList m_fieldNames;
    QVector<FieldKind> m_kinds;
    QVector<QVariant> m_row;
    // Field names as callers spell them, with their positions: callers read the same few
    // fields again and again, mostly through the same string data.
    mutable std::vector<std::pair<QString, int>> m_fieldCache;

    // The connection is going: close and drop every prepared statement.
    void releaseStatements();
    // Both throw "name: message".
    [[noreturn]] void fail(const QString& message) const;
    [[noreturn]] void failConversion(const QString& message) const;
    void requireActive() const;
    // Column index for a field name (case-insensitive); DatabaseError when unknown.
    int fieldIndex(const QString& field) const;
    // -1 when unknown.
    int findField(const QString& field) const;

    void attachTable();
    // DatabaseError unless the open table can take fields as its index field list.
    void requireIndex(const QString& fields);
    void buildStatements();
    void dropStatements();
    // A statement on the table's file; failing, DatabaseError "name: file: message".
    sqlite3_stmt* prepareStatement(const QString& sql) const;
    // Inserts a row of the fields given, bound as ?1, ?2, ...
    sqlite3_stmt* prepareInsert(const QStringList& fields) const;
    // The error of a statement that failed with rc, naming the table.
    DatabaseError stepError(int rc) const;
    // Runs a bound statement to its first row: true, with its first column in value, when there
    // is one; the statement is reset either way.
    bool firstValue(sqlite3_stmt* stmt, qint64* value);
    // Stands on rowid, its fields read when first asked for (settleRow()).
    void standOn(qint64 rowid);
    void standOnNothing();
    // Reads the current row when only its rowid is known yet.
    void settleRow();
    // An exclusive lock on a table file about to be removed (null for a file the engine cannot
    // lock); waits for other programs' locks as deleteTable() says.
    sqlite3* lockForDeletion(const QString& path, int waitMilliseconds,
                             const std::function<void()>& pump);
    // A table being edited posts its row before it moves.
    void checkBrowseMode();
    // Every value of the row being edited checked and converted for its field, before anything
    // is written.
    QVector<QVariant> storedValues();
    qint64 now() const;
    // Opens a group unless one is open; refused while another table's rows are in the
    // connection's transaction.
    void beginBatch();
    void commitBatch();
    // Ends the open group, dropping its rows.
    void rollbackBatch();
    // Notes a group the connection committed early; DatabaseError when its rows were lost.
    void batchEndedEarly();
};
