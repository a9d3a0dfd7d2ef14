/*
 * Turns the grouped, filtered grid into a flat list of export rows, then writes that list as CSV
 * bytes or as an .xlsx workbook. rowsAsShown walks the grouping proxy depth-first from its root: a
 * header row of column titles first, then each group row followed by its children one level
 * deeper, and data rows carrying their display values. toCsv and writeXlsx only read that list, so
 * both formats hold the same rows in the same order.
 */
#include "GridExport.h"

#include "AppError.h"
#include "GroupingProxyModel.h"

#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <xlsxwriter.h>

QList<GridExport::Row> GridExport::rowsAsShown(const GroupingProxyModel& proxy)
{
    QList<Row> rows;
    Row header{Row::Header, 0, {}};
    for (int column = 0; column < proxy.columnCount(); ++column)
        header.cells << proxy.headerData(column, Qt::Horizontal);
    rows << header;
    // A std::function is needed because the lambda calls itself. The walk follows the proxy's
    // children whether or not the view has them expanded, which is why collapsed groups are
    // exported too.
    const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent,
                                                                  int level) {
        for (int row = 0; row < proxy.rowCount(parent); ++row) {
            const QModelIndex first = proxy.index(row, 0, parent);
            switch (proxy.rowKind(first)) {
            case GroupingProxyModel::FooterRow:
                break;
            case GroupingProxyModel::GroupRow: {
                // GroupColumnRole gives the grouped column. Its title is joined to the group row's
                // display text, so the grouped column "Carrier" gives "Carrier: " followed by that
                // text, held in a single cell.
                const int column = first.data(GroupingProxyModel::GroupColumnRole).toInt();
                const QString title = proxy.headerData(column, Qt::Horizontal).toString();
                rows << Row{
                    Row::Group,
                    level,
                    {title + QStringLiteral(": ") + first.data(Qt::DisplayRole).toString()}};
                walk(first, level + 1);
                break;
            }
            case GroupingProxyModel::DataRow: {
                Row data{Row::Data, level, {}};
                // Column counts are taken under the row's own parent, so each data row carries
                // every column the proxy gives at that level.
                for (int column = 0; column < proxy.columnCount(parent); ++column)
                    data.cells << proxy.index(row, column, parent).data(Qt::DisplayRole);
                rows << data;
                break;
            }
            }
        }
    };
    walk(QModelIndex(), 0);
    return rows;
}

namespace {
// Text that a spreadsheet would take for a number when it opens a CSV file: "001" would become
// 1 and "250.00" 250.
bool readsAsNumber(const QString& text)
{
    // Digits with an optional dot and more digits: "001", "250." and "250.00" match, while "-5"
    // and "1e3" do not. A leading minus is caught by the formula check instead.
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]*)?$"));
    return number.match(text).hasMatch();
}

// Text that a spreadsheet would run as a formula: a name or code from the practice's data that
// begins "=HYPERLINK(..." must not become a live link or command in the user's spreadsheet.
bool readsAsFormula(const QString& text)
{
    // A tab or carriage return counts as well as the four formula signs.
    static const QString leads = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && leads.contains(text.front());
}

// Doubles every inner quote and wraps the field in quotes, as RFC 4180 requires.
QByteArray quoted(QByteArray field)
{
    field.replace("\"", "\"\"");
    return '"' + field + '"';
}

// Only string cells are guarded; numbers and dates go out as their plain text. "001" becomes the
// field "=""001""", which a spreadsheet reads as the formula ="001" and shows as the text 001.
QByteArray csvField(const QVariant& cell)
{
    const QString text = cell.toString();
    // Codes and formula-like text stay text: a formula giving the text as a string literal is
    // what spreadsheets keep as it stands.
    if (cell.metaType().id() == QMetaType::QString && (readsAsNumber(text) || readsAsFormula(text)))
        return quoted("=" + quoted(text.toUtf8()));
    QByteArray field = text.toUtf8();
    // Other text is quoted only when it holds a comma, a quote or a line break.
    if (field.contains(',') || field.contains('"') || field.contains('\n') || field.contains('\r'))
        return quoted(field);
    return field;
}
} // namespace

QByteArray GridExport::toCsv(const QList<Row>& rows)
{
    // Each row ends in CRLF, as RFC 4180 requires. A group row has a single field, so its line is
    // shorter than the others.
    QByteArray out("\xEF\xBB\xBF");
    for (const Row& row : rows) {
        QByteArrayList fields;
        for (const QVariant& cell : row.cells)
            fields << csvField(cell);
        out += fields.join(',');
        out += "\r\n";
    }
    return out;
}

void GridExport::writeXlsx(const QList<Row>& rows, const QString& path)
{
    const QByteArray fileName = QFile::encodeName(path);
    // The deleter frees the workbook if anything throws before the end. On success the pointer is
    // released to workbook_close, which writes the file and frees the workbook itself.
    std::unique_ptr<lxw_workbook, void (*)(lxw_workbook*)> book(workbook_new(fileName.constData()),
                                                                [](lxw_workbook* b) {
                                                                    if (b)
                                                                        lxw_workbook_free(b);
                                                                });
    if (!book)
        throw AppError(QStringLiteral("the workbook could not be started"));
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), "Candidates");
    lxw_format* bold = workbook_add_format(book.get());
    format_set_bold(bold);
    if (!sheet || !bold)
        throw AppError(QStringLiteral("the worksheet could not be started"));

    QList<int> widths;
    lxw_row_t at = 0;
    for (const Row& row : rows) {
        // A null format leaves data cells in the default style.
        lxw_format* format = row.kind == Row::Data ? nullptr : bold;
        for (int column = 0; column < row.cells.size(); ++column) {
            const QVariant& cell = row.cells.at(column);
            const QByteArray text = cell.toString().toUtf8();
            lxw_error error;
            // Empty cells are left unwritten rather than written as empty strings.
            if (cell.isNull() || text.isEmpty())
                continue;
            // Only Int and LongLong data cells become numbers; doubles, dates and every header or
            // group cell are written as their text.
            if (row.kind == Row::Data && (cell.metaType().id() == QMetaType::LongLong ||
                                          cell.metaType().id() == QMetaType::Int))
                error =
                    worksheet_write_number(sheet, at, lxw_col_t(column), cell.toDouble(), format);
            else
                error =
                    worksheet_write_string(sheet, at, lxw_col_t(column), text.constData(), format);
            if (error != LXW_NO_ERROR)
                throw AppError(QString::fromUtf8(lxw_strerror(error)));
            // Widths come from the header and data cells only, since a group row's long label sits
            // in column A. Each width is at least 8 and otherwise the text length plus 2: "Chart"
            // stays at 8, and a 20-character name gives 22. Widths are capped at 60 below.
            if (row.kind != Row::Group) {
                while (widths.size() <= column)
                    widths << 8;
                widths[column] = std::max(widths[column], int(cell.toString().size()) + 2);
            }
        }
        // Only data rows inside a group are outlined. The level is capped at 7, the deepest
        // outline a worksheet allows.
        if (row.kind == Row::Data && row.level > 0) {
            lxw_row_col_options options{};
            options.level = uint8_t(std::min(row.level, 7));
            worksheet_set_row_opt(sheet, at, LXW_DEF_ROW_HEIGHT, nullptr, &options);
        }
        ++at;
    }
    // The titles stay in view while scrolling and offer a filter on every column.
    if (at > 0 && !widths.isEmpty()) {
        // Freezes the first row only, which holds the titles.
        worksheet_freeze_panes(sheet, 1, 0);
        // The filter covers rows 0 to at − 1 across every column that had a width, which means
        // every column with at least one non-group value.
        worksheet_autofilter(sheet, 0, 0, at - 1, lxw_col_t(widths.size() - 1));
    }
    for (int column = 0; column < widths.size(); ++column)
        worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column),
                             std::min(widths[column], 60), nullptr);

    // The pointer is released first so that the deleter cannot free the workbook a second time
    // after workbook_close has freed it.
    const lxw_error closed = workbook_close(book.release());
    if (closed != LXW_NO_ERROR)
        throw AppError(QString::fromUtf8(lxw_strerror(closed)));
}
