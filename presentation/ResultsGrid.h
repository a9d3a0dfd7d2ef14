#pragma once

class GroupedGridView;
class QWidget;
class Table;

// The results grid "cxGrid1" of the main window: a grouping grid over the results table, with
// the eight result columns titled by field name and editable rows written to the table.
GroupedGridView* createResultsGrid(Table* tblPQRSTemp, QWidget* parent);
