/*
 * Holds the results table's rows as a ResultRows copy, read in bulk by reload() and then kept
 * current from the Table's signals instead of being reread. reload() and clear() reset all
 * per-opening state together: held rows, the order flag, the lazy id-to-row map, the file identity
 * and the watcher. onRowPosted and onRowDeleted patch single rows. Edits, inserts and deletes go
 * to the Table and come back through those signals. Each change first announces held rows and
 * checks that the file on disk is still the one that was read.
 */
#include "ResultsTableModel.h"

#include "AppError.h"
#include "Connection.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"
#include "ResultsFileReader.h"
#include "Table.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScopedValueRollback>
#include <algorithm>

QStringList ResultsTableModel::fieldNames()
{
    return {QStringLiteral("InsuranceName"), QStringLiteral("PQRSTopic"),
            QStringLiteral("Measure"),       QStringLiteral("ChartNumber"),
            QStringLiteral("CaseNumber"),    QStringLiteral("ClaimNumber"),
            QStringLiteral("Diagnosis"),     QStringLiteral("ProcedureCode")};
}

QStringList ResultsTableModel::claimsFieldNames()
{
    return {QStringLiteral("DateOfService"), QStringLiteral("EligibleVisits"),
            QStringLiteral("ReportedVisits"), QStringLiteral("ReportWith")};
}

ResultsTableModel::ResultsTableModel(Table* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_watcher(new QFileSystemWatcher(this)),
      m_fields(fieldNames())
{
    // Opening the table or changing its order rereads everything.
    connect(m_table, &Table::opened, this, &ResultsTableModel::reload);
    connect(m_table, &Table::closed, this, &ResultsTableModel::clear);
    connect(m_table, &Table::rowAppended, this, &ResultsTableModel::onRowAppended);
    connect(m_table, &Table::rowPosted, this, &ResultsTableModel::onRowPosted);
    connect(m_table, &Table::rowDeleted, this, &ResultsTableModel::onRowDeleted);
    connect(m_table, &Table::orderChanged, this, &ResultsTableModel::reload);
    // Both the folder and the file are watched. A file replaced by rename or delete can drop out
    // of the file watch, while the folder still reports the change.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &ResultsTableModel::checkFileReplaced);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            &ResultsTableModel::checkFileReplaced);
    // The table may already be open, so its opened signal has already passed and the rows are
    // loaded now.
    if (m_table->isActive())
        reload();
}

void ResultsTableModel::reload()
{
    ResultRows rows;
    QString fileName;
    FileIdentity identity;
    QStringList fields = fieldNames();
    if (m_table->isActive()) {
        fileName = m_table->connection()->tableFilePath(m_table->tableName());
        identity = FileIdentity::of(fileName);
        const QStringList present = m_table->fieldNames();
        const QStringList claims = claimsFieldNames();
        // The claims fields are added only when all four are present. With three of the four, the
        // model keeps its eight columns.
        if (std::all_of(claims.cbegin(), claims.cend(),
                        [&](const QString& f) { return present.contains(f, Qt::CaseInsensitive); }))
            fields += claims;
        // Integer columns get width 0, and a negative width is clamped to 0. appendGivenRow only
        // trusts a text column whose width is above 0.
        for (int c = 0; c < int(fields.size()); ++c)
            m_widths[size_t(c)] =
                isIntegerColumn(c) ? 0 : std::max(0, m_table->fieldWidth(fields[c]));
        // Called from the table's signal: the error is shown here, not thrown through it.
        try {
            // On failure, rows stays empty, and the model still resets and watches the file,
            // showing no rows.
            rows = readResultsFile(fileName, fields, m_table->objectName() + QStringLiteral(": "),
                                   m_pump);
        } catch (const AppError& e) {
            reportRefusal(e.message());
        }
    }
    // All state changes inside one reset, so views see a single consistent change. An unposted new
    // row is discarded. m_givenFields is emptied so m_givenAt is worked out again for the new
    // columns.
    beginResetModel();
    m_newRow.reset();
    m_fields = fields;
    m_givenFields.clear();
    m_rows = std::move(rows);
    m_held = 0;
    m_inOrder = true;
    m_positions.clear();
    m_positionsBuilt = false;
    // identity was taken before the read, so a file replaced while it was being read already
    // differs at the next check.
    m_identity = identity;
    m_replaced = false;
    watch(fileName);
    endResetModel();
}

// Same as reload() with no file. m_fields and m_widths keep their last values.
void ResultsTableModel::clear()
{
    beginResetModel();
    m_newRow.reset();
    m_rows.clear();
    m_held = 0;
    m_inOrder = true;
    m_positions.clear();
    m_positionsBuilt = false;
    m_replaced = false;
    watch(QString());
    endResetModel();
}

void ResultsTableModel::watch(const QString& fileName)
{
    // Guarded because QFileSystemWatcher::removePaths warns on an empty list.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    m_fileName = fileName;
    if (fileName.isEmpty())
        return;
    m_watcher->addPath(QFileInfo(fileName).absolutePath());
    m_watcher->addPath(fileName);
}

// The result latches: once true, it stays true and fileReplaced is not emitted again until
// reload() or clear() resets m_replaced.
bool ResultsTableModel::checkFileReplaced()
{
    if (m_replaced || m_fileName.isEmpty())
        return m_replaced;
    if (FileIdentity::of(m_fileName) == m_identity)
        return false;
    m_replaced = true;
    emit fileReplaced(m_fileName);
    return true;
}

// Every change written to the table checks first that the file is still the one shown.
bool ResultsTableModel::refuseWhenReplaced()
{
    return checkFileReplaced();
}

int ResultsTableModel::positionOf(qint64 rowId)
{
    // The map is built on the first lookup after holdAppendedRow or a reset cleared it, covering
    // every row including held ones. An unknown id gives -1.
    if (!m_positionsBuilt) {
        m_positions.reserve(m_rows.size());
        for (int r = 0; r < m_rows.size(); ++r)
            m_positions.insert(m_rows.id(r), r);
        m_positionsBuilt = true;
    }
    return m_positions.value(rowId, -1);
}

qint64 ResultsTableModel::rowId(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.id(row) : -1;
}

// Integer fields are normalised to qlonglong with null kept null; every text field goes through
// fieldAsString.
ResultsTableModel::Values ResultsTableModel::readCurrentRow() const
{
    const QStringList& fields = m_fields;
    Values values;
    for (int c = 0; c < int(fields.size()); ++c) {
        if (isIntegerColumn(c)) {
            const QVariant v = m_table->fieldValue(fields[c]);
            values[size_t(c)] = v.isNull() ? QVariant() : QVariant(v.toLongLong());
        } else {
            values[size_t(c)] = m_table->fieldAsString(fields[c]);
        }
    }
    return values;
}

// Stores values at row (appending when row is the row count).
void ResultsTableModel::storeRow(int row, qint64 id, const Values& values)
{
    // texts keeps each field's UTF-8 bytes alive until append or replace has taken the views. Only
    // integer columns keep a null view. A null text becomes empty. An empty text points at "" so
    // it is not read as null.
    m_inOrder = false;
    std::array<QByteArray, ClaimsColumnCount> texts;
    ResultRows::Values views;
    for (int c = 0; c < int(m_fields.size()); ++c) {
        const QVariant& value = values[size_t(c)];
        if (value.isNull() && isIntegerColumn(c))
            continue; // a null view
        texts[size_t(c)] = value.toString().toUtf8();
        views[size_t(c)] =
            QByteArrayView(texts[size_t(c)].isEmpty() ? "" : texts[size_t(c)].constData(),
                           texts[size_t(c)].size());
    }
    if (row == m_rows.size())
        m_rows.append(id, views);
    else
        m_rows.replace(row, views);
}

// Appends the table's current row as stored, read straight into UTF-8 (the values storeRow()
// would keep, without a QVariant for each).
void ResultsTableModel::appendPostedRow(qint64 rowId)
{
    // Same encoding as storeRow, read from the table's current row without building a Values array
    // first.
    m_inOrder = false;
    std::array<QByteArray, ClaimsColumnCount> texts;
    ResultRows::Values views;
    for (int c = 0; c < int(m_fields.size()); ++c) {
        QByteArray& text = texts[size_t(c)];
        if (isIntegerColumn(c)) {
            const QVariant v = m_table->fieldValue(m_fields[c]);
            if (v.isNull())
                continue; // a null view
            text = QByteArray::number(v.toLongLong());
        } else {
            text = m_table->fieldAsString(m_fields[c]).toUtf8();
        }
        views[size_t(c)] = QByteArrayView(text.isEmpty() ? "" : text.constData(), text.size());
    }
    m_rows.append(rowId, views);
}

QVariant ResultsTableModel::storedValue(int row, int column) const
{
    if (m_rows.isNull(row, column))
        return {};
    const QString text = m_rows.text(row, column);
    // An integer column whose text does not parse, for example "12a", is shown as that text.
    if (isIntegerColumn(column)) {
        bool ok = false;
        const qlonglong number = text.toLongLong(&ok);
        if (ok)
            return number;
    }
    return text;
}

int ResultsTableModel::rowCount(const QModelIndex& parent) const
{
    // Held rows are hidden from the views. Example: 100 stored rows, 3 held and a new row give 100
    // - 3 + 1 = 98.
    return parent.isValid() ? 0 : m_rows.size() - m_held + (m_newRow ? 1 : 0);
}

void ResultsTableModel::setBatchAppends(bool on)
{
    m_batchAppends = on;
    if (!on)
        announceHeldRows();
}

void ResultsTableModel::announceHeldRows()
{
    if (m_held == 0)
        return;
    // With 100 stored rows and 3 held, rows 97 to 99 are announced. m_held is zeroed between begin
    // and end, so rowCount() gives the old count at beginInsertRows and the new count at
    // endInsertRows.
    const int first = m_rows.size() - m_held;
    beginInsertRows({}, first, m_rows.size() - 1);
    m_held = 0;
    endInsertRows();
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant ResultsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool newRow = isNewRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The new row shows its typed values; every other row is decoded from m_rows.
        return newRow ? (*m_newRow)[size_t(index.column())]
                      : storedValue(index.row(), index.column());
    case Qt::EditRole: {
        // Edited as text: the table converts it, and refuses what does not convert.
        const QVariant value = data(index, Qt::DisplayRole);
        // A null value is edited as an empty string.
        return value.isNull() ? QString() : value.toString();
    }
    case Qt::TextAlignmentRole:
        if (isIntegerColumn(index.column()))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case GroupingProxyModel::MaxLengthRole:
        // Gives 0 for integer columns, as reload() set them.
        return m_widths[size_t(index.column())];
    case GroupingProxyModel::IntegerFieldRole:
        return isIntegerColumn(index.column());
    case GroupingProxyModel::RowDescriptionRole:
        return tr("chart %1, measure %2")
            .arg(data(index.siblingAtColumn(ChartNumber)).toString(),
                 data(index.siblingAtColumn(Measure)).toString());
    case GroupingProxyModel::SourceOrderRole: {
        // The results table's order: chart number, then measure, compared as the engine
        // compares them (byte by byte, trailing blanks left out, as the values are read).
        if (newRow)
            return {};
        // Example: chart "1" with measure "23" gives "1\0" + "23", and chart "12" with measure "3"
        // gives "12\0" + "3". Because '\0' sorts below '2', chart 1 sorts first, as when comparing
        // the chart number before the measure. The new row gives no key.
        QByteArray key = m_rows.utf8(index.row(), ChartNumber).toByteArray();
        key.append('\0');
        key.append(m_rows.utf8(index.row(), Measure));
        return key;
    }
    default:
        return {};
    }
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Tells a proxy whether m_rows is still in the order it was read. The flag turns false on the
    // first append or store.
    if (orientation == Qt::Vertical && role == GroupingProxyModel::SourceOrderedRole)
        return m_inOrder;
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(m_fields.size()))
        return {};
    return m_fields.at(section);
}

Qt::ItemFlags ResultsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Once the file is replaced, no cell is editable.
    return m_replaced ? flags : flags | Qt::ItemIsEditable;
}

bool ResultsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Held rows are announced before any change, so the checks below use the same row count the
    // views were given.
    announceHeldRows();
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() ||
        !m_table->isActive() || refuseWhenReplaced())
        return false;
    // An empty entry is stored as null, so submit() treats the cell as not entered and leaves the
    // field unset.
    if (isNewRow(index.row())) {
        // Kept as typed; the table converts and checks it when the row is posted.
        (*m_newRow)[size_t(index.column())] =
            value.toString().isEmpty() ? QVariant() : QVariant(value.toString());
        emit dataChanged(index, index);
        return true;
    }
    // An unchanged value, such as "5" to "5", does not touch the table.
    if (data(index, Qt::EditRole).toString() == value.toString())
        return true;
    const qint64 id = m_rows.id(index.row());
    try {
        // The row may have been deleted since it was read.
        if (!m_table->gotoRowId(id))
            throw DatabaseError(
                tr("%1: The record is no longer in the table").arg(m_table->objectName()));
        m_table->edit();
        // The table converts the value. What it refuses arrives as AppError below.
        m_table->setFieldValue(m_fields.at(index.column()), value);
        // The table reports the stored row back through rowPosted.
        m_table->post();
    } catch (const AppError& e) {
        // Leaves the table out of edit mode. dataChanged for the whole row makes the views draw
        // the stored values again over what was typed.
        if (m_table->isEditing())
            m_table->cancel();
        reportRefusal(e.message());
        emit dataChanged(this->index(index.row(), 0),
                         this->index(index.row(), int(m_fields.size()) - 1));
        return false;
    }
    return true;
}

bool ResultsTableModel::insertRows(int, int count, const QModelIndex& parent)
{
    announceHeldRows();
    // The requested row number is ignored. Only a single row is accepted.
    if (parent.isValid() || count != 1 || !m_table->isActive() || refuseWhenReplaced())
        return false;
    // If the held new row is refused, no second new row is added.
    if (m_newRow && !submit())
        return false;
    const int row = newRowIndex();
    beginInsertRows({}, row, row);
    m_newRow.emplace();
    endInsertRows();
    return true;
}

bool ResultsTableModel::submit()
{
    // Views submit when their current row changes, which taking the new row out does too.
    if (!m_newRow || m_changingNewRow)
        return true;
    const Values values = *m_newRow;
    // Whitespace-only cells count as empty, so a row holding only "  " is dropped, not posted.
    const bool entered = std::any_of(values.cbegin(), values.cend(), [](const QVariant& v) {
        return !v.toString().trimmed().isEmpty();
    });
    if (!entered || !m_table->isActive()) {
        dropNewRow();
        return true;
    }
    // When the file has been replaced, the entered row stays here, unposted.
    if (refuseWhenReplaced())
        return false;
    const QStringList& fields = m_fields;
    try {
        m_table->append();
        for (int c = 0; c < int(fields.size()); ++c) {
            if (!values[size_t(c)].isNull())
                m_table->setFieldValue(fields[c], values[size_t(c)]);
        }
        // The posted row takes the new row's place (onRowPosted).
        const QScopedValueRollback<bool> posting(m_changingNewRow, true);
        // While posting is set, onRowPosted puts the posted row in the new row's place instead of
        // adding another row, and onRowAppended ignores it.
        m_table->post();
    } catch (const AppError& e) {
        // On failure the new row stays, so it can be corrected or dropped.
        if (m_table->isEditing())
            m_table->cancel();
        reportRefusal(e.message());
        return false;
    }
    return true;
}

void ResultsTableModel::revert()
{
    dropNewRow();
}

void ResultsTableModel::dropNewRow()
{
    if (!m_newRow)
        return;
    // Guards against views calling submit() while the row is being removed.
    const QScopedValueRollback<bool> guard(m_changingNewRow, true);
    const int row = newRowIndex();
    beginRemoveRows({}, row, row);
    m_newRow.reset();
    endRemoveRows();
}

bool ResultsTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    announceHeldRows();
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount() ||
        !m_table->isActive() || refuseWhenReplaced())
        return false;
    // Example: rows 8 to 10 with rowCount() 11 and a new row. The new row (10) is dropped and rows
    // 8 and 9 are deleted from the table.
    if (m_newRow && row + count == rowCount()) {
        // The new row was never posted: nothing to delete in the table.
        if (count == 1) {
            dropNewRow();
            return true;
        }
        dropNewRow();
        --count;
    }
    // Ids are collected first because each deletion comes back through onRowDeleted, which erases
    // the row and shifts the rows after it.
    QList<qint64> ids;
    for (int r = row; r < row + count; ++r)
        ids << m_rows.id(r);
    try {
        for (qint64 id : std::as_const(ids)) {
            // A row the table no longer has is skipped. When a delete fails, the rows already
            // deleted stay deleted.
            if (m_table->gotoRowId(id))
                m_table->deleteRow();
        }
    } catch (const AppError& e) {
        reportRefusal(e.message());
        return false;
    }
    return true;
}

void ResultsTableModel::reportRefusal(const QString& message)
{
    MessageBox::show(message);
}

void ResultsTableModel::onRowPosted(qint64 rowId, bool appended)
{
    // onRowAppended already showed this row from its given values, so its one posted echo is
    // skipped.
    if (appended && rowId == m_appendedRowId) {
        m_appendedRowId = -1;
        return;
    }
    // Rows the table cannot find are ignored.
    if (m_table->currentRowId() != rowId && !m_table->gotoRowId(rowId))
        return;
    // A row appended outside submit(), such as during a run, is read now but held until announced.
    if (appended && !m_changingNewRow) {
        // A row the table has just added is not shown yet.
        appendPostedRow(rowId);
        holdAppendedRow();
        return;
    }
    announceHeldRows();
    const Values values = readCurrentRow();
    const int known = positionOf(rowId);
    // The posted new row takes its own place. Its row number does not change, so a dataChanged
    // suffices with no insert.
    if (known < 0 && m_changingNewRow && m_newRow) {
        const int row = newRowIndex();
        m_newRow.reset();
        storeRow(row, rowId, values);
        m_positions.insert(rowId, row);
        emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
        return;
    }
    // A posted row not among those shown is added at the end, before any new row.
    if (known < 0) {
        const int row = m_rows.size();
        beginInsertRows({}, row, row);
        storeRow(row, rowId, values);
        m_positions.insert(rowId, row);
        endInsertRows();
        return;
    }
    // A known row is rewritten in place from what the table stored.
    storeRow(known, rowId, values);
    emit dataChanged(index(known, 0), index(known, int(m_fields.size()) - 1));
}

void ResultsTableModel::onRowDeleted(qint64 rowId)
{
    announceHeldRows();
    // If the map is not built yet, positionOf builds it first.
    const int row = positionOf(rowId);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(row);
    m_positions.remove(rowId);
    // Every row after the deleted one moves up one. Deleting row 2 of 5 maps the ids of old rows 3
    // and 4 to 2 and 3.
    for (int r = row; r < m_rows.size(); ++r)
        m_positions[m_rows.id(r)] = r;
    endRemoveRows();
}
