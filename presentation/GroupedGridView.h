#pragma once

#include <QWidget>
#include <functional>

class GridHeaderView;
class GroupByArea;
class GroupingProxyModel;
class QAbstractItemModel;
class QLabel;
class QMenu;
class QTimer;
class QModelIndex;
class QTreeView;

// A data grid over a flat table model: a group-by area above the column headers, and a tree
// of the rows grouped by the columns dragged there (or chosen from a header's menu), with a
// count in every group row and an empty footer row after every group. Clicking a header sorts;
// a header's menu also filters by a text the column must contain. Insert adds a row at the
// end, Ctrl+Delete deletes the selected rows after asking which are meant. Leaving a row
// submits the model's cache (submit()); Escape reverts it (revert()), as a cell editor's Enter
// and Escape do.
class GroupedGridView : public QWidget
{
    Q_OBJECT

public:
    // The selected data rows as tab-separated lines under a line of column titles, in the
    // order shown.
    QString selectedRowsText() const;
    // What Ctrl+C puts on the clipboard: a single cell's value alone, else the selected rows.
    QString copiedText() const;

    // Asks for a column's filter text; false when the user cancels.
    using FilterPrompt = std::function<bool(QWidget* parent, const QString& column, QString* text)>;

    explicit GroupedGridView(QWidget* parent = nullptr);

    // The view does not own the model.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return m_model; }

    GroupingProxyModel* proxyModel() const { return m_proxy; }
    QTreeView* treeView() const { return m_tree; }
    GridHeaderView* header() const { return m_header; }
    GroupByArea* groupByArea() const { return m_groupByArea; }

    void groupBy(int column, int position = -1);
    void ungroup(int column);
    void setColumnFilter(int column, const QString& text);
    void clearColumnFilters();

    // The menu of a column header (also offered on the rows for keyboard users).
    QMenu* createColumnMenu(int column, QWidget* parent);

    bool insertRow();
    bool deleteSelectedRows();

    enum class ExportFormat { Excel, Csv };
    // Asks for a file through the save dialog (proposing baseName in the user's documents
    // folder) and writes the rows as shown there; an error goes to the message box.
    void exportRows(ExportFormat format);
    void setExportBaseName(const QString& baseName) { m_exportBaseName = baseName; }

    void setFilterPrompt(FilterPrompt prompt);

signals:
    // An export was written: the file and how many data rows it holds.
    void exported(const QString& path, qsizetype rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString columnTitle(int column) const;
    QList<int> selectedSourceRows() const;
    void promptForFilter(int column);
    void showHeaderMenu(const QPoint& pos);
    void showRowMenu(const QPoint& pos);
    void onGroupingChanged();
    void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void onFiltersChanged();
    void prepareGroups(const QModelIndex& parent, int first, int last);
    void prepareAllGroups();
    void layOutBatch();
    void placeBatch();

    QAbstractItemModel* m_model = nullptr;
    GroupingProxyModel* m_proxy = nullptr;
    GroupByArea* m_groupByArea = nullptr;
    QTreeView* m_tree = nullptr;
    GridHeaderView* m_header = nullptr;
    QWidget* m_filterBar = nullptr;
    QTimer* m_batchTimer = nullptr; // takes the rows a run appends into the tree
    QLabel* m_filterLabel = nullptr;
    FilterPrompt m_filterPrompt;
    bool m_placingNewRow = false;
    QString m_exportBaseName = QStringLiteral("grid");
};
