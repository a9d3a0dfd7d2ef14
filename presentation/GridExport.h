#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class GroupingProxyModel;

// The grid's rows as they are shown, for export: the column titles, then every group row
// ("value (count)", under the grouped column's title) and data row in the grid's order and
// grouping, rows of collapsed groups too; footers and rows filtered out are left out.
namespace GridExport {

struct Row
{
    enum Kind { Header, Group, Data };
    Kind kind = Data;
    int level = 0; // how many groups hold the row
    QVariantList cells;
};

QList<Row> rowsAsShown(const GroupingProxyModel& proxy);

// Comma-separated values (RFC 4180), UTF-8 with a byte-order mark so that spreadsheets read
// accented names right; a group row's text stands in its first cell. Text that a spreadsheet
// would read as a number (codes such as "001") or run as a formula (text beginning with =, +,
// -, @, a tab or a carriage return) is written as a formula giving that text.
QByteArray toCsv(const QList<Row>& rows);

// Writes an .xlsx workbook of one sheet "Candidates": titles and group rows bold, numbers as
// numbers and text as text, data rows outlined under their groups, the title row frozen and
// filtered. Raises AppError when it cannot.
void writeXlsx(const QList<Row>& rows, const QString& path);

} // namespace GridExport
