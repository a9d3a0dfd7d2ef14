#include "ResultsTableModel.h"

#include "AppError.h"
#include "GroupingProxyModel.h"
#include "MessageBox.h"
#include "Table.h"

#include <QScopedValueRollback>
#include <algorithm>

namespace {
bool isIntegerColumn(int column)
{
    return column == ResultsTableModel::CaseNumber || column == ResultsTableModel::ClaimNumber ||
           column == ResultsTableModel::EligibleVisits ||
           column == ResultsTableModel::ReportedVisits;
}
} // namespace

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
    : QAbstractTableModel(parent), m_table(table), m_fields(fieldNames())
{
    connect(m_table, &DataSet::opened, this, &ResultsTableModel::reload);
    connect(m_table, &DataSet::closed, this, &ResultsTableModel::clear);
    connect(m_table, &Table::rowPosted, this, &ResultsTableModel::onRowPosted);
    connect(m_table, &Table::rowDeleted, this, &ResultsTableModel::onRowDeleted);
    connect(m_table, &Table::orderChanged, this, &ResultsTableModel::reload);
    if (m_table->isActive())
        reload();
}

void ResultsTableModel::reload()
{
    beginResetModel();
    m_newRow.reset();
    m_rows.clear();
    m_positions.clear();
    m_fields = fieldNames();
    if (m_table->isActive()) {
        const QStringList present = m_table->fieldNames();
        const QStringList claims = claimsFieldNames();
        if (std::all_of(claims.cbegin(), claims.cend(),
                        [&](const QString& f) { return present.contains(f, Qt::CaseInsensitive); }))
            m_fields += claims;
        // Reading walks the table's cursor; put it back where it stood.
        const qint64 current = m_table->currentRowId();
        for (m_table->first(); !m_table->eof(); m_table->next()) {
            m_positions.insert(m_table->currentRowId(), int(m_rows.size()));
            m_rows.push_back({m_table->currentRowId(), readCurrentRow()});
        }
        if (current >= 0)
            m_table->gotoRowId(current);
    }
    endResetModel();
}

void ResultsTableModel::clear()
{
    beginResetModel();
    m_newRow.reset();
    m_rows.clear();
    m_positions.clear();
    endResetModel();
}

qint64 ResultsTableModel::rowId(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].id : -1;
}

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

int ResultsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_newRow ? 1 : 0);
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant ResultsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Values& values = isNewRow(index.row()) ? *m_newRow : m_rows[size_t(index.row())].values;
    const QVariant& value = values[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return value;
    case Qt::EditRole:
        // Edited as text: the table converts it, and refuses what does not convert.
        return value.isNull() ? QString() : value.toString();
    case Qt::TextAlignmentRole:
        if (isIntegerColumn(index.column()))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case GroupingProxyModel::SourceOrderRole: {
        // The results table's order: chart number, then measure, compared as the engine
        // compares them (byte by byte, trailing blanks left out, as the values are read).
        if (isNewRow(index.row()))
            return {};
        QByteArray key = values[ChartNumber].toString().toUtf8();
        key.append('\0');
        key.append(values[Measure].toString().toUtf8());
        return key;
    }
    default:
        return {};
    }
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(m_fields.size()))
        return {};
    return m_fields.at(section);
}

Qt::ItemFlags ResultsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool ResultsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() ||
        !m_table->isActive())
        return false;
    if (isNewRow(index.row())) {
        // Kept as typed; the table converts and checks it when the row is posted.
        (*m_newRow)[size_t(index.column())] =
            value.toString().isEmpty() ? QVariant() : QVariant(value.toString());
        emit dataChanged(index, index);
        return true;
    }
    const Row& row = m_rows[size_t(index.row())];
    if (data(index, Qt::EditRole).toString() == value.toString())
        return true;
    const qint64 id = row.id;
    try {
        if (!m_table->gotoRowId(id))
            throw DatabaseError(
                tr("%1: The record is no longer in the table").arg(m_table->objectName()));
        m_table->edit();
        m_table->setFieldValue(m_fields.at(index.column()), value);
        // The table reports the stored row back through rowPosted.
        m_table->post();
    } catch (const AppError& e) {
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
    if (parent.isValid() || count != 1 || !m_table->isActive())
        return false;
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
    const bool entered = std::any_of(values.cbegin(), values.cend(), [](const QVariant& v) {
        return !v.toString().trimmed().isEmpty();
    });
    if (!entered || !m_table->isActive()) {
        dropNewRow();
        return true;
    }
    const QStringList& fields = m_fields;
    try {
        m_table->append();
        for (int c = 0; c < int(fields.size()); ++c) {
            if (!values[size_t(c)].isNull())
                m_table->setFieldValue(fields[c], values[size_t(c)]);
        }
        // The posted row takes the new row's place (onRowPosted).
        const QScopedValueRollback<bool> posting(m_changingNewRow, true);
        m_table->post();
    } catch (const AppError& e) {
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
    const QScopedValueRollback<bool> guard(m_changingNewRow, true);
    const int row = newRowIndex();
    beginRemoveRows({}, row, row);
    m_newRow.reset();
    endRemoveRows();
}

bool ResultsTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount() ||
        !m_table->isActive())
        return false;
    if (m_newRow && row + count == rowCount()) {
        // The new row was never posted: nothing to delete in the table.
        if (count == 1) {
            dropNewRow();
            return true;
        }
        dropNewRow();
        --count;
    }
    if (!MessageBox::confirm(tr("Delete record?")))
        return false;
    QList<qint64> ids;
    for (int r = row; r < row + count; ++r)
        ids << m_rows[size_t(r)].id;
    try {
        for (qint64 id : std::as_const(ids)) {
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

void ResultsTableModel::onRowPosted(qint64 rowId, bool)
{
    if (m_table->currentRowId() != rowId && !m_table->gotoRowId(rowId))
        return;
    Values values = readCurrentRow();
    const auto known = m_positions.constFind(rowId);
    if (known == m_positions.cend() && m_changingNewRow && m_newRow) {
        const int row = newRowIndex();
        m_newRow.reset();
        m_rows.push_back({rowId, std::move(values)});
        m_positions.insert(rowId, row);
        emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
        return;
    }
    if (known == m_positions.cend()) {
        const int row = int(m_rows.size());
        beginInsertRows({}, row, row);
        m_rows.push_back({rowId, std::move(values)});
        m_positions.insert(rowId, row);
        endInsertRows();
        return;
    }
    const int row = *known;
    m_rows[size_t(row)].values = std::move(values);
    emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
}

void ResultsTableModel::onRowDeleted(qint64 rowId)
{
    const auto known = m_positions.constFind(rowId);
    if (known == m_positions.cend())
        return;
    const int row = *known;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    m_positions.remove(rowId);
    for (int r = row; r < int(m_rows.size()); ++r)
        m_positions[m_rows[size_t(r)].id] = r;
    endRemoveRows();
}
