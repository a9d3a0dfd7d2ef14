#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

// Rows of the results table held compactly: each value as UTF-8 in one shared buffer, so a
// million rows take a few bytes more than their text and no allocation of their own. A null
// value (an integer field left empty) is told apart from an empty text.
class ResultRows
{
public:
    // The results of a claims year have four fields more than the others; rows of the others
    // leave the last four null.
    static constexpr int ColumnCount = 12;
    // A value to store; a null view (data() == nullptr) stores a null value.
    using Values = std::array<QByteArrayView, ColumnCount>;

    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    qint64 id(int row) const { return m_rows[size_t(row)].id; }
    bool isNull(int row, int column) const;
    QByteArrayView utf8(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(utf8(row, column)); }

    void reserve(size_t rows, size_t bytes);
    void append(qint64 id, const Values& values);
    // The old text stays in the buffer until the rows are cleared; edits are few.
    void replace(int row, const Values& values);
    void erase(int row);
    void clear();
    // Orders the rows by the values of the columns given, compared byte by byte, then by id.
    void sortBy(int first, int second);

private:
    static constexpr quint32 NullLength = 0xffffffffu;
    struct Row
    {
        qint64 id;
        quint64 start;
        std::array<quint32, ColumnCount> lengths;
    };
    Row encode(qint64 id, const Values& values);

    std::vector<Row> m_rows;
    std::vector<char> m_text;
};
