#pragma once

#include <QAbstractProxyModel>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

class GridFilterModel;

// Turns a flat table model into a tree grouped by one or more of its columns (nested). Under
// each parent the rows alternate: a group row ("value (count)") followed by that group's footer
// row, an empty sibling that stays visible whether the group is expanded or collapsed. The
// data rows sit under the innermost groups. Without group columns it is a flat pass-through.
//
// The table's rows first pass the column filters and the search text in a GridFilterModel
// between the table and the tree (the proxy's own source model). Sorting is done here, in the
// tree, so that rows appended to the table stay appended until they are placed.
//
// Rows the source inserts, removes or changes are placed into, taken out of or moved between
// their groups one by one; only the affected group rows change. Appending to the source costs
// a binary search per group level and per row, never a reload, so a table that fills row by
// row during a run keeps the same cost per row however large it grows.
//
// Rows appended at the end of the source can be held back until the view asks for them
// (flushPendingRows(), still placed row by row into their groups). A tree view lays out all
// its expanded rows after every change, so a view fed one row per event-loop turn would slow
// down as it fills; the view decides how often it takes the rows held (GroupedGridView).
class GroupingProxyModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    enum RowKind { DataRow, GroupRow, FooterRow };
    enum Role {
        RowKindRole = Qt::UserRole + 100,
        GroupValueRole,  // the value the group stands for
        GroupCountRole,  // how many data rows the group holds
        GroupColumnRole, // the source column the group's level groups by
        // Asked of the source, of a row's first column: its place in the source's own order
        // as a QByteArray compared byte by byte, for a source that lists rows in another order
        // than it keeps them (a table listing rows as they are posted, ordered by an index).
        // Rows without one come after those with one.
        SourceOrderRole,
        // Asked of the source: words that name a row for the user ("chart P1, measure 001").
        RowDescriptionRole,
        // Asked of the source's vertical header: true while its rows are listed in its own
        // order (SourceOrderRole ascending), as a table just read in its index order is.
        SourceOrderedRole,
        // Asked of the source for its cell editors: the most characters a field holds (0: no
        // limit), and whether it holds an integer.
        MaxLengthRole,
        IntegerFieldRole,
    };

    explicit GroupingProxyModel(QObject* parent = nullptr);
    ~GroupingProxyModel() override;

    // The table shown. sourceModel() is the filter model over it, and mapToSource() and
    // mapFromSource() map to and from that; mapToTable() and mapFromTable() map to the table.
    void setSourceModel(QAbstractItemModel* table) override;
    QModelIndex mapToTable(const QModelIndex& proxyIndex) const;
    QModelIndex mapFromTable(const QModelIndex& tableIndex) const;

    QList<int> groupColumns() const { return m_groupColumns; }
    void setGroupColumns(const QList<int>& columns);
    // Adds a level at position (-1: innermost); a column already grouped is left alone.
    void addGroupColumn(int column, int position = -1);
    void removeGroupColumn(int column);

    // Rows are shown only when the column's display text contains the filter text (ignoring
    // case); an empty text removes the column's filter.
    QString columnFilter(int column) const;
    QHash<int, QString> columnFilters() const;
    void setColumnFilter(int column, const QString& text);
    void clearColumnFilters();
    // Rows are shown only when one of their columns contains the text (ignoring case), on top
    // of the column filters; empty shows every row.
    QString searchText() const;
    void setSearchText(const QString& text);
    // The data rows shown, in all groups.
    int shownRowCount() const;

    // Column -1 keeps the source's order (SourceOrderRole, then row). Groups follow their
    // values; data rows are sorted within their group.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Off (the default): appended rows are placed at once. On: they wait for flushPendingRows(),
    // and rowsPending() tells that some wait.
    void setHoldAppendedRows(bool hold);
    // Source rows appended but not placed yet.
    int pendingRowCount() const;
    void flushPendingRows();

    RowKind rowKind(const QModelIndex& index) const;
    // Height of the empty footer rows, in pixels.
    static constexpr int footerHeight = 6;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    QModelIndex buddy(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

signals:
    void groupColumnsChanged();
    void columnFiltersChanged();
    // Appended rows are waiting to be placed.
    void rowsPending();
    // Rows that waited have been placed.
    void pendingRowsPlaced();

private:
    struct Node;
    struct RowInfo
    {
        Node* node = nullptr; // the innermost group holding the row; null while it moves
        QVariant sortKey;
        QByteArray orderKey; // SourceOrderRole
        bool hasOrderKey = false;
        bool keysRead = false; // sortKey, orderKey and hasOrderKey are read
    };

    void rebuild();
    void resetWith(const std::function<void()>& change);
    QVariant sourceValue(int sourceRow, int column) const;
    int depth() const { return int(m_groupColumns.size()); }
    bool holdsGroups(const Node* node) const;
    int compareGroupValues(int level, const QVariant& a, const QVariant& b) const;
    bool rowLess(int a, int b) const;
    Node* findGroup(Node* parent, const QVariant& value, int* position) const;
    int groupPosition(const Node* group) const;
    int rowPosition(const Node* node, int sourceRow) const;
    QModelIndex groupIndex(const Node* group, int column = 0) const;
    Node* groupAt(const QModelIndex& index) const;
    void readKeys(int sourceRow);
    const RowInfo& keysOf(int sourceRow) const;
    // The group a row belongs in when it and its parents exist already; else null.
    Node* existingGroupFor(int sourceRow) const;
    void placeRow(int sourceRow, bool notify);
    // Places rows that go into existing groups all at once, under one layout change.
    void mergeRows(std::vector<std::pair<Node*, int>>& rows);
    // A group's rows with added ones (in order, none of them held) merged in order.
    std::vector<int> merged(const std::vector<int>& held, const std::vector<int>& added) const;
    // Runs change, which rearranges rows (or adds rows among them), keeping persistent indexes
    // on their rows and groups.
    void relayout(const std::function<void()>& change, QAbstractItemModel::LayoutChangeHint hint);
    void takeRow(int sourceRow);
    void addToCounts(Node* node, int delta, bool notify);
    void shiftSourceRows(int from, int delta);
    void sortTree(Node* node);
    void updateRow(int sourceRow, int firstColumn, int lastColumn);

    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    std::unique_ptr<Node> m_root;
    std::vector<RowInfo> m_rows; // one per source row
    QList<int> m_groupColumns;
    GridFilterModel* m_filter = nullptr;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<QMetaObject::Connection> m_sourceConnections;
    bool m_holdAppended = false;
};
