/*
 * Keeps one text filter per column in a hash, plus a search text, and re-runs the proxy's
 * filtering through invalidate whenever either changes. A row passes only if every column filter
 * the source still has matches it and, when there is a search text, some column contains that
 * text.
 */
#include "GridFilterModel.h"

GridFilterModel::GridFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool GridFilterModel::setColumnFilter(int column, const QString& text)
{
    // value() returns an empty string for a column with no filter. So setting an empty text on
    // such a column returns false and does not re-filter.
    if (column < 0 || m_filters.value(column) == text)
        return false;
    if (text.isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column, text);
    invalidate();
    return true;
}

bool GridFilterModel::clearColumnFilters()
{
    if (m_filters.isEmpty())
        return false;
    m_filters.clear();
    invalidate();
    return true;
}

bool GridFilterModel::setSearchText(const QString& text)
{
    if (m_search == text)
        return false;
    m_search = text;
    invalidate();
    return true;
}

void GridFilterModel::forgetFiltersFrom(int column)
{
    // No invalidate here, because filterAcceptsRow already skips keys at or beyond the source's
    // column count.
    m_filters.removeIf([column](const auto& filter) { return filter.key() >= column; });
}

QString GridFilterModel::cellText(int sourceRow, int column, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    return source->data(source->index(sourceRow, column, sourceParent), Qt::DisplayRole).toString();
}

bool GridFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // With no filters at all, rows are kept without reading any cell.
    if (!filtersRows())
        return true;
    const int columns = sourceModel()->columnCount(sourceParent);
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        // Keys beyond the row's column count are skipped instead of being read as empty text.
        if (it.key() < columns &&
            !cellText(sourceRow, it.key(), sourceParent).contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    if (m_search.isEmpty())
        return true;
    // The search text may match any column, including one that already has its own filter.
    for (int column = 0; column < columns; ++column) {
        if (cellText(sourceRow, column, sourceParent).contains(m_search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
