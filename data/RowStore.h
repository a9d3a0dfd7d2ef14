#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QVariant>
#include <algorithm>
#include <sqlite3.h>
#include <vector>

// Rows as the engine returned them, decoded only when a field is read: most fields of a wide
// "Select *" are never looked at.
class RowStore
{
public:
    void setColumns(int columns) { m_columns = columns; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    size_t bytes() const { return m_bytes.size(); }
    // Room for this many rows of about this many bytes each, so that a row is added without
    // growing the store in steps.
    void reserve(int rows, size_t rowBytes)
    {
        m_cells.reserve(size_t(rows) * size_t(m_columns));
        m_bytes.reserve(size_t(rows) * rowBytes);
    }

    void clear()
    {
        m_cells.clear();
        m_bytes.clear();
        m_decoded.clear();
        m_rows = 0;
    }

    // The row the statement stands on, from its column firstColumn on; with wanted, only the
    // columns it marks (the others are not held: see held()).
    void append(sqlite3_stmt* stmt, int firstColumn = 0, const char* wanted = nullptr)
    {
        const size_t first = m_cells.size();
        m_cells.resize(first + size_t(m_columns));
        for (int c = 0; c < m_columns; ++c) {
            if (wanted && !wanted[c])
                continue;
            const int i = c + firstColumn;
            Cell& cell = m_cells[first + size_t(c)];
            cell.type = sqlite3_column_type(stmt, i);
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_column_int64(stmt, i);
                break;
            case SQLITE_FLOAT:
                cell.real = sqlite3_column_double(stmt, i);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const char* data = cell.type == SQLITE_TEXT
                                       ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))
                                       : static_cast<const char*>(sqlite3_column_blob(stmt, i));
                cell.length = sqlite3_column_bytes(stmt, i);
                cell.offset = m_bytes.size();
                if (cell.length > 0)
                    m_bytes.insert(m_bytes.end(), data, data + cell.length);
                break;
            }
            default:
                break;
            }
        }
        ++m_rows;
    }

    bool held(int row, int column) const
    {
        return m_cells[size_t(row) * size_t(m_columns) + size_t(column)].type != kNotHeld;
    }

    // Decoded when first read and kept: a text read twice costs one conversion. The reference holds
    // until another field is read or a row is added. badText, when given, tells whether the field
    // is text that is not valid UTF-8 (its value then holds replacement characters).
    const QVariant& value(int row, int column, bool* badText = nullptr) const
    {
        const Cell& cell = m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
        if (badText)
            *badText = false;
        if (cell.decoded < 0) {
            if (m_decoded.capacity() == m_decoded.size())
                m_decoded.reserve(std::max(m_decoded.size() * 2, m_cells.size()));
            cell.decoded = int(m_decoded.size());
            m_decoded.push_back(decode(cell));
        }
        if (badText)
            *badText = cell.badText;
        return m_decoded[size_t(cell.decoded)];
    }

private:
    static constexpr int kNotHeld = -1;

    // Plain data, so that rows are added and dropped without a constructor or destructor per
    // field; the values read are kept apart, in m_decoded.
    struct Cell
    {
        int type = kNotHeld;
        int length = 0;
        size_t offset = 0;
        qint64 integer = 0;
        double real = 0;
        mutable int decoded = -1;     // its place in m_decoded, once read
        mutable bool badText = false; // text that is not valid UTF-8, found when decoded
    };

    QVariant decode(const Cell& cell) const
    {
        switch (cell.type) {
        case SQLITE_INTEGER:
            return QVariant(qint64(cell.integer));
        case SQLITE_FLOAT:
            return QVariant(cell.real);
        case SQLITE_TEXT: {
            const char* bytes = m_bytes.data() + cell.offset;
            // Mostly plain ASCII, which is valid as it is: looked at without a branch per byte.
            unsigned char any = 0;
            for (int i = 0; i < cell.length; ++i)
                any |= static_cast<unsigned char>(bytes[i]);
            if (any < 0x80)
                return QVariant(QString::fromLatin1(bytes, cell.length));
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = utf8.decode(QByteArrayView(bytes, cell.length));
            cell.badText = utf8.hasError();
            return QVariant(std::move(text));
        }
        case SQLITE_BLOB:
            return QVariant(QByteArray(m_bytes.data() + cell.offset, cell.length));
        default:
            return QVariant();
        }
    }
    int m_columns = 0;
    int m_rows = 0;
    std::vector<Cell> m_cells;
    std::vector<char> m_bytes;
    mutable std::vector<QVariant> m_decoded;
};
