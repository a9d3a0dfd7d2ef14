#pragma once

#include "DataSet.h"

#include <QVariantList>
#include <functional>
#include <memory>

class DataSource;

// A table opened by name, ordered by an index, with find, editing and master-detail ranges.
class Table : public DataSet
{
    Q_OBJECT
public:
    Table(const QString& name, Connection* conn, QObject* parent = nullptr);
    ~Table() override;

    // "MWCLA" on a dictionary, "PQRSTemp.adt" in a folder.
    void setTableName(const QString& name);
    QString tableName() const;
    // "ChartNumber;Measure": the table must have an index whose fields equal these or begin
    // with them (case-insensitive), checked on open and when set on an open table; else
    // DatabaseError. Sets the order.
    void setIndexFieldNames(const QString& fields);
    QString indexFieldNames() const;
    // The width of an open table's Char field; 0 for a field of another type or an unknown one.
    int fieldWidth(const QString& field) const;

    void open() override;
    void close() override;
    // The table must be closed; removes X.adt, X.adi and the engine's side files. A table file
    // that another program holds locked (reading or writing) is waited for, calling pump between
    // tries, for up to waitMilliseconds; then DatabaseError names it and nothing is removed.
    void deleteTable(int waitMilliseconds = 0, const std::function<void()>& pump = {});
    // Exact match on the index fields given in order (trailing blanks don't count): true ->
    // stands on it; false -> stays where it was.
    bool findKey(const QVariantList& values);

    void append();
    void edit();
    void setFieldValue(const QString& field, const QVariant& value);
    // A text longer than its Char field -> DatabaseError naming the field; nothing is written.
    // The row is committed before post returns; a commit that fails raises DatabaseError, writes
    // nothing and leaves the table editing the row. With grouped commits on, see there.
    void post();
    // On (for a run): posted rows are committed in groups, each once it is a second old at the
    // next post, at flush or close; every dataset of the connection reads them at once, through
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
    void deleteRow();
    bool isEditing() const;
    int recordCount();

    qint64 currentRowId();
    bool gotoRowId(qint64 rowId);

    // Shows only the rows whose leading index field equals master's current masterField.
    void setMasterSource(DataSource* master, const QString& masterField);
    bool isBehind() const override;

signals:
    void rowPosted(qint64 rowId, bool appended);
    void rowDeleted(qint64 rowId);
    // The index field list was set on the open table: its rows now come in the new order.
    void orderChanged();

protected:
    bool fetchFirst() override;
    bool fetchNext() override;
    void releaseStatements() override;
    const QVariant& currentValue(int index) override;
    // A detail moves with its master when it is next read: most rows of a walk never read some
    // of their details.
    void catchUp() override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    struct IndexChoice;

    void attachTable();
    IndexChoice chooseIndex(const QString& fields);
    IndexChoice orderOnFields(const QStringList& wanted) const;
    void buildStatements(const IndexChoice& choice);
    // The statements that read rows, with the fields read so far.
    void prepareReads(const IndexChoice& choice);
    void dropStatements();
    QString rangeClause() const;
    bool rangeIsEmpty() const;
    void bindRange(struct sqlite3_stmt* stmt) const;
    bool stepInto(struct sqlite3_stmt* stmt);
    // Takes the row stmt stands on as the current one, its fields decoded when read.
    void captureRow(struct sqlite3_stmt* stmt);
    // Decodes every field of the current row into rowValues(), for editing.
    void materialize();
    // Reads the current row when only its rowid is known yet.
    void settleRow();
    // The field at index (every field for -1) was not taken with the current row: it is taken
    // with every row from now on, and the current row is read again.
    void readFieldsToo(int index);
    [[noreturn]] void failStep(int rc) const;
    [[noreturn]] void failBadText(int index) const;
    // An exclusive lock on a table file about to be removed (null for a file the engine cannot
    // lock); waits for other programs' locks as deleteTable() says.
    struct sqlite3* lockForDeletion(const QString& path, int waitMilliseconds,
                                    const std::function<void()>& pump);
    // One step of a single-row lookup: true on a row; false, reset, when there is none.
    bool stepToRow(struct sqlite3_stmt* stmt);
    // After a lookup found its row: the table stands on it.
    void standOnFoundRow(struct sqlite3_stmt* stmt);
    bool positionAfterCurrent();
    void releaseCursor();
    void checkBrowseMode();
    QVariant masterValue();
    void masterRowChanged();
    // Lands on the range of the master's current value, now; tells the table's own followers
    // unless they were told when it fell behind (told).
    void followMaster(bool told);
    void landOn(bool found);
    // Ends the read of a folder's table after each move (found: it stands on a row).
    void parkCursor(bool found);
    qint64 now() const;
    void beginBatch();
    void commitBatch();
    // Ends the open group, dropping its rows with those of the tables that joined it; a reason
    // reaches them.
    void rollbackBatch(const QString& reason);
    // Notes a group ended by another table or by the connection; DatabaseError when its rows
    // were lost.
    void joinedBatchEnded();
    // Changes with every commit to the file, ours or another program's.
    unsigned int dataVersion() const;
};
