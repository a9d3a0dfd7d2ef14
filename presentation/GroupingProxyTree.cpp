// Building and keeping the tree of groups: where a source row belongs, and placing it there.
#include "GroupingProxyModel.h"

#include "CellValueOrder.h"
#include "GridFilterModel.h"
#include "GroupingProxyNode.h"

#include <algorithm>
#include <numeric>

QVariant GroupingProxyModel::sourceValue(int sourceRow, int column) const
{
    // Display values are used, so groups and the sort follow what the user sees.
    return sourceModel()->data(sourceModel()->index(sourceRow, column), Qt::DisplayRole);
}

bool GroupingProxyModel::holdsGroups(const Node* node) const
{
    // With two group columns, levels 0 and 1 hold groups and level 2 holds rows; with none, the
    // root holds the rows.
    return node->level < depth();
}

// A level's groups are reversed only when the sort column is the column that level groups by.
// Using -2 as the default for a missing level means the unsorted column -1 never matches.
int GroupingProxyModel::compareGroupValues(int level, const QVariant& a, const QVariant& b) const
{
    const int c = compareCellValues(a, b);
    const bool descending =
        m_sortOrder == Qt::DescendingOrder && m_sortColumn == m_groupColumns.value(level, -2);
    return descending ? -c : c;
}

// Rows compare by sort key (reversed when descending), then rows with an order key come before
// rows without one, then order keys compare byte by byte, then source row numbers. The last step
// makes the order strict and total.
bool GroupingProxyModel::rowLess(int a, int b) const
{
    if (m_sortColumn >= 0) {
        int c = compareCellValues(keysOf(a).sortKey, keysOf(b).sortKey);
        if (m_sortOrder == Qt::DescendingOrder)
            c = -c;
        if (c != 0)
            return c < 0;
    }
    const RowInfo& ra = keysOf(a);
    const RowInfo& rb = keysOf(b);
    if (ra.hasOrderKey != rb.hasOrderKey)
        return ra.hasOrderKey;
    if (ra.hasOrderKey && ra.orderKey != rb.orderKey)
        return ra.orderKey < rb.orderKey;
    // Rows that are equal in every key keep the source's row order.
    return a < b;
}

// The binary search needs the siblings sorted by compareGroupValues(). position receives the
// insertion point whether or not the group exists.
GroupingProxyModel::Node* GroupingProxyModel::findGroup(Node* parent, const QVariant& value,
                                                        int* position) const
{
    const auto it = std::lower_bound(parent->groups.begin(), parent->groups.end(), value,
                                     [&](const std::unique_ptr<Node>& g, const QVariant& v) {
                                         return compareGroupValues(parent->level, g->value, v) < 0;
                                     });
    *position = int(it - parent->groups.begin());
    if (it != parent->groups.end() && compareGroupValues(parent->level, (*it)->value, value) == 0)
        return it->get();
    return nullptr;
}

// The binary search relies on each group's value being unique among its siblings.
int GroupingProxyModel::groupPosition(const Node* group) const
{
    int position = 0;
    findGroup(group->parent, group->value, &position);
    Q_ASSERT(group->parent->groups[size_t(position)].get() == group);
    return position;
}

// For a row in node->rows this returns its index, provided the rows are sorted by rowLess(); for
// any other row it returns where the row would be inserted.
int GroupingProxyModel::rowPosition(const Node* node, int sourceRow) const
{
    const auto it = std::lower_bound(node->rows.begin(), node->rows.end(), sourceRow,
                                     [this](int a, int b) { return rowLess(a, b); });
    return int(it - node->rows.begin());
}

QModelIndex GroupingProxyModel::groupIndex(const Node* group, int column) const
{
    if (group == m_root.get())
        return {};
    // A group at position 2 is row 4 of its parent.
    return createIndex(groupPosition(group) * 2, column, group->parent);
}

GroupingProxyModel::Node* GroupingProxyModel::groupAt(const QModelIndex& index) const
{
    const Node* container = static_cast<const Node*>(index.internalPointer());
    // Row / 2 maps a group row and its footer to the same group: rows 4 and 5 both give position
    // 2.
    return container->groups[size_t(index.row() / 2)].get();
}

void GroupingProxyModel::rebuild()
{
    m_root = std::make_unique<Node>();
    m_rows.clear();
    if (!sourceModel())
        return;
    const int rows = sourceModel()->rowCount();
    m_rows.resize(size_t(rows));
    // With no grouping, no filtering, no sort and a source listed in its own order, the rows are
    // already in display order.
    if (depth() == 0 && !m_filter->filtersRows() && m_sortColumn < 0 &&
        sourceModel()->headerData(0, Qt::Vertical, SourceOrderedRole).toBool()) {
        // Shown as the source lists them; each row's keys are read when a comparison first
        // needs them, so a million rows take no more than their row numbers here.
        Node* root = m_root.get();
        root->rows.resize(size_t(rows));
        std::iota(root->rows.begin(), root->rows.end(), 0);
        root->count = rows;
        for (RowInfo& info : m_rows)
            info.node = root;
        return;
    }
    // Otherwise every row is appended without notifications and each level is sorted once at the
    // end.
    for (int r = 0; r < rows; ++r)
        placeRow(r, false);
    // Rows were placed in the source's row order; they show in its own order or the sort's.
    sortTree(m_root.get());
}

void GroupingProxyModel::sortTree(Node* node)
{
    if (holdsGroups(node)) {
        std::sort(node->groups.begin(), node->groups.end(),
                  [&](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
                      return compareGroupValues(node->level, a->value, b->value) < 0;
                  });
        for (const auto& g : node->groups)
            sortTree(g.get());
    } else {
        // A source read in its own order is in order already: checking costs one comparison
        // a row, sorting twenty.
        const auto less = [this](int a, int b) { return rowLess(a, b); };
        // is_sorted leaves an ordered leaf untouched.
        if (!std::is_sorted(node->rows.begin(), node->rows.end(), less))
            std::sort(node->rows.begin(), node->rows.end(), less);
    }
}

const GroupingProxyModel::RowInfo& GroupingProxyModel::keysOf(int sourceRow) const
{
    const RowInfo& info = m_rows[size_t(sourceRow)];
    // Keys are read lazily, on first use by a comparison; the const_cast lets a const comparison
    // fill this cache.
    if (!info.keysRead)
        const_cast<GroupingProxyModel*>(this)->readKeys(sourceRow);
    return info;
}

void GroupingProxyModel::readKeys(int sourceRow)
{
    RowInfo& info = m_rows[size_t(sourceRow)];
    info.keysRead = true;
    info.sortKey = m_sortColumn >= 0 ? sourceValue(sourceRow, m_sortColumn) : QVariant();
    const QVariant order = sourceModel()->data(sourceModel()->index(sourceRow, 0), SourceOrderRole);
    // A source with no SourceOrderRole value gives an invalid variant, which puts the row after
    // the rows that have an order key.
    info.hasOrderKey = order.isValid();
    info.orderKey = order.toByteArray();
}

GroupingProxyModel::Node* GroupingProxyModel::existingGroupFor(int sourceRow) const
{
    Node* node = m_root.get();
    while (holdsGroups(node)) {
        int position = 0;
        // The level of a node picks the column: the root (level 0) uses the first group column.
        node = findGroup(node, sourceValue(sourceRow, m_groupColumns[node->level]), &position);
        if (!node)
            return nullptr;
    }
    return node;
}

// Puts a source row into its group, creating the groups it needs. Without notification (a
// rebuild) rows are appended and sorted afterwards.
void GroupingProxyModel::placeRow(int sourceRow, bool notify)
{
    RowInfo& info = m_rows[size_t(sourceRow)];
    info.node = nullptr;
    // Keys are read afresh, since the row's values may have changed since they were last read.
    readKeys(sourceRow);

    Node* node = m_root.get();
    while (holdsGroups(node)) {
        const QVariant value = sourceValue(sourceRow, m_groupColumns[node->level]);
        int position = 0;
        if (Node* group = findGroup(node, value, &position)) {
            node = group;
            continue;
        }
        // A new group: build its whole chain down to the data row, then show it at once.
        auto chain = std::make_unique<Node>();
        chain->parent = node;
        chain->level = node->level + 1;
        chain->value = value;
        chain->count = 1;
        Node* leaf = chain.get();
        while (holdsGroups(leaf)) {
            auto sub = std::make_unique<Node>();
            sub->parent = leaf;
            sub->level = leaf->level + 1;
            sub->value = sourceValue(sourceRow, m_groupColumns[leaf->level]);
            sub->count = 1;
            Node* next = sub.get();
            leaf->groups.push_back(std::move(sub));
            leaf = next;
        }
        leaf->rows.push_back(sourceRow);
        info.node = leaf;
        if (notify)
            beginInsertRows(groupIndex(node), position * 2, position * 2 + 1);
        node->groups.insert(node->groups.begin() + position, std::move(chain));
        if (notify)
            endInsertRows();
        // The chain already counts this row, so counting starts at node, the chain's parent.
        addToCounts(node, 1, notify);
        return;
    }

    // Appending is the default. During a rebuild, rows are always appended and sorted later. A
    // notified row that does not sort after the last row is placed by binary search instead.
    int position = int(node->rows.size());
    if (notify && !node->rows.empty() && !rowLess(node->rows.back(), sourceRow))
        position = rowPosition(node, sourceRow);
    if (notify)
        beginInsertRows(groupIndex(node), position, position);
    node->rows.insert(node->rows.begin() + position, sourceRow);
    info.node = node;
    if (notify)
        endInsertRows();
    addToCounts(node, 1, notify);
}

// Takes a shown source row out of the tree, with the groups it leaves empty.
void GroupingProxyModel::takeRow(int sourceRow)
{
    RowInfo& info = m_rows[size_t(sourceRow)];
    Node* node = info.node;
    if (!node)
        return;
    info.node = nullptr;

    Node* top = node;
    // The climb stops at the highest group whose only row is this one. The whole chain above the
    // row then leaves in one removal: with groups A > B holding just this row, A and its footer
    // are removed from the root.
    while (top != m_root.get() && top->parent != m_root.get() && top->parent->count == 1)
        top = top->parent;
    if (top != m_root.get() && top->count == 1) {
        Node* parent = top->parent;
        const int position = groupPosition(top);
        beginRemoveRows(groupIndex(parent), position * 2, position * 2 + 1);
        parent->groups.erase(parent->groups.begin() + position);
        endRemoveRows();
        addToCounts(parent, -1, true);
        return;
    }
    // The binary search finds the row when its keys still match its place; otherwise a linear
    // search finds it.
    int position = rowPosition(node, sourceRow);
    if (position >= int(node->rows.size()) || node->rows[size_t(position)] != sourceRow) {
        // A row whose keys were first read after it changed is not where they would put it.
        position =
            int(std::find(node->rows.begin(), node->rows.end(), sourceRow) - node->rows.begin());
    }
    Q_ASSERT(node->rows[size_t(position)] == sourceRow);
    // Nodes stay in the tree while their rows are removed, so the groupIndex() taken here stays
    // valid.
    beginRemoveRows(groupIndex(node), position, position);
    node->rows.erase(node->rows.begin() + position);
    endRemoveRows();
    addToCounts(node, -1, true);
}

void GroupingProxyModel::addToCounts(Node* node, int delta, bool notify)
{
    // Every ancestor up to the root changes its count; the root has no index, so it is not
    // announced.
    for (Node* n = node; n; n = n->parent) {
        n->count += delta;
        if (notify && n != m_root.get()) {
            const QModelIndex index = groupIndex(n);
            // Each group's "value (count)" text is refreshed.
            emit dataChanged(index, index, {Qt::DisplayRole, GroupCountRole});
        }
    }
}

// Source rows at or after from move by delta after an insertion or removal in the middle.
void GroupingProxyModel::shiftSourceRows(int from, int delta)
{
    // Every leaf in the tree is visited. Inserting 3 rows at 5 gives from 5 and delta 3, so row 7
    // becomes 10 and row 4 is unchanged.
    const std::function<void(Node*)> shift = [&](Node* node) {
        for (const auto& g : node->groups)
            shift(g.get());
        for (int& r : node->rows) {
            if (r >= from)
                r += delta;
        }
    };
    shift(m_root.get());
}
