#pragma once

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <utility>
#include <vector>

class Connection;

// The base of tables and queries: a cursor over rows with fields read by name.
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

    void first();
    void next();
    // These read: a set that takes its place lazily (a detail) takes it first.
    bool eof();
    bool isEmpty();

    // Right-trimmed; a null or all-blank value, and any field of an empty set, reads as "".
    QString fieldAsString(const QString& field);
    // "" -> 0; a non-numeric text -> ConversionError.
    qint64 fieldAsInteger(const QString& field);
    // ISO text; anything else -> ConversionError.
    QDate fieldAsDate(const QString& field);
    QVariant fieldValue(const QString& field);
    QStringList fieldNames() const;
    // Whether the set has moved without taking its place yet (see catchUp()).
    virtual bool isBehind() const { return false; }

signals:
    void opened();
    void closed();
    // After open, first, next, a successful find and a detail re-range.
    void currentRowChanged();

protected:
    enum class FieldKind { Other, Text, Integer, Date };

    DataSet(const QString& name, Connection* conn, QObject* parent);

    // Position on the first row and fill the current row; false when there is none.
    virtual bool fetchFirst() = 0;
    // Advance and fill the current row; false past the last row.
    virtual bool fetchNext() = 0;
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
    // A set that takes its place lazily (a detail following its master) takes it here: called
    // before anything reads or moves the current row.
    virtual void catchUp() {}

    // The current row's value of a field by position, valid until the set moves or changes; a
    // set that keeps its rows in another form decodes them here.
    virtual const QVariant& currentValue(int index);

    void setActive(bool active);
    void setFields(const QStringList& names, const QVector<FieldKind>& kinds);
    // Marks the current row as present; its values are in rowValues().
    void setHasRow(bool hasRow);
    void setEof(bool eof);
    QVector<QVariant>& rowValues() { return m_row; }
    const QVector<QVariant>& rowValues() const { return m_row; }
    bool hasRow() const { return m_hasRow; }

private:
    Connection* m_connection;
    bool m_active = false;
    bool m_eof = true;
    bool m_hasRow = false;
    QStringList m_fieldNames;
    QVector<FieldKind> m_kinds;
    QVector<QVariant> m_row;
    // Field names as callers spell them, with their positions: the logic reads the same few
    // fields on every row, mostly through the same string data.
    mutable std::vector<std::pair<QString, int>> m_fieldCache;
};
