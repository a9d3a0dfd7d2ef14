#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <array>
#include <vector>

class Table;

// The results table as a table model: its rows in the table's index order when it opens, and
// each row the table posts afterwards (appended at the end, without a reload). Cells are edited
// in place and rows inserted and deleted through the table itself; whatever the table refuses
// is reported through the message box and leaves the stored values showing.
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
        ColumnCount
    };

    // The fields shown, in column order; each column is titled with its field's name.
    static QStringList fieldNames();
    // The fields that identify a row.
    static QString keyFieldNames() { return QStringLiteral("ChartNumber;Measure"); }

    explicit ResultsTableModel(Table* table, QObject* parent = nullptr);

    Table* table() const { return m_table; }
    // Reads every row again, in the table's current order (after its index fields changed).
    void reload();
    qint64 rowId(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // New rows are posted empty and always show at the end, whatever row is asked for.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    // Asks "Delete record?" first; a refusal keeps the rows.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

private:
    using Values = std::array<QVariant, ColumnCount>;
    struct Row
    {
        qint64 id;
        Values values;
    };

    Values readCurrentRow() const;
    void clear();
    void onRowPosted(qint64 rowId, bool appended);
    void onRowDeleted(qint64 rowId);
    void reportRefusal(const QString& message);

    Table* m_table;
    std::vector<Row> m_rows;
    QHash<qint64, int> m_positions; // row id -> row
};
