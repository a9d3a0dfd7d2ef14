// The main window's menu bar, its search box and the count of the rows shown.

#include "frmMainfrm.h"
#include "ui_frmMainfrm.h"

#include "ButtonAction.h"
#include "GroupedGridView.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"
#include "Outputfrm.h"
#include "Parvelin.h"
#include "ReportErrors.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

namespace {
// Typing in the search box waits this long for the next key before the grid is filtered: a
// large grid is not filtered again for every letter. Enter filters at once.
constexpr int searchDelayMilliseconds = 250;

// Gives the action an object name so it can be found by that name. A shortcut is set only when one
// is passed.
QAction* named(QAction* action, const char* name, const QKeySequence& key = {})
{
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        action->setShortcut(key);
    return action;
}
} // namespace

void TForm1::buildMenus()
{
    // The grid is assumed to be a GroupedGridView, and every later cast in the window relies on
    // the same assumption.
    auto* grid = static_cast<GroupedGridView*>(m_grid);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName("menuFile");
    file->setToolTipsVisible(true);
    // These entries are enabled only while their buttons are; choosing one clicks its button.
    file->addAction(named(new ButtonAction(tr("&Open Last"), ui->Button2, this), "actionOpenLast",
                          QKeySequence::Open));
    file->addAction(named(new ButtonAction(tr("&Save List..."), ui->Button4, this),
                          "actionSaveList", QKeySequence::Save));
    QMenu* exportMenu = file->addMenu(tr("&Export"));
    exportMenu->setObjectName("menuExport");
    exportMenu
        ->addAction(tr("To &Excel..."), this,
                    [grid] { grid->exportRows(GroupedGridView::ExportFormat::Excel); })
        ->setObjectName("actionExportExcel");
    // actions().last() is the entry addAction has just added.
    exportMenu->actions().last()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportMenu
        ->addAction(tr("To &CSV..."), this,
                    [grid] { grid->exportRows(GroupedGridView::ExportFormat::Csv); })
        ->setObjectName("actionExportCsv");
    exportMenu->actions().last()->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    file->addSeparator();
    file->addAction(
        named(new QAction(tr("&Print List..."), this), "actionPrint", QKeySequence::Print));
    // The lambda captures nothing and reaches the output form through the global frmOutput.
    connect(file->actions().last(), &QAction::triggered, this,
            [] { reportErrors([] { frmOutput->Print1Click(); }); });
    QAction* preview = named(new QAction(tr("Print Pre&view..."), this), "actionPrintPreview",
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(preview, &QAction::triggered, this,
            [] { reportErrors([] { frmOutput->PrintPreview1Click(); }); });
    file->addAction(preview);
    file->addSeparator();
    QAction* quit =
        named(new QAction(tr("&Quit"), this), "actionQuit", QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    file->addAction(quit);

    QMenu* run = menuBar()->addMenu(tr("&Run"));
    run->setObjectName("menuRun");
    run->setToolTipsVisible(true);
    run->addAction(named(new ButtonAction(tr("&Process"), ui->Button1, this), "actionProcess",
                         QKeySequence(Qt::Key_F5)));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->setObjectName("menuView");
    view->addAction(named(new QAction(tr("&Search"), this), "actionSearch", QKeySequence::Find));
    // Selecting all the text lets typing replace the current search at once.
    connect(view->actions().last(), &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    view->addAction(named(new ButtonAction(tr("Show &Text"), ui->Button3, this), "actionShowText",
                          QKeySequence(Qt::CTRL | Qt::Key_T)));
    view->addAction(named(new QAction(tr("C&harts..."), this), "actionCharts",
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)));
    connect(view->actions().last(), &QAction::triggered, this, &TForm1::showCharts);
    view->addSeparator();
    m_groupMenu = view->addMenu(tr("&Group By"));
    m_groupMenu->setObjectName("menuGroupBy");
    m_columnsMenu = view->addMenu(tr("&Columns"));
    m_columnsMenu->setObjectName("menuColumns");
    // Filled now for the columns the grid has, and again whenever its model is reset.
    fillColumnMenus();
    // A claims year's results bring four columns more, and other results take them away again.
    connect(grid->model(), &QAbstractItemModel::modelReset, this, &TForm1::fillColumnMenus);
    connect(grid->proxyModel(), &GroupingProxyModel::groupColumnsChanged, this,
            &TForm1::followGrouping);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName("menuHelp");
    help->addAction(
        named(new QAction(tr("&About"), this), "actionAbout", QKeySequence(Qt::Key_F1)));
    connect(help->actions().last(), &QAction::triggered, this, [] {
        MessageBox::show(tr("%1\nVersion %2\n\nFinds the candidates for PQRS quality-measure "
                            "reporting in a practice's billing data.")
                             .arg(QApplication::applicationName(), GetFileVersionString()));
    });
}

// One Group By and one Columns entry for every column the grid has now.
void TForm1::fillColumnMenus()
{
    auto* grid = static_cast<GroupedGridView*>(m_grid);
    QAbstractItemModel* model = grid->model();
    // Only the number of columns is compared: a reset that keeps the count keeps the existing
    // entries, with their titles and checks.
    if (m_groupMenu->actions().size() == model->columnCount())
        return;
    // Clearing the menus removes the old entries and the connections made for them.
    m_groupMenu->clear();
    m_columnsMenu->clear();
    QTreeView* tree = grid->treeView();
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        QAction* group = m_groupMenu->addAction(title);
        group->setCheckable(true);
        // Checking an entry groups by its column, unchecking ungroups it. followGrouping blocks
        // these signals when it syncs the checks.
        connect(group, &QAction::toggled, grid, [grid, column](bool on) {
            if (on)
                grid->groupBy(column);
            else
                grid->ungroup(column);
        });
        QAction* shown = m_columnsMenu->addAction(title);
        shown->setCheckable(true);
        // Starts checked for the columns the tree view shows now.
        shown->setChecked(!tree->isColumnHidden(column));
        connect(shown, &QAction::toggled, this,
                [this, column](bool on) { setColumnShown(column, on); });
    }
    followGrouping();
}

// The Group By entries show the grid's grouping, however it was chosen.
void TForm1::followGrouping()
{
    // Entry i stands for column i, because fillColumnMenus adds the entries in column order.
    const QList<int> grouped = static_cast<GroupedGridView*>(m_grid)->proxyModel()->groupColumns();
    const QList<QAction*> actions = m_groupMenu->actions();
    for (int column = 0; column < actions.size(); ++column) {
        // Blocked, so syncing a check does not call groupBy or ungroup again.
        const QSignalBlocker quiet(actions[column]);
        actions[column]->setChecked(grouped.contains(column));
    }
}

// A column can be hidden as long as another stays.
void TForm1::setColumnShown(int column, bool shown)
{
    QTreeView* tree = static_cast<GroupedGridView*>(m_grid)->treeView();
    const QList<QAction*> actions = m_columnsMenu->actions();
    if (!shown) {
        int visible = 0;
        // Counts the visible columns among those the menu lists.
        for (int c = 0; c < actions.size(); ++c)
            visible += tree->isColumnHidden(c) ? 0 : 1;
        // For example, if one column is visible and its entry is unchecked, the check is put back
        // and the column stays shown.
        if (visible <= 1) {
            const QSignalBlocker quiet(actions[column]);
            actions[column]->setChecked(true);
            return;
        }
    }
    tree->setColumnHidden(column, !shown);
    // When this comes from a toggle, the entry already has this state. The blocker keeps a call
    // from elsewhere from toggling back into here.
    const QSignalBlocker quiet(actions[column]);
    actions[column]->setChecked(shown);
}

void TForm1::buildSearch()
{
    auto* label = new QLabel(tr("Searc&h:"), ui->clientArea);
    label->setObjectName("searchLabel");
    label->setGeometry(8, 110, 50, 17);
    m_search = new QLineEdit(ui->clientArea);
    m_search->setObjectName("searchBox");
    m_search->setGeometry(60, 106, 300, 24);
    m_search->setPlaceholderText(tr("Search all columns (Ctrl+F)"));
    m_search->setClearButtonEnabled(true);
    label->setBuddy(m_search);

    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(searchDelayMilliseconds);
    // Each keystroke restarts the single-shot timer, so the filter runs only 250 ms after the last
    // key.
    connect(m_search, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_searchDelay, &QTimer::timeout, this, &TForm1::applySearch);
    // applySearch stops the timer first, so a pending timeout does not filter the same text again
    // after Enter.
    connect(m_search, &QLineEdit::returnPressed, this, &TForm1::applySearch);

    m_rowCount = new QLabel(this);
    m_rowCount->setObjectName("rowCountText");
    statusBar()->addPermanentWidget(m_rowCount);
    GroupingProxyModel* proxy = static_cast<GroupedGridView*>(m_grid)->proxyModel();
    // These four signals cover every way the proxy's shown rows change, so the count follows
    // searches, filters and grouping.
    connect(proxy, &QAbstractItemModel::modelReset, this, &TForm1::showRowCount);
    connect(proxy, &QAbstractItemModel::layoutChanged, this, &TForm1::showRowCount);
    connect(proxy, &QAbstractItemModel::rowsInserted, this, &TForm1::showRowCount);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, &TForm1::showRowCount);
    showRowCount();
}

void TForm1::applySearch()
{
    m_searchDelay->stop();
    // Trimmed, so spaces before or after the words do not change the filter.
    static_cast<GroupedGridView*>(m_grid)->proxyModel()->setSearchText(m_search->text().trimmed());
}

QString TForm1::rowCountText() const
{
    return m_rowCount->text();
}

void TForm1::showRowCount()
{
    auto* grid = static_cast<GroupedGridView*>(m_grid);
    const GroupingProxyModel* proxy = grid->proxyModel();
    const QLocale locale;
    const int all = grid->model()->rowCount();
    // Without a search or a column filter the label reads, for example, "1,234 rows"; with one it
    // reads "12 of 1,234 rows", in the user's locale.
    if (proxy->searchText().isEmpty() && proxy->columnFilters().isEmpty())
        m_rowCount->setText(tr("%1 rows").arg(locale.toString(all)));
    else
        m_rowCount->setText(
            tr("%1 of %2 rows").arg(locale.toString(proxy->shownRowCount()), locale.toString(all)));
}
