#include "ResultsGrid.h"

#include "GridHeaderView.h"
#include "GroupedGridView.h"
#include "ResultsTableModel.h"

#include <algorithm>

GroupedGridView* createResultsGrid(Table* tblPQRSTemp, QWidget* parent)
{
    auto* grid = new GroupedGridView(parent);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setExportBaseName(QStringLiteral("candidates"));
    grid->setModel(new ResultsTableModel(tblPQRSTemp, grid));
    // 83 pixels, or what its title needs: narrower, the title was cut at both ends.
    grid->header()->resizeSection(
        ResultsTableModel::ProcedureCode,
        std::max(83, grid->header()->sectionSizeHint(ResultsTableModel::ProcedureCode)));
    return grid;
}
