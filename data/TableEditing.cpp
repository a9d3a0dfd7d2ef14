// Editing a table: append, edit, post, cancel and delete.

#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "SqliteUtil.h"
#include "TablePrivate.h"

#include <QDate>
#include <sqlite3.h>

using namespace SqliteUtil;
using namespace TableInternals;

void Table::checkBrowseMode()
{
    if (d->mode != Private::Browse)
        post();
}

void Table::append()
{
    requireActive();
    checkBrowseMode();
    // The row stood on comes back on cancel as it is now, read or not read yet.
    d->saved = {m_row, m_hasRow, d->rowid, d->rowPending};
    d->rowPending = false;
    for (QVariant& v : m_row)
        v = QVariant();
    d->mode = Private::Insert;
    m_hasRow = true;
}

void Table::edit()
{
    requireActive();
    if (d->mode != Private::Browse)
        return;
    if (!m_hasRow)
        fail(QStringLiteral("There is no current row to edit in %1").arg(d->location));
    settleRow();
    d->saved = {m_row, true, d->rowid, false};
    d->mode = Private::Edit;
}

void Table::setFieldValue(const QString& field, const QVariant& value)
{
    requireActive();
    if (d->mode == Private::Browse)
        fail(QStringLiteral("The table is not being edited or appended to: %1").arg(d->location));
    m_row[fieldIndex(field)] = value;
}

bool Table::isEditing() const
{
    return d->mode != Private::Browse;
}

QVector<QVariant> Table::storedValues()
{
    const QStringList fields = fieldNames();
    QVector<QVariant> values(m_row.size());
    for (int i = 0; i < m_row.size(); ++i) {
        const QVariant& v = m_row.at(i);
        const QString& field = fields.at(i);
        if (v.isNull())
            continue;
        const bool isText = v.typeId() == QMetaType::QString;
        if (d->widths.at(i) > 0) {
            // A date converts to its ISO text.
            const QString stored = rightTrimmed(v.toString());
            if (stored.size() > d->widths.at(i))
                fail(QStringLiteral("The value for field %1 has %2 characters; the field holds %3 "
                                    "(%4)")
                         .arg(field)
                         .arg(stored.size())
                         .arg(d->widths.at(i))
                         .arg(d->location));
            values[i] = stored;
        } else if (m_kinds.at(i) == FieldKind::Integer) {
            if (isText && v.toString().trimmed().isEmpty())
                continue;
            bool ok = false;
            const qint64 number =
                isText ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
            if (!ok || v.typeId() == QMetaType::QDate)
                failConversion(QStringLiteral("'%1' is not a valid integer for field %2")
                                   .arg(v.toString(), field));
            values[i] = number;
        } else if (m_kinds.at(i) == FieldKind::Date) {
            QDate date;
            if (v.typeId() == QMetaType::QDate) {
                date = v.toDate();
            } else {
                const QString text = v.toString().trimmed();
                if (text.isEmpty())
                    continue;
                date = parseIsoDate(text);
                if (!date.isValid())
                    date = QDate::fromString(text, QStringLiteral("M/d/yyyy"));
                if (!date.isValid())
                    failConversion(
                        QStringLiteral("'%1' is not a valid date for field %2").arg(text, field));
            }
            if (date.isValid())
                values[i] = date.toString(Qt::ISODate);
        } else {
            values[i] = v;
        }
    }
    return values;
}

void Table::post()
{
    requireActive();
    if (d->mode == Private::Browse)
        return;
    // Every value is checked before anything is written, so a bad one leaves no half row.
    const QVector<QVariant> values = storedValues();
    const bool appended = d->mode == Private::Insert;
    Statement& statement = appended ? d->insert : d->update;
    if (!statement) {
        const QStringList names = fieldNames();
        QStringList sets;
        for (int i = 0; i < names.size(); ++i)
            sets << QStringLiteral("%1 = ?%2").arg(quoted(names.at(i))).arg(i + 1);
        statement.reset(
            appended ? prepareInsert(names)
                     : prepareStatement(QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_ = ?%3")
                                            .arg(d->sqlName, sets.join(QStringLiteral(", ")))
                                            .arg(names.size() + 1)));
    }
    beginBatch();
    sqlite3_stmt* stmt = statement.get();
    sqlite3_reset(stmt);
    for (int i = 0; i < values.size(); ++i)
        bind(stmt, i + 1, values.at(i));
    if (!appended)
        sqlite3_bind_int64(stmt, values.size() + 1, d->rowid);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
        const DatabaseError error = stepError(rc);
        // The engine has taken back the failed statement alone: a group keeps its rows, and a
        // transaction opened for this post alone holds nothing.
        if (!d->groupedCommits)
            rollbackBatch();
        throw error;
    }
    ++d->batchRows;
    if (!d->groupedCommits) {
        // The row is on disk before post returns; one that cannot be committed is not written
        // at all, and the table stays in its edit for the caller to post again or cancel.
        try {
            commitBatch();
        } catch (const DatabaseError&) {
            rollbackBatch();
            throw;
        }
    }

    const qint64 rowid = appended ? sqlite3_last_insert_rowid(d->db) : d->rowid;
    d->mode = Private::Browse;
    // The row as stored is read back when a field of it is read.
    standOn(rowid);
    emit rowPosted(rowid, appended);
}

void Table::appendRow(const QStringList& fields, const QVariant* values)
{
    requireActive();
    if (!d->rowInsert || d->rowFields != fields) {
        d->rowInsert.reset(prepareInsert(fields));
        d->rowFields = fields;
        d->rowTexts.assign(size_t(fields.size()), std::string());
    }
    beginBatch();
    sqlite3_stmt* stmt = d->rowInsert.get();
    sqlite3_reset(stmt);
    for (int i = 0; i < fields.size(); ++i) {
        if (values[i].typeId() != QMetaType::QString) {
            bind(stmt, i + 1, values[i]);
            continue;
        }
        // Bound in place from a buffer of the table's that outlives the step: a run binds
        // hundreds of thousands of texts, most of them plain ASCII.
        const QString& text = *static_cast<const QString*>(values[i].constData());
        std::string& utf8 = d->rowTexts[size_t(i)];
        utf8.clear();
        appendStoredUtf8(utf8, text);
        sqlite3_bind_text(stmt, i + 1, utf8.data(), int(utf8.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        throw stepError(rc);
    ++d->batchRows;
    if (!d->groupedCommits)
        commitBatch();
    const qint64 rowid = sqlite3_last_insert_rowid(d->db);
    emit rowAppended(rowid, fields, values);
    emit rowPosted(rowid, true);
}

void Table::cancel()
{
    if (d->mode == Private::Browse)
        return;
    m_row = d->saved.row;
    d->rowid = d->saved.rowid;
    d->rowPending = d->saved.pending;
    m_hasRow = d->saved.hasRow;
    d->mode = Private::Browse;
}

void Table::deleteRow()
{
    requireActive();
    if (d->mode == Private::Insert) {
        cancel();
        return;
    }
    cancel();
    if (!m_hasRow)
        fail(QStringLiteral("There is no current row to delete in %1").arg(d->location));
    if (!d->remove)
        d->remove.reset(
            prepareStatement(QStringLiteral("DELETE FROM %1 WHERE _rowid_ = ?1").arg(d->sqlName)));
    const qint64 rowid = d->rowid;
    sqlite3_stmt* stmt = d->remove.get();
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, rowid);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        throw stepError(rc);
    standOnNothing();
    emit rowDeleted(rowid);
}
