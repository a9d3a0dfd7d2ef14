/*
 * Sorts table cell values by first giving each a rank (empty, number, date or time, text); values
 * of different ranks compare by rank alone. Within a rank, numbers compare as integers or doubles,
 * dates and times compare as date-times, and text compares ignoring case and then by case to break
 * ties.
 */
#include "CellValueOrder.h"

#include <QDate>
#include <QDateTime>

namespace {

// A total order over the values a table model gives: empty values first, then numbers, dates
// and times, and text (ignoring case first, so "aetna" sits next to "Aetna").
int valueRank(const QVariant& v)
{
    // Invalid and null values rank with empty strings, so all three sort together and compare
    // equal.
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return 1;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return 2;
    case QMetaType::QString:
        return v.toString().isEmpty() ? 0 : 3;
    default:
        // Any other type is ranked, and later compared, by its text. A value whose text is empty
        // sorts among the empty values.
        return v.toString().isEmpty() ? 0 : 3;
    }
}

template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int compareCellValues(const QVariant& a, const QVariant& b)
{
    const int ra = valueRank(a);
    const int rb = valueRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1: {
        // Compared as 64-bit integers unless either side is floating point, so large integers keep
        // their exact order. An Int 2 against a Double 2.5 compares as doubles and gives -1.
        const bool integral =
            a.metaType().id() != QMetaType::Double && a.metaType().id() != QMetaType::Float &&
            b.metaType().id() != QMetaType::Double && b.metaType().id() != QMetaType::Float;
        if (integral)
            return threeWay(a.toLongLong(), b.toLongLong());
        return threeWay(a.toDouble(), b.toDouble());
    }
    case 2:
        // Two times compare as times; every other pairing in this rank compares as date-times.
        if (a.metaType().id() == QMetaType::QTime && b.metaType().id() == QMetaType::QTime)
            return threeWay(a.toTime(), b.toTime());
        return threeWay(a.toDateTime(), b.toDateTime());
    default: {
        const QString sa = a.toString();
        const QString sb = b.toString();
        const int c = sa.compare(sb, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
        // Breaks ties on exact UTF-16 code units, so "Aetna" sorts before "aetna" ('A' is 65, 'a'
        // is 97). Only text that is identical compares as 0.
        return threeWay(sa, sb);
    }
    }
}
