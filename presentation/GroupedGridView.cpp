/*
 * Builds a grid in which a GroupingProxyModel stands between the caller's flat table model and a
 * GridTreeView, with a GroupByArea and a filter bar above the tree. User actions mostly go to the
 * proxy, and its signals then refresh the chips, the filter label and the tree's group rows. The
 * proxy holds back appended rows, and a single-shot timer places them in batches at an interval
 * that adapts to the cost of each flush. Edits are submitted to the table model when the current
 * table row changes and reverted on Escape. Inserting, deleting, copying and exporting read or
 * change the table model through the proxy's mapping.
 */
#include "GroupedGridView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <functional>

#include "GridExport.h"
#include "GridHeaderView.h"
#include "GridTreeView.h"
#include "GroupByArea.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"
#include "PrivateFile.h"
#include "ReportErrors.h"
#include "SaveFileDialog.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {
// Rows appended while a run fills the table show up together, at least this far apart. The
// tree places a batch and lays out all its shown rows after it, which takes longer the fuller it
// is; the pause between batches grows with that time so the run spends a small share on the
// grid (about one twenty-fifth).
constexpr int liveBatchMilliseconds = 100;
// The longest pause allowed between batches, however slow placing them gets.
constexpr int maxLiveBatchMilliseconds = 2000;
constexpr int layoutShareDivisor = 25;

// Shows the default filter prompt. text goes in holding the current filter and is overwritten only
// on OK, so a cancel leaves it unchanged.
bool askFilterText(QWidget* parent, const QString& column, QString* text)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, GroupedGridView::tr("Filter"),
                              GroupedGridView::tr("Show the rows whose %1 contains:").arg(column),
                              QLineEdit::Normal, *text, &ok);
    if (ok)
        *text = answer;
    return ok;
}
} // namespace

GroupedGridView::GroupedGridView(QWidget* parent)
    : QWidget(parent), m_proxy(new GroupingProxyModel(this)), m_filterPrompt(askFilterText)
{
    // Rows a run appends are taken into the tree in batches, at most one layout per interval.
    m_proxy->setHoldAppendedRows(true);
    // Single-shot: the rowsPending handler starts it again only when it is idle.
    m_batchTimer = new QTimer(this);
    m_batchTimer->setSingleShot(true);
    m_batchTimer->setInterval(liveBatchMilliseconds);
    connect(m_batchTimer, &QTimer::timeout, this, &GroupedGridView::placeBatch);

    m_groupByArea = new GroupByArea(this);
    m_groupByArea->setObjectName(QStringLiteral("groupByArea"));

    m_filterBar = new QWidget(this);
    m_filterBar->setObjectName(QStringLiteral("filterBar"));
    auto* filterLayout = new QHBoxLayout(m_filterBar);
    filterLayout->setContentsMargins(4, 2, 4, 2);
    m_filterLabel = new QLabel(m_filterBar);
    auto* clearFilter = new QPushButton(tr("Clear Filter"), m_filterBar);
    filterLayout->addWidget(m_filterLabel, 1);
    filterLayout->addWidget(clearFilter);
    m_filterBar->hide();
    connect(clearFilter, &QPushButton::clicked, this, &GroupedGridView::clearColumnFilters);

    m_tree = new GridTreeView(this);
    m_tree->setObjectName(QStringLiteral("gridTree"));
    m_header = new GridHeaderView(m_tree);
    m_tree->setHeader(m_header);
    // The tree has a selection model only once it has a model, so this must come before the lines
    // that use it.
    m_tree->setModel(m_proxy);
    // The view submits the model when its current row changes; here that waits until the
    // row is left, not when the current row moves onto a row just inserted (which would drop
    // it again).
    disconnect(m_tree->selectionModel(), SIGNAL(currentRowChanged(QModelIndex, QModelIndex)),
               m_proxy, SLOT(submit()));
    // onCurrentRowChanged submits only when the table row changes.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &GroupedGridView::onCurrentRowChanged);
    m_tree->setUniformRowHeights(false);
    // Turned on by onGroupingChanged once at least one column is grouped.
    m_tree->setRootIsDecorated(false);
    m_tree->setAllColumnsShowFocus(false);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // AnyKeyPressed lets typing on a cell start editing it.
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // Unsorted until a header is clicked: the rows keep the table's own order.
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_tree->setSortingEnabled(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter take Insert, Ctrl+Delete, Escape and Copy before the tree does.
    m_tree->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupByArea);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_tree, 1);

    connect(m_groupByArea, &GroupByArea::columnDropped, this, &GroupedGridView::groupBy);
    connect(m_groupByArea, &GroupByArea::removeRequested, this, &GroupedGridView::ungroup);
    connect(m_header, &QWidget::customContextMenuRequested, this, &GroupedGridView::showHeaderMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &GroupedGridView::showRowMenu);
    connect(m_proxy, &GroupingProxyModel::groupColumnsChanged, this,
            &GroupedGridView::onGroupingChanged);
    connect(m_proxy, &GroupingProxyModel::columnFiltersChanged, this,
            &GroupedGridView::onFiltersChanged);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &GroupedGridView::prepareGroups);
    // Starting only when idle keeps a steady stream of rows from pushing the batch back forever,
    // so at most one placement happens per interval.
    connect(m_proxy, &GroupingProxyModel::rowsPending, this, [this] {
        if (!m_batchTimer->isActive())
            m_batchTimer->start();
    });
    connect(m_proxy, &GroupingProxyModel::pendingRowsPlaced, this, &GroupedGridView::layOutBatch);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &GroupedGridView::prepareAllGroups);
    // A changed header title must also show on its chip.
    connect(m_proxy, &QAbstractItemModel::headerDataChanged, this,
            &GroupedGridView::onGroupingChanged);
}

void GroupedGridView::setModel(QAbstractItemModel* model)
{
    m_model = model;
    m_proxy->setSourceModel(model);
    // Refreshes the chips and the titles for the grouping the proxy now holds.
    onGroupingChanged();
}

// Leaving a row submits what the model holds back for it (a new row not posted yet).
void GroupedGridView::onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Skipped while insertRow moves onto the row it has just added.
    if (!m_model || !previous.isValid() || m_placingNewRow)
        return;
    const QModelIndex from = m_proxy->mapToTable(previous);
    // Moving between cells of the same row does not submit. A group or footer row has no table
    // row, so moving onto one from a data row does.
    if (from.isValid() && from.row() != m_proxy->mapToTable(current).row())
        m_model->submit();
}

void GroupedGridView::groupBy(int column, int position)
{
    // The column is checked against the table model; the position is passed on unchanged.
    if (!m_model || column < 0 || column >= m_model->columnCount())
        return;
    m_proxy->addGroupColumn(column, position);
}

void GroupedGridView::ungroup(int column)
{
    m_proxy->removeGroupColumn(column);
}

void GroupedGridView::setColumnFilter(int column, const QString& text)
{
    m_proxy->setColumnFilter(column, text);
}

void GroupedGridView::clearColumnFilters()
{
    m_proxy->clearColumnFilters();
}

void GroupedGridView::setFilterPrompt(FilterPrompt prompt)
{
    // An empty function falls back to askFilterText, so m_filterPrompt can always be called.
    m_filterPrompt = prompt ? std::move(prompt) : FilterPrompt(askFilterText);
}

QString GroupedGridView::columnTitle(int column) const
{
    return m_proxy->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QMenu* GroupedGridView::createColumnMenu(int column, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const bool grouped = m_proxy->groupColumns().contains(column);
    QAction* group =
        menu->addAction(tr("Group By This Column"), this, [this, column] { groupBy(column); });
    group->setObjectName(QStringLiteral("groupByThisColumn"));
    // Offered only for a column that is not grouped yet.
    group->setEnabled(!grouped && column >= 0);
    QAction* ungroupAction =
        menu->addAction(tr("Remove Grouping"), this, [this, column] { ungroup(column); });
    ungroupAction->setObjectName(QStringLiteral("removeGrouping"));
    ungroupAction->setEnabled(grouped);
    menu->addSeparator();
    menu->addAction(tr("Sort Ascending"), this,
                    [this, column] { m_tree->sortByColumn(column, Qt::AscendingOrder); })
        ->setObjectName(QStringLiteral("sortAscending"));
    menu->addAction(tr("Sort Descending"), this,
                    [this, column] { m_tree->sortByColumn(column, Qt::DescendingOrder); })
        ->setObjectName(QStringLiteral("sortDescending"));
    menu->addSeparator();
    menu->addAction(tr("Filter..."), this, [this, column] { promptForFilter(column); })
        ->setObjectName(QStringLiteral("filter"));
    QAction* clear = menu->addAction(tr("Clear Filter"), this,
                                     [this, column] { setColumnFilter(column, QString()); });
    clear->setObjectName(QStringLiteral("clearFilter"));
    // Offered only while this column has a filter.
    clear->setEnabled(!m_proxy->columnFilter(column).isEmpty());
    return menu;
}

void GroupedGridView::promptForFilter(int column)
{
    QString text = m_proxy->columnFilter(column);
    // The answer is applied only on OK. An emptied answer passes an empty text, as Clear Filter
    // does.
    if (m_filterPrompt(this, columnTitle(column), &text))
        setColumnFilter(column, text);
}

void GroupedGridView::showHeaderMenu(const QPoint& pos)
{
    const int column = m_header->logicalIndexAt(pos);
    // logicalIndexAt gives -1 past the last section, and no menu opens there.
    if (column < 0)
        return;
    QMenu* menu = createColumnMenu(column, this);
    // popup does not block, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_header->viewport()->mapToGlobal(pos));
}

void GroupedGridView::showRowMenu(const QPoint& pos)
{
    const QModelIndex current = m_tree->currentIndex();
    // The rows' menu acts on the current cell's column, or on column 0 when no cell is current.
    const int column = current.isValid() ? current.column() : 0;
    QMenu* menu = createColumnMenu(column, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(tr("Insert Row"), this, &GroupedGridView::insertRow);
    QAction* remove =
        menu->addAction(tr("Delete Rows"), this, &GroupedGridView::deleteSelectedRows);
    // Offered only when the current cell maps to a table row.
    remove->setEnabled(m_proxy->mapToTable(current).isValid());
    menu->addSeparator();
    menu->addAction(tr("Export to Excel..."), this, [this] { exportRows(ExportFormat::Excel); })
        ->setObjectName(QStringLiteral("exportExcel"));
    menu->addAction(tr("Export to CSV..."), this, [this] { exportRows(ExportFormat::Csv); })
        ->setObjectName(QStringLiteral("exportCsv"));
    menu->popup(m_tree->viewport()->mapToGlobal(pos));
}

bool GroupedGridView::insertRow()
{
    if (!m_model)
        return false;
    // The new row always goes at the end of the table.
    const bool inserted = m_model->insertRows(m_model->rowCount(), 1);
    if (inserted) {
        // The appended row may be held back like any other, so it is placed before it is mapped
        // and made current.
        m_proxy->flushPendingRows();
        const QModelIndex added = m_proxy->mapFromTable(m_model->index(m_model->rowCount() - 1, 0));
        if (added.isValid()) {
            // Moving onto the new row is not leaving a row to submit.
            const QScopedValueRollback<bool> guard(m_placingNewRow, true);
            m_tree->setCurrentIndex(added);
            m_tree->scrollTo(added);
        }
    }
    return inserted;
}

void GroupedGridView::exportRows(ExportFormat format)
{
    reportErrors([&] {
        const bool excel = format == ExportFormat::Excel;
        const QString proposed = SaveFileDialog::proposedPath(
            m_exportBaseName + (excel ? QStringLiteral(".xlsx") : QStringLiteral(".csv")));
        const QString path =
            SaveFileDialog::ask(this, excel ? tr("Export to Excel") : tr("Export to CSV"), proposed,
                                excel ? tr("Excel workbooks (*.xlsx)") : tr("CSV files (*.csv)"));
        // An empty path means the dialog was cancelled, and nothing is written.
        if (path.isEmpty())
            return;
        // Rows still held back are placed so that the export includes them.
        m_proxy->flushPendingRows();
        const QList<GridExport::Row> rows = GridExport::rowsAsShown(*m_proxy);
        if (excel)
            PrivateFile::saveVia(path,
                                 [&](const QString& temp) { GridExport::writeXlsx(rows, temp); });
        else
            PrivateFile::save(path, GridExport::toCsv(rows));
        // Counts only data rows, so group and footer rows in the file are left out of the number.
        emit exported(path, std::count_if(rows.cbegin(), rows.cend(), [](const GridExport::Row& r) {
                          return r.kind == GridExport::Row::Data;
                      }));
    });
}

// Each selected cell gives its table row, so one row can appear many times. Cells in rows 5, 5 and
// 2 give [2, 5]. With no selection, the current row alone is used.
QList<int> GroupedGridView::selectedSourceRows() const
{
    QList<int> rows;
    const QModelIndexList selected = m_tree->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        const QModelIndex source = m_proxy->mapToTable(index);
        if (source.isValid())
            rows << source.row();
    }
    if (rows.isEmpty()) {
        const QModelIndex current = m_proxy->mapToTable(m_tree->currentIndex());
        if (current.isValid())
            rows << current.row();
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Deletes the selected rows (or the current one) after asking, the question naming them; the
// answer offered first is No.
bool GroupedGridView::deleteSelectedRows()
{
    const QList<int> rows = selectedSourceRows();
    if (!m_model || rows.isEmpty())
        return false;
    QString question;
    if (rows.size() == 1) {
        const QString which =
            m_model->index(rows.first(), 0).data(GroupingProxyModel::RowDescriptionRole).toString();
        // The number is one-based for the user: table row 4 is asked about as "row 5".
        question = which.isEmpty() ? tr("Delete row %1?").arg(rows.first() + 1)
                                   : tr("Delete the row of %1?").arg(which);
    } else {
        // QLocale formats the count with the user's digit grouping.
        question = tr("Delete %1 rows?").arg(QLocale().toString(rows.size()));
    }
    if (!MessageBox::confirm(question))
        return false;
    // From the last row up, a run of adjacent rows at a time: the rows above keep their numbers.
    int end = int(rows.size());
    while (end > 0) {
        // For rows [2, 3, 4, 7], row 7 is removed first, then the run 2..4 with removeRows(2, 3).
        int start = end - 1;
        while (start > 0 && rows[start - 1] == rows[start] - 1)
            --start;
        // A failed removal stops here, and the runs already removed stay removed.
        if (!m_model->removeRows(rows[start], end - start))
            return false;
        end = start;
    }
    return true;
}

bool GroupedGridView::eventFilter(QObject* watched, QEvent* event)
{
    // An open cell editor has the focus and its own keys; these reach the tree only outside
    // editing.
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only a plain Insert counts; Insert with a modifier passes on to the tree.
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            insertRow();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            deleteSelectedRows();
            return true;
        }
        // Escape is taken only when there is a model to revert.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && m_model) {
            // Cancels a new row that was not posted yet.
            m_model->revert();
            return true;
        }
        // matches() follows the platform's copy shortcut rather than a fixed key.
        if (key->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(copiedText());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GroupedGridView::onGroupingChanged()
{
    const QList<int> columns = m_proxy->groupColumns();
    QStringList titles;
    for (int c : columns)
        titles << columnTitle(c);
    m_groupByArea->setGroupedColumns(columns, titles);
    // The expand decoration shows only while rows are grouped.
    m_tree->setRootIsDecorated(!columns.isEmpty());
}

void GroupedGridView::onFiltersChanged()
{
    const QHash<int, QString> filters = m_proxy->columnFilters();
    QStringList parts;
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        parts << tr("%1 contains \"%2\"").arg(columnTitle(it.key()), it.value());
    // The hash gives its entries in no fixed order, so sorting keeps the label's text stable.
    parts.sort();
    m_filterLabel->setText(tr("Filter: %1").arg(parts.join(tr(" and "))));
    m_filterBar->setVisible(!filters.isEmpty());
}

// Group rows span the whole width and open as they appear.
void GroupedGridView::prepareGroups(const QModelIndex& parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_proxy->index(row, 0, parent);
        const int kind = m_proxy->rowKind(index);
        // A data row ends the walk over this range.
        if (kind == GroupingProxyModel::DataRow)
            return;
        // Every group or footer row gets the full width.
        m_tree->setFirstColumnSpanned(row, parent, true);
        if (kind == GroupingProxyModel::GroupRow) {
            m_tree->expand(index);
            // Recursing opens nested groups as well, at every depth.
            prepareGroups(index, 0, m_proxy->rowCount(index) - 1);
        }
    }
}

void GroupedGridView::layOutBatch()
{
    // A hidden tree is not laid out here.
    if (m_tree->isVisible())
        m_tree->doItemsLayout();
}

// Placing a batch and laying the tree out again both take longer the more rows it holds.
void GroupedGridView::placeBatch()
{
    QElapsedTimer timer;
    timer.start();
    m_proxy->flushPendingRows();
    // A flush taking 8 ms gives 200 ms. One taking 1 ms gives 25 ms, raised to 100, and one taking
    // 100 ms gives 2500 ms, capped at 2000.
    const qint64 spent = timer.elapsed() * layoutShareDivisor;
    m_batchTimer->setInterval(
        int(std::clamp<qint64>(spent, liveBatchMilliseconds, maxLiveBatchMilliseconds)));
}

void GroupedGridView::prepareAllGroups()
{
    // An empty proxy gives last = -1, so no row is visited.
    prepareGroups(QModelIndex(), 0, m_proxy->rowCount() - 1);
}

QString GroupedGridView::copiedText() const
{
    const QModelIndexList selected = m_tree->selectionModel()->selectedIndexes();
    // One selected cell is copied alone, and with none selected the current cell is. Several
    // selected cells give an invalid index, which falls through to the rows text.
    const QModelIndex only = selected.size() == 1 ? selected.first()
                             : selected.isEmpty() ? m_tree->currentIndex()
                                                  : QModelIndex();
    // A single group or footer cell is copied as rows text instead.
    if (only.isValid() && m_proxy->rowKind(only) == GroupingProxyModel::DataRow)
        return only.data(Qt::DisplayRole).toString();
    return selectedRowsText();
}

QString GroupedGridView::selectedRowsText() const
{
    QStringList lines;
    QStringList titles;
    for (int column = 0; column < m_proxy->columnCount(); ++column)
        titles << m_proxy->headerData(column, Qt::Horizontal).toString();
    // The title line is always written, even when no row is selected.
    lines << titles.join('\t');
    const QItemSelectionModel* selection = m_tree->selectionModel();
    // Rows in the order they are shown, group rows and footers left out.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_proxy->rowCount(parent); ++row) {
            const QModelIndex first = m_proxy->index(row, 0, parent);
            if (m_proxy->rowKind(first) != GroupingProxyModel::DataRow) {
                // Group and footer rows are not copied; their children are walked instead.
                walk(first);
                continue;
            }
            bool selected = false;
            QStringList cells;
            for (int column = 0; column < m_proxy->columnCount(parent); ++column) {
                const QModelIndex cell = m_proxy->index(row, column, parent);
                // A row is copied whole when any one of its cells is selected, hidden columns
                // included.
                selected = selected || selection->isSelected(cell);
                cells << cell.data(Qt::DisplayRole).toString();
            }
            if (selected)
                lines << cells.join('\t');
        }
    };
    walk(QModelIndex());
    // Every line, the last one included, ends with a newline.
    return lines.join('\n') + '\n';
}
