#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <utility>
#include <vector>

class Connection;

// The base of a table: the row it stands on, with fields read by name.
class DataSet : public QObject
{
    Q_OBJECT
public:
    ~DataSet() override;

    Connection* connection() const;
    bool isActive() const;
    virtual void open() = 0;
    // Closing a closed set does nothing.
    virtual void close() = 0;

    // Right-trimmed; a null or all-blank value, and any field when there is no current row,
    // reads as "".
    QString fieldAsString(const QString& field);
    // Right-trimmed text, a date for a Date field, a number; null for a blank or absent value.
    QVariant fieldValue(const QString& field);
    QStringList fieldNames() const;

signals:
    void opened();
    void closed();

protected:
    enum class FieldKind { Text, Integer, Date };

    DataSet(const QString& name, Connection* conn, QObject* parent);

    // The connection is going: close and drop every prepared statement.
    virtual void releaseStatements() = 0;

    // The error text: "name: message".
    QString errorText(const QString& message) const;
    [[noreturn]] void fail(const QString& message) const;
    [[noreturn]] void failConversion(const QString& message) const;
    void requireActive() const;
    // Column index for a field name (case-insensitive); DatabaseError when unknown.
    int fieldIndex(const QString& field) const;
    // -1 when unknown.
    int findField(const QString& field) const;

    // The current row's value of a field by position, valid until the set moves or changes; a
    // set that reads its row lazily reads it here.
    virtual const QVariant& currentValue(int index);

    void setActive(bool active);
    void setFields(const QStringList& names, const QVector<FieldKind>& kinds);
    // Marks the current row as present; its values are in rowValues().
    void setHasRow(bool hasRow);
    QVector<QVariant>& rowValues() { return m_row; }
    const QVector<QVariant>& rowValues() const { return m_row; }
    bool hasRow() const { return m_hasRow; }
    FieldKind fieldKind(int index) const { return m_kinds.at(index); }

private:
    Connection* m_connection;
    bool m_active = false;
    bool m_hasRow = false;
    QStringList m_fieldNames;
    QVector<FieldKind> m_kinds;
    QVector<QVariant> m_row;
    // Field names as callers spell them, with their positions: callers read the same few
    // fields again and again, mostly through the same string data.
    mutable std::vector<std::pair<QString, int>> m_fieldCache;
};
