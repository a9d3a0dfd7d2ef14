/*
 * Implements the grouping proxy's Qt model interface over the filtered table. The interface
 * methods (index, parent, rowCount, data and the mappings) all read the Node tree built in
 * GroupingProxyTree.cpp. An index's internal pointer is the node that contains it, not the item
 * itself. Under a node that holds groups, row 2k is the group at position k and row 2k+1 is its
 * footer; under an innermost group, row r is its r-th source row. setSourceModel sends row-level
 * source changes to incremental handlers and rebuilds the tree inside a reset for anything that
 * reshapes the source as a whole.
 */
#include "GroupingProxyModel.h"

#include "GridFilterModel.h"
#include "GroupingProxyNode.h"

#include <QFont>
#include <QSize>

// The root starts empty (level 0, no rows), so rowCount() and shownRowCount() answer 0 before any
// table is set; the filter model is parented to this proxy and is deleted with it.
GroupingProxyModel::GroupingProxyModel(QObject* parent)
    : QAbstractProxyModel(parent), m_root(std::make_unique<Node>()),
      m_filter(new GridFilterModel(this))
{
}

GroupingProxyModel::~GroupingProxyModel() = default;

void GroupingProxyModel::setSourceModel(QAbstractItemModel* table)
{
    // The whole swap sits inside one reset, so views never read the old tree against the new
    // source.
    beginResetModel();
    // The source is always the same filter model object, so without dropping the old connections
    // each call would connect every signal again and each change would be handled twice.
    for (const auto& c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_filter->setSourceModel(table);
    // A null table gives a null source, so columnCount() is 0 and rebuild() leaves the root empty.
    QAbstractItemModel* source = table ? m_filter : nullptr;
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Row insertions, removals and cell changes are handled row by row rather than by a reset.
        m_sourceConnections << connect(source, &QAbstractItemModel::rowsInserted, this,
                                       &GroupingProxyModel::onRowsInserted)
                            << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                       &GroupingProxyModel::onRowsAboutToBeRemoved)
                            << connect(source, &QAbstractItemModel::rowsRemoved, this,
                                       &GroupingProxyModel::onRowsRemoved)
                            << connect(source, &QAbstractItemModel::dataChanged, this,
                                       &GroupingProxyModel::onDataChanged)
                            << connect(source, &QAbstractItemModel::headerDataChanged, this,
                                       &QAbstractItemModel::headerDataChanged);
        // Anything that rearranges the source as a whole (a new filter too) is followed by a
        // rebuild.
        const auto aboutToReset = [this] { beginResetModel(); };
        // Settings pointing past the new column count are dropped before the rebuild: with 5
        // columns, group columns {1, 6} become {1}, and a sort column of 7 becomes -1.
        // endResetModel() pairs with the beginResetModel() of the matching aboutToReset.
        const auto reset = [this] {
            const int columns = sourceModel()->columnCount();
            m_groupColumns.removeIf([columns](int c) { return c >= columns; });
            m_filter->forgetFiltersFrom(columns);
            if (m_sortColumn >= columns)
                m_sortColumn = -1;
            rebuild();
            endResetModel();
        };
        m_sourceConnections
            << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, aboutToReset)
            << connect(source, &QAbstractItemModel::modelReset, this, reset)
            << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, aboutToReset)
            << connect(source, &QAbstractItemModel::layoutChanged, this, reset)
            << connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, aboutToReset)
            << connect(source, &QAbstractItemModel::rowsMoved, this, reset)
            << connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, aboutToReset)
            << connect(source, &QAbstractItemModel::columnsInserted, this, reset)
            << connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, aboutToReset)
            << connect(source, &QAbstractItemModel::columnsRemoved, this, reset)
            << connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, aboutToReset)
            << connect(source, &QAbstractItemModel::columnsMoved, this, reset);
    }
    // A new source sends no reset of its own, so its rows are placed here.
    rebuild();
    endResetModel();
}

// change runs between begin and end, so no view reads a tree that no longer matches the settings;
// rebuild() then builds the tree from scratch with them.
void GroupingProxyModel::resetWith(const std::function<void()>& change)
{
    beginResetModel();
    change();
    rebuild();
    endResetModel();
}

void GroupingProxyModel::setGroupColumns(const QList<int>& columns)
{
    // Negative and repeated columns are dropped and the order is kept: {2, -1, 2, 0} becomes {2,
    // 0}.
    QList<int> unique;
    for (int c : columns) {
        if (c >= 0 && !unique.contains(c))
            unique << c;
    }
    // An unchanged list costs neither a reset nor a signal.
    if (unique == m_groupColumns)
        return;
    resetWith([&] { m_groupColumns = unique; });
    // Emitted after the reset, so listeners already see the new tree.
    emit groupColumnsChanged();
}

// With groups {1, 3}, adding 5 at -1 (or at any position past the end) gives {1, 3, 5}, and adding
// it at 0 gives {5, 1, 3}.
void GroupingProxyModel::addGroupColumn(int column, int position)
{
    if (column < 0 || m_groupColumns.contains(column))
        return;
    QList<int> columns = m_groupColumns;
    if (position < 0 || position > columns.size())
        position = int(columns.size());
    columns.insert(position, column);
    setGroupColumns(columns);
}

// Removing a column that is not grouped leaves an equal list, which setGroupColumns() ignores.
void GroupingProxyModel::removeGroupColumn(int column)
{
    QList<int> columns = m_groupColumns;
    columns.removeAll(column);
    setGroupColumns(columns);
}

QString GroupingProxyModel::columnFilter(int column) const
{
    return m_filter->columnFilter(column);
}

QHash<int, QString> GroupingProxyModel::columnFilters() const
{
    return m_filter->columnFilters();
}

QString GroupingProxyModel::searchText() const
{
    return m_filter->searchText();
}

// The filter model announces a new filter as a layout change, which rebuilds the tree.
void GroupingProxyModel::setColumnFilter(int column, const QString& text)
{
    // The signal is emitted only when the filter model reports that the filter text really
    // changed.
    if (m_filter->setColumnFilter(column, text))
        emit columnFiltersChanged();
}

void GroupingProxyModel::setSearchText(const QString& text)
{
    if (m_filter->setSearchText(text))
        emit columnFiltersChanged();
}

// The root's count sums only the rows placed in the tree.
int GroupingProxyModel::shownRowCount() const
{
    return m_root->count;
}

void GroupingProxyModel::clearColumnFilters()
{
    if (m_filter->clearColumnFilters())
        emit columnFiltersChanged();
}

void GroupingProxyModel::sort(int column, Qt::SortOrder order)
{
    if (!sourceModel())
        return;
    // A column past the last one means the source's own order.
    if (column >= sourceModel()->columnCount())
        column = -1;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    // Rows held back are placed before the order changes.
    flushPendingRows();

    // VerticalSortHint tells views that only the row order changes.
    relayout(
        [&] {
            m_sortColumn = column;
            m_sortOrder = order;
            // Every row's sort key is read again for the new column; a column of -1 clears it, and
            // rowLess() then falls back to the order key.
            for (int r = 0; r < int(m_rows.size()); ++r)
                m_rows[size_t(r)].sortKey = column >= 0 ? sourceValue(r, column) : QVariant();
            // sortTree() reverses a level's groups only when the new sort column is the one that
            // level groups by.
            sortTree(m_root.get());
        },
        QAbstractItemModel::VerticalSortHint);
}

void GroupingProxyModel::relayout(const std::function<void()>& change,
                                  QAbstractItemModel::LayoutChangeHint hint)
{
    // Persistent indexes are carried across the change by what they stand for, not by their row
    // number, so selections and expanded groups follow their rows.
    emit layoutAboutToBeChanged({}, hint);
    // Remember what each persistent index stands for: a source row, or a group (or its
    // footer). Group nodes survive, so they identify themselves.
    struct Saved
    {
        // -1 for group and footer rows.
        int sourceRow;
        // The group itself for group and footer rows; null for data rows.
        Node* group;
        bool footer;
        int column;
    };
    // The indexes are read before change(), because rowKind(), groupAt() and mapToSource()
    // interpret them against the tree as it stood.
    const QModelIndexList before = persistentIndexList();
    QList<Saved> saved;
    saved.reserve(before.size());
    for (const QModelIndex& index : before) {
        const RowKind kind = rowKind(index);
        if (kind == DataRow)
            saved.append({mapToSource(index).row(), nullptr, false, index.column()});
        else
            saved.append({-1, groupAt(index), kind == FooterRow, index.column()});
    }

    // change may reorder groups and rows, but the group nodes saved above must still exist
    // afterwards.
    change();

    QModelIndexList after;
    after.reserve(before.size());
    for (const Saved& s : std::as_const(saved)) {
        if (s.group) {
            // groupIndex() finds the group's new position by binary search; its footer is the next
            // row, so a group at position 3 gives row 6 and footer row 7.
            const QModelIndex g = groupIndex(s.group, s.column);
            after.append(s.footer ? g.siblingAtRow(g.row() + 1) : g);
        } else {
            // A data row that no longer has a node becomes an invalid index, which drops the
            // persistent index.
            const Node* node = s.sourceRow >= 0 ? m_rows[size_t(s.sourceRow)].node : nullptr;
            // The row's new place within its group comes from rowPosition()'s binary search under
            // the new order.
            after.append(node ? createIndex(rowPosition(node, s.sourceRow), s.column, node)
                              : QModelIndex());
        }
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, hint);
}
// An invalid index counts as a data row. Under a container holding groups, row 4 is the group at
// position 2 and row 5 is its footer.
GroupingProxyModel::RowKind GroupingProxyModel::rowKind(const QModelIndex& index) const
{
    if (!index.isValid())
        return DataRow;
    const Node* container = static_cast<const Node*>(index.internalPointer());
    if (!holdsGroups(container))
        return DataRow;
    return index.row() % 2 == 0 ? GroupRow : FooterRow;
}

// The new index carries its container (the root, or the parent group's node), not the item it
// shows.
QModelIndex GroupingProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= rowCount(parent))
        return {};
    const Node* container = parent.isValid() ? groupAt(parent) : m_root.get();
    return createIndex(row, column, container);
}

// A child of the root is top-level; any other container is a group, whose own index (column 0) is
// the parent.
QModelIndex GroupingProxyModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const Node* container = static_cast<const Node*>(child.internalPointer());
    if (container == m_root.get())
        return {};
    return groupIndex(container);
}

int GroupingProxyModel::rowCount(const QModelIndex& parent) const
{
    const Node* node = m_root.get();
    if (parent.isValid()) {
        // Only column 0 of a group row has children; footers and data rows have none.
        if (parent.column() != 0 || rowKind(parent) != GroupRow)
            return 0;
        node = groupAt(parent);
    }
    // A container holding 3 groups shows 6 rows, a group row and a footer for each.
    return holdsGroups(node) ? int(node->groups.size()) * 2 : int(node->rows.size());
}

// Every level shows the source's columns.
int GroupingProxyModel::columnCount(const QModelIndex&) const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool GroupingProxyModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    // A group row in column 0 reports children without counting them.
    return parent.column() == 0 && rowKind(parent) == GroupRow;
}

QVariant GroupingProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const RowKind kind = rowKind(index);
    // RowKindRole is answered for every kind of row, so delegates can tell the three kinds apart.
    if (role == RowKindRole)
        return kind;
    if (kind == DataRow)
        return sourceModel()->data(mapToSource(index), role);

    if (kind == FooterRow) {
        // A footer only takes up a fixed-height blank row.
        if (role == Qt::SizeHintRole)
            return QSize(0, footerHeight);
        return {};
    }

    const Node* group = groupAt(index);
    switch (role) {
    case GroupValueRole:
        return group->value;
    case GroupCountRole:
        return group->count;
    case GroupColumnRole:
        return m_groupColumns.value(group->level - 1);
    case Qt::DisplayRole:
        if (index.column() != 0)
            return {};
        // A group with the value "P1" holding 12 rows reads "P1 (12)".
        return QStringLiteral("%1 (%2)").arg(group->value.toString()).arg(group->count);
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
    }
    default:
        return {};
    }
}

bool GroupingProxyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only data rows pass edits to the source; group and footer rows refuse them.
    if (!index.isValid() || rowKind(index) != DataRow)
        return false;
    return sourceModel()->setData(mapToSource(index), value, role);
}

Qt::ItemFlags GroupingProxyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    switch (rowKind(index)) {
    case DataRow:
        // ItemNeverHasChildren spares views from asking data rows about children.
        return sourceModel()->flags(mapToSource(index)) | Qt::ItemNeverHasChildren;
    case GroupRow:
        // Group rows can be selected but not edited.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case FooterRow:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
    return Qt::NoItemFlags;
}

QVariant GroupingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // No vertical header is given, since the tree's rows do not line up with the source's rows.
    if (!sourceModel() || orientation != Qt::Horizontal)
        return {};
    return sourceModel()->headerData(section, orientation, role);
}

// The sibling is built through this tree's own index() and parent(), which also cover group and
// footer rows.
QModelIndex GroupingProxyModel::sibling(int row, int column, const QModelIndex& idx) const
{
    if (!idx.isValid())
        return {};
    return index(row, column, parent(idx));
}

// Group and footer rows have no source index; the generic versions read them through data().
QMap<int, QVariant> GroupingProxyModel::itemData(const QModelIndex& index) const
{
    return QAbstractItemModel::itemData(index);
}

// Each index is its own buddy, with no mapping through the source.
QModelIndex GroupingProxyModel::buddy(const QModelIndex& index) const
{
    return index;
}

QModelIndex GroupingProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    const Node* container = static_cast<const Node*>(proxyIndex.internalPointer());
    // Group and footer rows have no source row.
    if (holdsGroups(container))
        return {};
    // The proxy row is an offset into the group's display-ordered rows, which hold source row
    // numbers.
    return sourceModel()->index(container->rows[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex GroupingProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    // Indexes from another model, or from rows not yet recorded in m_rows, map to nothing.
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() ||
        sourceIndex.row() >= int(m_rows.size()))
        return {};
    const Node* node = m_rows[size_t(sourceIndex.row())].node;
    // A row that is not placed, because it is held back or is moving between groups, has no proxy
    // index.
    if (!node)
        return {};
    // The proxy row is the row's place in its group, found by binary search under the current
    // order.
    return createIndex(rowPosition(node, sourceIndex.row()), sourceIndex.column(), node);
}

// Both mappings go through the filter model, reaching the table's own rows.
QModelIndex GroupingProxyModel::mapToTable(const QModelIndex& proxyIndex) const
{
    return m_filter->mapToSource(mapToSource(proxyIndex));
}

QModelIndex GroupingProxyModel::mapFromTable(const QModelIndex& tableIndex) const
{
    return mapFromSource(m_filter->mapFromSource(tableIndex));
}
