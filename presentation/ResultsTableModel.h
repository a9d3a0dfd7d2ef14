#pragma once

#include "FileIdentity.h"
#include "ResultRows.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QFileSystemWatcher;
class Table;

// The results table as a table model: its rows in the table's index order when it opens, and
// each row the table posts afterwards (appended at the end, without a reload; each row's place
// in the index order is given under GroupingProxyModel::SourceOrderRole, so the grid shows it
// there). Cells are edited in place and rows deleted through the table itself; whatever the
// table refuses is reported through the message box and leaves the stored values showing.
//
// An inserted row is held here, unposted, as the last row until it is submitted (the grid
// does that when the user leaves the row): with something entered it is posted, empty it is
// dropped. revert() drops it.
//
// The rows shown on opening are read from the table's file in bulk (ResultsFileReader), as the
// file is at that moment. When another program replaces the file afterwards, the rows shown
// are no longer the file's: the model notices (watching the folder, and before every change
// it writes), emits fileReplaced() once, and from then on refuses every change, so that
// nothing typed goes into a file that is gone.
class ResultsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        InsuranceName,
        PQRSTopic,
        Measure,
        ChartNumber,
        CaseNumber,
        ClaimNumber,
        Diagnosis,
        ProcedureCode,
        ColumnCount,
        // After these, the results of a claims year show four more.
        DateOfService = ColumnCount,
        EligibleVisits,
        ReportedVisits,
        ReportWith,
        ClaimsColumnCount
    };

    // The fields shown, in column order; each column is titled with its field's name.
    static QStringList fieldNames();
    // The fields shown after them when the table has them (a claims year's results).
    static QStringList claimsFieldNames();
    // The fields shown now: fieldNames(), and claimsFieldNames() when the table has them.
    QStringList shownFieldNames() const { return m_fields; }
    // The fields that identify a row.
    static QString keyFieldNames() { return QStringLiteral("ChartNumber;Measure"); }

    explicit ResultsTableModel(Table* table, QObject* parent = nullptr);

    Table* table() const { return m_table; }
    // Reads every row again from the table's file, in the table's order.
    void reload();
    // Called about every 50 ms while reload() reads, to keep the window drawn.
    void setLoadPump(std::function<void()> pump) { m_pump = std::move(pump); }
    // The file the rows were read from; empty while the table is closed.
    QString fileName() const { return m_fileName; }
    // On while a run posts rows: the rows the table appends are read as each is posted and
    // announced to the views together, once per turn of the event loop, instead of one by one.
    // Anything else that changes the rows announces the held ones first; turning it off
    // announces them at once.
    void setBatchAppends(bool on);
    // True once the file shown was replaced by another; checks the file now.
    bool checkFileReplaced();
    bool fileWasReplaced() const { return m_replaced; }
    qint64 rowId(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Adds one new, unposted row at the end, whatever row is asked for; a new row already held
    // is submitted first.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    // Posts the new row when something was entered in it, drops it when not; false when the
    // table refuses it (reported; the row stays to be mended or dropped).
    bool submit() override;
    // Drops the new row.
    void revert() override;
    // Deletes the rows from the table; the view asks the user first.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

signals:
    // The file shown was replaced by another program (emitted once per opening).
    void fileReplaced(const QString& fileName);

private:
    using Values = std::array<QVariant, ClaimsColumnCount>;

    static bool isIntegerColumn(int column)
    {
        return column == CaseNumber || column == ClaimNumber || column == EligibleVisits ||
               column == ReportedVisits;
    }

    Values readCurrentRow() const;
    void storeRow(int row, qint64 id, const Values& values);
    QVariant storedValue(int row, int column) const;
    int positionOf(qint64 rowId);
    void watch(const QString& fileName);
    bool refuseWhenReplaced();
    void clear();
    void onRowPosted(qint64 rowId, bool appended);
    void onRowDeleted(qint64 rowId);
    void reportRefusal(const QString& message);
    int newRowIndex() const { return m_rows.size() - m_held; }
    bool isNewRow(int row) const { return m_newRow && row == newRowIndex(); }
    void dropNewRow();
    void appendPostedRow(qint64 rowId);
    // A row the table appended, shown from the values it was given rather than read back,
    // when they are known to read back the same (ResultsTableAppends.cpp).
    void onRowAppended(qint64 rowId, const QStringList& fields, const QVariant* values);
    bool appendGivenRow(qint64 rowId, const QStringList& fields, const QVariant* values);
    // A posted row appended to m_rows waits to be announced.
    void holdAppendedRow();
    void announceHeldRows();

    Table* m_table;
    ResultRows m_rows;
    bool m_inOrder = true;          // m_rows in the table's order (as read, nothing posted since)
    QHash<qint64, int> m_positions; // row id -> row, built when first needed
    bool m_positionsBuilt = false;
    std::function<void()> m_pump;
    QString m_fileName;
    FileIdentity m_identity;
    QFileSystemWatcher* m_watcher = nullptr;
    bool m_replaced = false;
    QStringList m_fields;                          // shown, in column order
    std::array<int, ClaimsColumnCount> m_widths{}; // the fields' widths in characters
    std::optional<Values> m_newRow;                // shown after m_rows
    bool m_changingNewRow = false;                 // posting or dropping the new row
    bool m_batchAppends = false;
    int m_held = 0; // the last rows of m_rows, not announced yet
    // The fields appendRow() was last given, and where each shown field is among them (-1 when
    // it is not); m_givenFields is emptied when the shown fields change.
    QStringList m_givenFields;
    std::array<int, ClaimsColumnCount> m_givenAt{};
    std::string m_givenUtf8;     // the appended row's texts, one after another
    qint64 m_appendedRowId = -1; // shown already from its values; its rowPosted is not news
    bool m_announceQueued = false;
};
