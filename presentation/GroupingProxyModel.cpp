#include "GroupingProxyModel.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QSize>
#include <algorithm>
#include <numeric>

struct GroupingProxyModel::Node
{
    Node* parent = nullptr;
    int level = 0; // 0 for the root; a group of the first group column has level 1
    QVariant value;
    int count = 0;                             // data rows under this node, all levels
    std::vector<std::unique_ptr<Node>> groups; // ordered by value, when level < depth
    std::vector<int> rows;                     // source rows in display order, at depth
};

namespace {

// A total order over the values a table model gives: empty values first, then numbers, dates
// and times, and text (ignoring case first, so "aetna" sits next to "Aetna").
int valueRank(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return 1;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return 2;
    case QMetaType::QString:
        return v.toString().isEmpty() ? 0 : 3;
    default:
        return v.toString().isEmpty() ? 0 : 3;
    }
}

template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareValues(const QVariant& a, const QVariant& b)
{
    const int ra = valueRank(a);
    const int rb = valueRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1: {
        const bool integral =
            a.metaType().id() != QMetaType::Double && a.metaType().id() != QMetaType::Float &&
            b.metaType().id() != QMetaType::Double && b.metaType().id() != QMetaType::Float;
        if (integral)
            return threeWay(a.toLongLong(), b.toLongLong());
        return threeWay(a.toDouble(), b.toDouble());
    }
    case 2:
        if (a.metaType().id() == QMetaType::QTime && b.metaType().id() == QMetaType::QTime)
            return threeWay(a.toTime(), b.toTime());
        return threeWay(a.toDateTime(), b.toDateTime());
    default: {
        const QString sa = a.toString();
        const QString sb = b.toString();
        const int c = sa.compare(sb, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
        return threeWay(sa, sb);
    }
    }
}

} // namespace

GroupingProxyModel::GroupingProxyModel(QObject* parent)
    : QAbstractProxyModel(parent), m_root(std::make_unique<Node>())
{
}

GroupingProxyModel::~GroupingProxyModel() = default;

void GroupingProxyModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    for (const auto& c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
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
        // Anything that rearranges the source as a whole is followed by a rebuild.
        const auto aboutToReset = [this] { beginResetModel(); };
        const auto reset = [this] {
            const int columns = sourceModel()->columnCount();
            m_groupColumns.removeIf([columns](int c) { return c >= columns; });
            for (auto it = m_filters.begin(); it != m_filters.end();)
                it = it.key() >= columns ? m_filters.erase(it) : std::next(it);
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
    rebuild();
    endResetModel();
}

void GroupingProxyModel::resetWith(const std::function<void()>& change)
{
    beginResetModel();
    change();
    rebuild();
    endResetModel();
}

void GroupingProxyModel::setGroupColumns(const QList<int>& columns)
{
    QList<int> unique;
    for (int c : columns) {
        if (c >= 0 && !unique.contains(c))
            unique << c;
    }
    if (unique == m_groupColumns)
        return;
    resetWith([&] { m_groupColumns = unique; });
    emit groupColumnsChanged();
}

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

void GroupingProxyModel::removeGroupColumn(int column)
{
    QList<int> columns = m_groupColumns;
    columns.removeAll(column);
    setGroupColumns(columns);
}

void GroupingProxyModel::setColumnFilter(int column, const QString& text)
{
    if (m_filters.value(column) == text)
        return;
    resetWith([&] {
        if (text.isEmpty())
            m_filters.remove(column);
        else
            m_filters.insert(column, text);
    });
    emit columnFiltersChanged();
}

void GroupingProxyModel::setSearchText(const QString& text)
{
    if (m_search == text)
        return;
    resetWith([&] { m_search = text; });
    emit columnFiltersChanged();
}

int GroupingProxyModel::shownRowCount() const
{
    return m_root->count;
}

void GroupingProxyModel::clearColumnFilters()
{
    if (m_filters.isEmpty())
        return;
    resetWith([&] { m_filters.clear(); });
    emit columnFiltersChanged();
}

void GroupingProxyModel::sort(int column, Qt::SortOrder order)
{
    if (!sourceModel())
        return;
    if (column >= sourceModel()->columnCount())
        column = -1;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    flushPendingRows();

    relayout(
        [&] {
            m_sortColumn = column;
            m_sortOrder = order;
            for (int r = 0; r < int(m_rows.size()); ++r)
                m_rows[size_t(r)].sortKey = column >= 0 ? sourceValue(r, column) : QVariant();
            sortTree(m_root.get());
        },
        QAbstractItemModel::VerticalSortHint);
}

void GroupingProxyModel::relayout(const std::function<void()>& change,
                                  QAbstractItemModel::LayoutChangeHint hint)
{
    emit layoutAboutToBeChanged({}, hint);
    // Remember what each persistent index stands for: a source row, or a group (or its
    // footer). Group nodes survive, so they identify themselves.
    struct Saved
    {
        int sourceRow;
        Node* group;
        bool footer;
        int column;
    };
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

    change();

    QModelIndexList after;
    after.reserve(before.size());
    for (const Saved& s : std::as_const(saved)) {
        if (s.group) {
            const QModelIndex g = groupIndex(s.group, s.column);
            after.append(s.footer ? g.siblingAtRow(g.row() + 1) : g);
        } else {
            const Node* node = s.sourceRow >= 0 ? m_rows[size_t(s.sourceRow)].node : nullptr;
            after.append(node ? createIndex(rowPosition(node, s.sourceRow), s.column, node)
                              : QModelIndex());
        }
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, hint);
}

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
        if (node && !node->rows.empty() && !rowLess(node->rows.back(), r) && acceptsRow(r))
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
            std::stable_sort(rows.begin(), rows.end(), [this](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : rowLess(a.second, b.second);
            });
            for (size_t i = 0; i < rows.size();) {
                Node* node = rows[i].first;
                std::vector<int> added;
                for (; i < rows.size() && rows[i].first == node; ++i) {
                    added.push_back(rows[i].second);
                    m_rows[size_t(rows[i].second)].node = node;
                }
                std::vector<int> merged;
                merged.reserve(node->rows.size() + added.size());
                std::merge(node->rows.begin(), node->rows.end(), added.begin(), added.end(),
                           std::back_inserter(merged),
                           [this](int a, int b) { return rowLess(a, b); });
                node->rows.swap(merged);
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

GroupingProxyModel::RowKind GroupingProxyModel::rowKind(const QModelIndex& index) const
{
    if (!index.isValid())
        return DataRow;
    const Node* container = static_cast<const Node*>(index.internalPointer());
    if (!holdsGroups(container))
        return DataRow;
    return index.row() % 2 == 0 ? GroupRow : FooterRow;
}

QModelIndex GroupingProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= rowCount(parent))
        return {};
    const Node* container = parent.isValid() ? groupAt(parent) : m_root.get();
    return createIndex(row, column, container);
}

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
        if (parent.column() != 0 || rowKind(parent) != GroupRow)
            return 0;
        node = groupAt(parent);
    }
    return holdsGroups(node) ? int(node->groups.size()) * 2 : int(node->rows.size());
}

int GroupingProxyModel::columnCount(const QModelIndex&) const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool GroupingProxyModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    return parent.column() == 0 && rowKind(parent) == GroupRow;
}

QVariant GroupingProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const RowKind kind = rowKind(index);
    if (role == RowKindRole)
        return kind;
    if (kind == DataRow)
        return sourceModel()->data(mapToSource(index), role);

    if (kind == FooterRow) {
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
        return sourceModel()->flags(mapToSource(index)) | Qt::ItemNeverHasChildren;
    case GroupRow:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case FooterRow:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
    return Qt::NoItemFlags;
}

QVariant GroupingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel() || orientation != Qt::Horizontal)
        return {};
    return sourceModel()->headerData(section, orientation, role);
}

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

QModelIndex GroupingProxyModel::buddy(const QModelIndex& index) const
{
    return index;
}

QModelIndex GroupingProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    const Node* container = static_cast<const Node*>(proxyIndex.internalPointer());
    if (holdsGroups(container))
        return {};
    return sourceModel()->index(container->rows[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex GroupingProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.row() >= int(m_rows.size()))
        return {};
    const Node* node = m_rows[size_t(sourceIndex.row())].node;
    if (!node)
        return {};
    return createIndex(rowPosition(node, sourceIndex.row()), sourceIndex.column(), node);
}

QVariant GroupingProxyModel::sourceValue(int sourceRow, int column) const
{
    return sourceModel()->data(sourceModel()->index(sourceRow, column), Qt::DisplayRole);
}

bool GroupingProxyModel::acceptsRow(int sourceRow) const
{
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        if (!sourceValue(sourceRow, it.key()).toString().contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    if (m_search.isEmpty())
        return true;
    const int columns = sourceModel()->columnCount();
    for (int column = 0; column < columns; ++column) {
        if (sourceValue(sourceRow, column).toString().contains(m_search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool GroupingProxyModel::holdsGroups(const Node* node) const
{
    return node->level < depth();
}

int GroupingProxyModel::compareGroupValues(int level, const QVariant& a, const QVariant& b) const
{
    const int c = compareValues(a, b);
    const bool descending =
        m_sortOrder == Qt::DescendingOrder && m_sortColumn == m_groupColumns.value(level, -2);
    return descending ? -c : c;
}

bool GroupingProxyModel::rowLess(int a, int b) const
{
    if (m_sortColumn >= 0) {
        int c = compareValues(keysOf(a).sortKey, keysOf(b).sortKey);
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
    return a < b;
}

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

int GroupingProxyModel::groupPosition(const Node* group) const
{
    int position = 0;
    findGroup(group->parent, group->value, &position);
    Q_ASSERT(group->parent->groups[size_t(position)].get() == group);
    return position;
}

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
    return createIndex(groupPosition(group) * 2, column, group->parent);
}

GroupingProxyModel::Node* GroupingProxyModel::groupAt(const QModelIndex& index) const
{
    const Node* container = static_cast<const Node*>(index.internalPointer());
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
    if (depth() == 0 && m_filters.isEmpty() && m_search.isEmpty() && m_sortColumn < 0 &&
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
        if (!std::is_sorted(node->rows.begin(), node->rows.end(), less))
            std::sort(node->rows.begin(), node->rows.end(), less);
    }
}

const GroupingProxyModel::RowInfo& GroupingProxyModel::keysOf(int sourceRow) const
{
    const RowInfo& info = m_rows[size_t(sourceRow)];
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
    info.hasOrderKey = order.isValid();
    info.orderKey = order.toByteArray();
}

GroupingProxyModel::Node* GroupingProxyModel::existingGroupFor(int sourceRow) const
{
    Node* node = m_root.get();
    while (holdsGroups(node)) {
        int position = 0;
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
    readKeys(sourceRow);
    if (!acceptsRow(sourceRow))
        return;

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
        addToCounts(node, 1, notify);
        return;
    }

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
    int position = rowPosition(node, sourceRow);
    if (position >= int(node->rows.size()) || node->rows[size_t(position)] != sourceRow) {
        // A row whose keys were first read after it changed is not where they would put it.
        position =
            int(std::find(node->rows.begin(), node->rows.end(), sourceRow) - node->rows.begin());
    }
    Q_ASSERT(node->rows[size_t(position)] == sourceRow);
    beginRemoveRows(groupIndex(node), position, position);
    node->rows.erase(node->rows.begin() + position);
    endRemoveRows();
    addToCounts(node, -1, true);
}

void GroupingProxyModel::addToCounts(Node* node, int delta, bool notify)
{
    for (Node* n = node; n; n = n->parent) {
        n->count += delta;
        if (notify && n != m_root.get()) {
            const QModelIndex index = groupIndex(n);
            emit dataChanged(index, index, {Qt::DisplayRole, GroupCountRole});
        }
    }
}

// Source rows at or after from move by delta after an insertion or removal in the middle.
void GroupingProxyModel::shiftSourceRows(int from, int delta)
{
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

// A changed source row stays where it is when its group, filter result and sort position still
// hold; otherwise it moves to where it now belongs.
void GroupingProxyModel::updateRow(int sourceRow, int firstColumn, int lastColumn)
{
    if (sourceRow >= int(m_rows.size()))
        return;
    RowInfo& info = m_rows[size_t(sourceRow)];
    Node* node = info.node;

    // A row whose keys were never read: where it belongs is not known from its old keys.
    bool stays = info.keysRead && node != nullptr && acceptsRow(sourceRow);
    if (!node && !acceptsRow(sourceRow))
        return;
    for (const Node* n = node; stays && n != m_root.get(); n = n->parent) {
        const QVariant value = sourceValue(sourceRow, m_groupColumns[n->level - 1]);
        stays = compareValues(value, n->value) == 0 && value.toString() == n->value.toString();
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
