#include "ResultsGrid.h"

#include "GridHeaderView.h"
#include "GroupedGridView.h"
#include "ResultsTableModel.h"

GroupedGridView* createResultsGrid(Table* tblPQRSTemp, QWidget* parent)
{
    auto* grid = new GroupedGridView(parent);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setExportBaseName(QStringLiteral("candidates"));
    grid->setModel(new ResultsTableModel(tblPQRSTemp, grid));
    grid->header()->resizeSection(ResultsTableModel::ProcedureCode, 83);
    return grid;
}
