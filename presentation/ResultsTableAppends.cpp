// The rows a run appends to the results table, shown from the values the table was given
// instead of being read back one by one. They are taken only where they are certain to read
// back the same: each shown field among those given, a text for a Char field (stored as given,
// without its trailing blanks) and an integer for an integer field; anything else reads the row
// back.

#include "ResultsTableModel.h"

#include "SqliteUtil.h"
#include "Table.h"

#include <QMetaObject>

namespace {
// An integer stored as given whatever the field's type: a field of floating-point type keeps
// every integer up to 2^53 exactly.
bool isExactInteger(const QVariant& value)
{
    const int type = value.typeId();
    if (type != QMetaType::Int && type != QMetaType::UInt && type != QMetaType::LongLong)
        return false;
    const qint64 n = value.toLongLong();
    constexpr qint64 exact = qint64(1) << 53;
    return n >= -exact && n <= exact;
}
} // namespace

void ResultsTableModel::onRowAppended(qint64 rowId, const QStringList& fields,
                                      const QVariant* values)
{
    if (m_changingNewRow || !appendGivenRow(rowId, fields, values))
        return;
    m_appendedRowId = rowId;
    holdAppendedRow();
}

bool ResultsTableModel::appendGivenRow(qint64 rowId, const QStringList& fields,
                                       const QVariant* values)
{
    const int columns = int(m_fields.size());
    if (!fields.isSharedWith(m_givenFields) || m_givenFields.isEmpty()) {
        for (int c = 0; c < columns; ++c) {
            int at = int(fields.size()) - 1;
            while (at >= 0 && fields[at].compare(m_fields[c], Qt::CaseInsensitive) != 0)
                --at;
            // A text field without a width is not known to keep a text as it was given.
            const bool known = isIntegerColumn(c) || m_widths[size_t(c)] > 0;
            m_givenAt[size_t(c)] = known ? at : -1;
        }
        m_givenFields = fields;
    }
    std::array<qsizetype, ClaimsColumnCount> ends{};
    std::array<bool, ClaimsColumnCount> nulls{};
    m_givenUtf8.clear();
    for (int c = 0; c < columns; ++c) {
        const int at = m_givenAt[size_t(c)];
        if (at < 0)
            return false;
        const QVariant& value = values[at];
        if (value.isNull()) {
            // A null integer shows as null, a null text as an empty one.
            nulls[size_t(c)] = isIntegerColumn(c);
        } else if (isIntegerColumn(c)) {
            if (!isExactInteger(value))
                return false;
            m_givenUtf8 += std::to_string(value.toLongLong());
        } else {
            if (value.typeId() != QMetaType::QString)
                return false;
            SqliteUtil::appendStoredUtf8(m_givenUtf8,
                                         *static_cast<const QString*>(value.constData()));
        }
        ends[size_t(c)] = qsizetype(m_givenUtf8.size());
    }
    ResultRows::Values views;
    qsizetype start = 0;
    for (int c = 0; c < columns; ++c) {
        if (!nulls[size_t(c)])
            views[size_t(c)] = QByteArrayView(m_givenUtf8.data() + start, ends[size_t(c)] - start);
        start = ends[size_t(c)];
    }
    m_inOrder = false;
    m_rows.append(rowId, views);
    return true;
}

void ResultsTableModel::holdAppendedRow()
{
    // The row ids' places are worked out again when next needed, rather than kept up per row
    // while a run posts thousands.
    m_positions.clear();
    m_positionsBuilt = false;
    ++m_held;
    if (!m_batchAppends || m_newRow) {
        announceHeldRows();
    } else if (!m_announceQueued) {
        m_announceQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_announceQueued = false;
                announceHeldRows();
            },
            Qt::QueuedConnection);
    }
}
