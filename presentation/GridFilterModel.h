#pragma once

#include <QHash>
#include <QSortFilterProxyModel>

// The rows of a flat table that pass the grid's filters, in the table's row order: each column
// filter keeps the rows whose display text in that column contains the filter's text, and the
// search text keeps the rows with the text in any column, both ignoring case. A filter on a
// column the table no longer has is left out.
//
// A change of the filters is announced as a layout change (the rows kept may differ in number),
// which a proxy above takes as a cue to rebuild, instead of thousands of single-row removals.
class GridFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit GridFilterModel(QObject* parent = nullptr);

    QString columnFilter(int column) const { return m_filters.value(column); }
    QHash<int, QString> columnFilters() const { return m_filters; }
    // An empty text removes the column's filter. False when nothing changed.
    bool setColumnFilter(int column, const QString& text);
    bool clearColumnFilters();
    QString searchText() const { return m_search; }
    bool setSearchText(const QString& text);
    bool filtersRows() const { return !m_filters.isEmpty() || !m_search.isEmpty(); }
    // Forgets the filters on columns at or after the first the table does not have, without
    // filtering again (they are left out already).
    void forgetFiltersFrom(int column);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString cellText(int sourceRow, int column, const QModelIndex& sourceParent) const;

    QHash<int, QString> m_filters;
    QString m_search;
};
