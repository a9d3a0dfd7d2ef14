/*
 * Keeps each row as its id, the offset of its first value in the shared text buffer, and one
 * length per column. A null value has a reserved length and takes no bytes. A value is found by
 * adding the lengths of the non-null columns before it to the row's start. sortBy reorders only
 * the row records; the text never moves.
 */
#include "ResultRows.h"

#include <algorithm>

bool ResultRows::isNull(int row, int column) const
{
    return m_rows[size_t(row)].lengths[size_t(column)] == NullLength;
}

QByteArrayView ResultRows::utf8(int row, int column) const
{
    // For example, with lengths {3, null, 5}, column 2 starts at start + 3. A null column returns
    // a null view.
    const Row& r = m_rows[size_t(row)];
    quint64 offset = r.start;
    for (int c = 0; c < column; ++c) {
        if (r.lengths[size_t(c)] != NullLength)
            offset += r.lengths[size_t(c)];
    }
    const quint32 length = r.lengths[size_t(column)];
    if (length == NullLength)
        return {};
    return QByteArrayView(m_text.data() + offset, qsizetype(length));
}

void ResultRows::reserve(size_t rows, size_t bytes)
{
    m_rows.reserve(rows);
    m_text.reserve(bytes);
}

ResultRows::Row ResultRows::encode(qint64 id, const Values& values)
{
    // The start is the buffer's size before this row's values are added, so the row's text follows
    // all earlier text.
    Row row{id, quint64(m_text.size()), {}};
    for (int c = 0; c < ColumnCount; ++c) {
        const QByteArrayView value = values[size_t(c)];
        if (value.data() == nullptr) {
            row.lengths[size_t(c)] = NullLength;
            continue;
        }
        row.lengths[size_t(c)] = quint32(value.size());
        m_text.insert(m_text.end(), value.begin(), value.end());
    }
    return row;
}

void ResultRows::append(qint64 id, const Values& values)
{
    m_rows.push_back(encode(id, values));
}

void ResultRows::replace(int row, const Values& values)
{
    // The id is kept; the new text goes to the buffer's end, and the old text stays unused there.
    m_rows[size_t(row)] = encode(m_rows[size_t(row)].id, values);
}

void ResultRows::erase(int row)
{
    m_rows.erase(m_rows.begin() + row);
}

void ResultRows::clear()
{
    m_rows.clear();
    // shrink_to_fit gives the memory back, not just the contents.
    m_rows.shrink_to_fit();
    m_text.clear();
    m_text.shrink_to_fit();
}

void ResultRows::sortBy(int first, int second)
{
    // Sorting a million rows by values held elsewhere is dominated by fetching the values: the
    // first eight bytes of the first column go along with each row (big-endian, so comparing
    // them as numbers compares the bytes), and the values are fetched only on a tie.
    struct Item
    {
        quint64 prefix;
        quint32 row;
    };
    std::vector<Item> items(m_rows.size());
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const QByteArrayView value = utf8(int(r), first);
        quint64 prefix = 0;
        // Values shorter than eight bytes are padded with zero bytes. For example, "AB" gives
        // 0x4142000000000000. Equal prefixes fall through to the full comparison below.
        for (qsizetype i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < value.size() ? quint8(value[i]) : 0u);
        items[r] = {prefix, quint32(r)};
    }
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int byFirst = utf8(int(a.row), first).compare(utf8(int(b.row), first));
        if (byFirst != 0)
            return byFirst < 0;
        const int bySecond = utf8(int(a.row), second).compare(utf8(int(b.row), second));
        if (bySecond != 0)
            return bySecond < 0;
        // The id decides between rows whose two values are equal.
        return m_rows[a.row].id < m_rows[b.row].id;
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    // Only the small row records are copied into their new order; the offsets into the text stay
    // valid.
    for (const Item& item : items)
        sorted.push_back(m_rows[item.row]);
    m_rows.swap(sorted);
}
