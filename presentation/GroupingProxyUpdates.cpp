// Following the source: rows it appends (placed at once or when the view asks), inserts,
// removes and changes.
#include "GroupingProxyModel.h"

#include "CellValueOrder.h"
#include "GroupingProxyNode.h"

#include <algorithm>
#include <iterator>

void GroupingProxyModel::setHoldAppendedRows(bool hold)
{
    m_holdAppended = hold;
    if (!hold)
        flushPendingRows();
}

int GroupingProxyModel::pendingRowCount() const
{
    return sourceModel() ? sourceModel()->rowCount() - int(m_rows.size()) : 0;
}

void GroupingProxyModel::flushPendingRows()
{
    const int first = int(m_rows.size());
    const int end = sourceModel() ? sourceModel()->rowCount() : first;
    if (end <= first)
        return;
    m_rows.resize(size_t(end));
    // A row that opens a group is shown with its group at once; a row for an existing group
    // that belongs at the group's end is appended there. The others would each shift the rows
    // after them: they are merged in together, which costs one pass per batch instead of one
    // per row.
    std::vector<std::pair<Node*, int>> inMiddle;
    for (int r = first; r < end; ++r) {
        readKeys(r);
        Node* node = existingGroupFor(r);
        if (node && !node->rows.empty() && !rowLess(node->rows.back(), r))
            inMiddle.emplace_back(node, r);
        else
            placeRow(r, true);
    }
    if (inMiddle.size() == 1)
        placeRow(inMiddle.front().second, true);
    else if (!inMiddle.empty())
        mergeRows(inMiddle);
    emit pendingRowsPlaced();
}

void GroupingProxyModel::mergeRows(std::vector<std::pair<Node*, int>>& rows)
{
    relayout(
        [&] {
            // rowLess() orders every two rows (their source rows last), so no order is left
            // to keep among equals.
            std::sort(rows.begin(), rows.end(), [this](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : rowLess(a.second, b.second);
            });
            for (size_t i = 0; i < rows.size();) {
                Node* node = rows[i].first;
                std::vector<int> added;
                for (; i < rows.size() && rows[i].first == node; ++i) {
                    added.push_back(rows[i].second);
                    m_rows[size_t(rows[i].second)].node = node;
                }
                node->rows = merged(node->rows, added);
                addToCounts(node, int(added.size()), false);
            }
        },
        QAbstractItemModel::NoLayoutChangeHint);
    // The group rows' counts changed with the layout.
    const std::function<void(Node*)> counts = [&](Node* node) {
        for (const auto& g : node->groups) {
            const QModelIndex index = groupIndex(g.get());
            emit dataChanged(index, index, {Qt::DisplayRole, GroupCountRole});
            counts(g.get());
        }
    };
    counts(m_root.get());
}

// A few added rows find their places by binary searches, a few comparisons each; many are
// merged in one pass, a comparison per row. Either way the group's rows are copied once.
std::vector<int> GroupingProxyModel::merged(const std::vector<int>& held,
                                            const std::vector<int>& added) const
{
    const auto less = [this](int a, int b) { return rowLess(a, b); };
    std::vector<int> result;
    result.reserve(held.size() + added.size());
    size_t searchSteps = 0;
    for (size_t n = held.size(); n > 0; n /= 2)
        ++searchSteps;
    if (added.size() * searchSteps >= held.size() + added.size()) {
        std::merge(held.cbegin(), held.cend(), added.cbegin(), added.cend(),
                   std::back_inserter(result), less);
        return result;
    }
    auto from = held.cbegin();
    for (const int row : added) {
        const auto at = std::upper_bound(from, held.cend(), row, less);
        result.insert(result.end(), from, at);
        result.push_back(row);
        from = at;
    }
    result.insert(result.end(), from, held.cend());
    return result;
}

void GroupingProxyModel::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    if (first >= int(m_rows.size())) {
        // Among the rows not placed yet (an append): placed now, or when the view asks.
        if (!m_holdAppended)
            flushPendingRows();
        else
            emit rowsPending();
        return;
    }
    shiftSourceRows(first, count);
    m_rows.insert(m_rows.begin() + first, size_t(count), RowInfo());
    for (int r = first; r <= last; ++r)
        placeRow(r, true);
}

void GroupingProxyModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    for (int r = std::min(last, int(m_rows.size()) - 1); r >= first; --r)
        takeRow(r);
}

void GroupingProxyModel::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (first >= int(m_rows.size()))
        return;
    const int placedLast = std::min(last, int(m_rows.size()) - 1);
    const int count = placedLast - first + 1;
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + placedLast + 1);
    shiftSourceRows(placedLast + 1, -count);
}

void GroupingProxyModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
        updateRow(r, topLeft.column(), bottomRight.column());
}

// A changed source row stays where it is when its groups and its sort position still
// hold; otherwise it moves to where it now belongs.
void GroupingProxyModel::updateRow(int sourceRow, int firstColumn, int lastColumn)
{
    if (sourceRow >= int(m_rows.size()))
        return;
    RowInfo& info = m_rows[size_t(sourceRow)];
    Node* node = info.node;

    // A row whose keys were never read: where it belongs is not known from its old keys.
    bool stays = info.keysRead && node != nullptr;
    for (const Node* n = node; stays && n != m_root.get(); n = n->parent) {
        const QVariant value = sourceValue(sourceRow, m_groupColumns[n->level - 1]);
        stays = compareCellValues(value, n->value) == 0 && value.toString() == n->value.toString();
    }
    if (stays) {
        const QVariant order =
            sourceModel()->data(sourceModel()->index(sourceRow, 0), SourceOrderRole);
        stays = order.isValid() == info.hasOrderKey && order.toByteArray() == info.orderKey;
    }
    int position = -1;
    if (stays && m_sortColumn >= firstColumn && m_sortColumn <= lastColumn) {
        position = rowPosition(node, sourceRow);
        const QVariant oldKey = info.sortKey;
        info.sortKey = sourceValue(sourceRow, m_sortColumn);
        const auto& rows = node->rows;
        const bool afterPrevious = position == 0 || rowLess(rows[size_t(position - 1)], sourceRow);
        const bool beforeNext =
            position + 1 >= int(rows.size()) || rowLess(sourceRow, rows[size_t(position + 1)]);
        if (!afterPrevious || !beforeNext) {
            info.sortKey = oldKey;
            stays = false;
        }
    }
    if (!stays) {
        takeRow(sourceRow);
        placeRow(sourceRow, true);
        return;
    }
    if (position < 0)
        position = rowPosition(node, sourceRow);
    emit dataChanged(createIndex(position, firstColumn, node),
                     createIndex(position, lastColumn, node));
}
