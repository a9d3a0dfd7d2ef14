// A table: opening and closing, the row it stands on with its fields read by name, and moving
// to a row by its id.

#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "SqliteUtil.h"
#include "TablePrivate.h"

#include <sqlite3.h>

using namespace SqliteUtil;
using namespace TableInternals;

Table::Table(const QString& name, Connection* conn, QObject* parent)
    : QObject(parent), d(new Private), m_connection(conn)
{
    setObjectName(name);
    if (conn)
        QObject::connect(conn, &Connection::aboutToDisconnect, this,
                         [this] { releaseStatements(); });
}

Table::~Table()
{
    releaseStatements();
}

void Table::open()
{
    if (isActive())
        return;
    Connection* conn = connection();
    conn->connect();
    try {
        attachTable();
        requireIndex(d->indexFieldNames);
        buildStatements();
    } catch (const DatabaseError& e) {
        releaseStatements();
        const QString prefix = objectName() + QStringLiteral(": ");
        throw DatabaseError(e.message().startsWith(prefix) ? e.message() : prefix + e.message());
    }
    m_active = true;
    d->mode = Private::Browse;
    standOnNothing();
    emit opened();
}

void Table::close()
{
    if (!isActive())
        return;
    // A group that cannot be committed keeps the table open with its rows.
    commitBatch();
    releaseStatements();
    emit closed();
}

void Table::releaseStatements()
{
    d->mode = Private::Browse;
    if (d->batchOpen) {
        // Here only when the table goes without a close (destruction, disconnection): the last
        // try; what cannot be committed is rolled back, as the engine would when the connection
        // goes.
        if (connection()->writer() == this && connection()->commitWrites() != SQLITE_DONE)
            connection()->rollbackWrites();
        d->batchOpen = false;
    }
    dropStatements();
    d->db = nullptr;
    standOnNothing();
    m_active = false;
}

DatabaseError Table::stepError(int rc) const
{
    const QString message =
        rc == SQLITE_BUSY || rc == SQLITE_LOCKED
            ? QStringLiteral("The table is locked by another user: %1").arg(d->location)
            : QStringLiteral("%1 (%2)").arg(lastError(d->db), d->location);
    return DatabaseError(objectName() + QStringLiteral(": ") + message);
}

bool Table::firstValue(sqlite3_stmt* stmt, qint64* value)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        *value = sqlite3_column_int64(stmt, 0);
    // Reset at once: a statement left reading would keep the file's lock.
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw stepError(rc);
    return rc == SQLITE_ROW;
}

void Table::standOn(qint64 rowid)
{
    d->rowid = rowid;
    d->rowPending = true;
    m_hasRow = true;
}

void Table::standOnNothing()
{
    d->rowid = -1;
    d->rowPending = false;
    m_hasRow = false;
}

void Table::settleRow()
{
    if (!d->rowPending)
        return;
    d->rowPending = false;
    sqlite3_stmt* stmt = d->byRowid.get();
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, d->rowid);
    const int rc = sqlite3_step(stmt);
    int badText = -1;
    for (int i = 0; i < m_row.size(); ++i) {
        bool bad = false;
        // Gone since it was found: its fields read as empty.
        m_row[i] = rc == SQLITE_ROW ? column(stmt, i + 1, &bad) : QVariant();
        if (bad && badText < 0)
            badText = i;
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw stepError(rc);
    if (badText >= 0)
        fail(QStringLiteral("The text of field %1 of table %2 is not valid UTF-8")
                 .arg(fieldNames().at(badText), d->innerName));
}

Connection* Table::connection() const
{
    return m_connection;
}

bool Table::isActive() const
{
    return m_active;
}

QString Table::fieldAsString(const QString& field)
{
    // fieldValue() has trimmed a text already, and made a blank one null.
    const QVariant value = fieldValue(field);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    return value.toString();
}

QVariant Table::fieldValue(const QString& field)
{
    // A closed table or one without rows reads as empty; a wrong name is still an error once
    // the fields are known.
    if (!m_active || m_fieldNames.isEmpty())
        return QVariant();
    const int index = fieldIndex(field);
    if (!m_hasRow)
        return QVariant();
    settleRow();
    const QVariant& value = m_row.at(index);
    if (value.typeId() == QMetaType::QString) {
        const QString text =
            SqliteUtil::rightTrimmed(*static_cast<const QString*>(value.constData()));
        if (text.isEmpty())
            return QVariant();
        if (m_kinds.value(index) == FieldKind::Date) {
            const QDate date = SqliteUtil::parseIsoDate(text);
            if (date.isValid())
                return date;
        }
        return text;
    }
    return value;
}

QStringList Table::fieldNames() const
{
    return m_fieldNames;
}

void Table::fail(const QString& message) const
{
    throw DatabaseError(objectName() + QStringLiteral(": ") + message);
}

void Table::failConversion(const QString& message) const
{
    throw ConversionError(objectName() + QStringLiteral(": ") + message);
}

void Table::requireActive() const
{
    if (!m_active)
        fail(QStringLiteral("The dataset is not open"));
}

int Table::findField(const QString& field) const
{
    // The cache holds its names, so data at the same address is the same text.
    for (const auto& [name, index] : m_fieldCache) {
        if (name.constData() == field.constData() && name.size() == field.size())
            return index;
    }
    for (const auto& [name, index] : m_fieldCache) {
        if (name == field)
            return index;
    }
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        if (m_fieldNames.at(i).compare(field, Qt::CaseInsensitive) == 0) {
            if (m_fieldCache.size() < 64)
                m_fieldCache.emplace_back(field, i);
            return i;
        }
    }
    return -1;
}

int Table::fieldIndex(const QString& field) const
{
    const int index = findField(field);
    if (index < 0)
        fail(QStringLiteral("Field not found: %1").arg(field));
    return index;
}

bool Table::gotoRowId(qint64 rowId)
{
    requireActive();
    checkBrowseMode();
    sqlite3_stmt* stmt = d->byRowid.get();
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, rowId);
    qint64 found = -1;
    if (!firstValue(stmt, &found))
        return false;
    standOn(found);
    return true;
}

int Table::recordCount()
{
    requireActive();
    qint64 count = 0;
    firstValue(d->count.get(), &count);
    return int(count);
}

qint64 Table::currentRowId()
{
    if (!isActive() || !m_hasRow || d->mode == Private::Insert)
        return -1;
    return d->rowid;
}
