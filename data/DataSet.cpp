// A row with fields read by name, the part of a table that does not depend on its storage.

#include "DataSet.h"

#include "AppError.h"
#include "Connection.h"
#include "SqliteUtil.h"

DataSet::DataSet(const QString& name, Connection* conn, QObject* parent)
    : QObject(parent), m_connection(conn)
{
    setObjectName(name);
    if (conn)
        QObject::connect(conn, &Connection::aboutToDisconnect, this,
                         [this] { releaseStatements(); });
}

DataSet::~DataSet() = default;

Connection* DataSet::connection() const
{
    return m_connection;
}

bool DataSet::isActive() const
{
    return m_active;
}

QString DataSet::fieldAsString(const QString& field)
{
    // fieldValue() has trimmed a text already, and made a blank one null.
    const QVariant value = fieldValue(field);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    return value.toString();
}

QVariant DataSet::fieldValue(const QString& field)
{
    // A closed set or one without rows reads as empty; a wrong name is still an error once the
    // fields are known.
    if (!m_active || m_fieldNames.isEmpty())
        return QVariant();
    const int index = fieldIndex(field);
    if (!m_hasRow)
        return QVariant();
    const QVariant& value = currentValue(index);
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

QStringList DataSet::fieldNames() const
{
    return m_fieldNames;
}

QString DataSet::errorText(const QString& message) const
{
    return objectName() + QStringLiteral(": ") + message;
}

void DataSet::fail(const QString& message) const
{
    throw DatabaseError(errorText(message));
}

void DataSet::failConversion(const QString& message) const
{
    throw ConversionError(errorText(message));
}

void DataSet::requireActive() const
{
    if (!m_active)
        fail(QStringLiteral("The dataset is not open"));
}

int DataSet::findField(const QString& field) const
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

const QVariant& DataSet::currentValue(int index)
{
    return m_row.at(index);
}

int DataSet::fieldIndex(const QString& field) const
{
    const int index = findField(field);
    if (index < 0)
        fail(QStringLiteral("Field not found: %1").arg(field));
    return index;
}

void DataSet::setActive(bool active)
{
    m_active = active;
    if (!active)
        m_hasRow = false;
}

void DataSet::setFields(const QStringList& names, const QVector<FieldKind>& kinds)
{
    m_fieldNames = names;
    m_kinds = kinds;
    m_fieldCache.clear();
    m_row.resize(names.size());
}

void DataSet::setHasRow(bool hasRow)
{
    m_hasRow = hasRow;
}
