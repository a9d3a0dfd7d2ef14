// What the main window remembers between sessions, and which practice and year it shows.

#include "frmMainfrm.h"
#include "ui_frmMainfrm.h"

#include "AppSettings.h"
#include "FileIdentity.h"
#include "GroupedGridView.h"
#include "GroupingProxyModel.h"
#include "Parvelin.h"
#include "RunYear.h"
#include "SaveFileDialog.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTreeView>

namespace {
QVariantList toVariants(const QList<int>& values)
{
    QVariantList list;
    for (int v : values)
        list << v;
    return list;
}
} // namespace

void TForm1::restoreSettings()
{
    const auto settings = AppSettings::open();
    auto* grid = static_cast<GroupedGridView*>(m_grid);
    bool isYear = false;
    // The year is stored as a string. A value that is missing or is not a number leaves isYear
    // false and the chosen year unchanged.
    const int year = settings->value("year").toInt(&isYear);
    // The index counts from the first listed year: with a list that starts at year Y, year Y+2
    // chooses index 2. A year not in the list is ignored.
    if (isYear && pqrsYears().contains(year))
        setDateRangeIndex(year - pqrsYears().constFirst());
    restoreGeometry(settings->value("window/geometry").toByteArray());
    const QByteArray header = settings->value("grid/header").toByteArray();
    // Widths the user set are kept; without them columns fit their content when rows come.
    m_fitColumns = header.isEmpty() || !grid->treeView()->header()->restoreState(header);
    QTreeView* tree = grid->treeView();
    // The restored header may hide columns, so the Columns checks are synced. Their signals are
    // blocked so setColumnShown does not run.
    for (int column = 0; column < m_columnsMenu->actions().size(); ++column) {
        const QSignalBlocker quiet(m_columnsMenu->actions()[column]);
        m_columnsMenu->actions()[column]->setChecked(!tree->isColumnHidden(column));
    }
    QList<int> grouping;
    for (const QVariant& v : settings->value("grid/grouping").toList())
        grouping << v.toInt();
    // Saved groupings come back as a list of column indexes; an empty list leaves the grid
    // ungrouped.
    grid->proxyModel()->setGroupColumns(grouping);
    SaveFileDialog::setLastFolder(settings->value("folders/save").toString());
}

void TForm1::saveSettings()
{
    const auto settings = AppSettings::open();
    auto* grid = static_cast<GroupedGridView*>(m_grid);
    settings->setValue("year", QString::number(chosenYear()));
    settings->setValue("window/geometry", saveGeometry());
    settings->setValue("grid/header", grid->treeView()->header()->saveState());
    settings->setValue("grid/grouping", toVariants(grid->proxyModel()->groupColumns()));
    settings->setValue("folders/save", SaveFileDialog::lastFolder());
}

// The year of the results shown is known when this program's run wrote them; a file another
// program wrote since (another run) is another file, whose year is not known here.
void TForm1::rememberResultsYear(const QString& fileName, const QString& year)
{
    const auto settings = AppSettings::open();
    // The file's device and inode are stored with its name, so a different file later saved under
    // the same name can be told apart.
    const FileIdentity identity = FileIdentity::of(fileName);
    settings->setValue("results/file", fileName);
    settings->setValue("results/device", identity.device);
    settings->setValue("results/inode", identity.inode);
    settings->setValue("results/year", year);
}

QString TForm1::resultsYear(const QString& fileName) const
{
    const auto settings = AppSettings::open();
    const FileIdentity identity = FileIdentity::of(fileName);
    // Any mismatch in name, device or inode gives an empty year, and showContext then reports the
    // year as not known.
    if (settings->value("results/file").toString() != fileName ||
        settings->value("results/device").toULongLong() != identity.device ||
        settings->value("results/inode").toULongLong() != identity.inode)
        return QString();
    return settings->value("results/year").toString();
}

void TForm1::showContext(bool resultsOpen, const QString& year)
{
    const QString practice = PracticeDataPath.isEmpty()
                                 ? tr("no practice yet")
                                 : QDir::toNativeSeparators(PracticeDataPath);
    // Three cases: no results open, results whose year is unknown, or the known year itself.
    const QString results = !resultsOpen     ? tr("none open")
                            : year.isEmpty() ? tr("year not known")
                                             : year;
    m_context->setText(tr("Practice: %1   Results: %2").arg(practice, results));
}
