#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <cstdint>

// Builds a table file (or a data dictionary) in the Advantage layout in memory: header, field
// descriptors and records, NULLs as each type's sentinel. Memo-type fields are written as NULL
// references only. Used by the demo and benchmark practices and by tests that need genuine files.
class AdtTableWriter
{
public:
    enum class Kind { Table, Dictionary };
    explicit AdtTableWriter(Kind kind = Kind::Table) : m_kind(kind) {}

    // Adds a field; length is the declared length of Character, CICharacter, Numeric and Raw
    // fields and ignored for the others.
    void addField(const QString& name, uint16_t type, int length = 0, int decimals = 0);
    // Appends a record; values are in field order, an invalid QVariant for NULL. Text is written
    // in cp1252 (characters it lacks become '?'); text wider than its field raises AppError.
    void addRecord(const QList<QVariant>& values, bool deleted = false);

    int recordLength() const { return m_recordLength; }
    QByteArray bytes() const;
    // Writes the file through a staged file (mode 0600); throws AppError naming it.
    void save(const QString& path, bool overwrite = true) const;

private:
    struct Field
    {
        QByteArray name;
        uint16_t type;
        int offset;
        int length;
        int decimals;
    };
    void encode(const Field& f, const QVariant& v, char* out) const;

    Kind m_kind;
    QList<Field> m_fields;
    int m_recordLength = 5;
    QByteArray m_records;
    int m_recordCount = 0;
    int m_deletedCount = 0;
    uint32_t m_firstDeleted = 0;
    uint32_t m_lastDeleted = 0;
};

// The cp1252 bytes of text; characters outside the code page become '?'.
QByteArray toCp1252(const QString& text);
