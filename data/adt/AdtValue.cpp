#include "AdtValue.h"

#include "AdtFormat.h"
#include "AppError.h"
#include "Cp1252.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstring>
#include <limits>

namespace {

bool allBytesAre(const unsigned char* p, int n, unsigned char b)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != b)
            return false;
    return true;
}

// A Character field's text: up to its first NUL byte, as the practice system's client hands it
// over, without trailing blanks.
QString trimmedText(const unsigned char* p, int n)
{
    if (const void* nul = std::memchr(p, 0, size_t(n)))
        n = int(static_cast<const unsigned char*>(nul) - p);
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return AdtValue::ansiText(p, n);
}

int32_t i32(const unsigned char* p)
{
    return int32_t(Adt::u32(p));
}
int64_t i64(const unsigned char* p)
{
    return int64_t(Adt::u64(p));
}

// The date of a day number other than 0 (NULL, which callers test first).
QDate julianDate(int32_t day)
{
    const QDate date = QDate::fromJulianDay(day);
    if (!date.isValid())
        throw ConversionError(QStringLiteral("day number %1 is not a date").arg(day));
    return date;
}

QTime timeOfDay(uint32_t ms)
{
    if (ms >= 24u * 60 * 60 * 1000)
        throw ConversionError(QStringLiteral("%1 milliseconds is not a time of day").arg(ms));
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

} // namespace

QString AdtValue::ansiText(const unsigned char* bytes, int length)
{
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        out[i] = QChar(Cp1252::toUnicode(c));
    }
    return text;
}

int AdtValue::fixedLength(uint16_t type)
{
    switch (type) {
    case Adt::Logical:
        return 1;
    case Adt::ShortInt:
        return 2;
    case Adt::Date:
    case Adt::Integer:
    case Adt::Time:
    case Adt::AutoInc:
        return 4;
    case Adt::Double:
    case Adt::TimeStamp:
    case Adt::CurDouble:
    case Adt::Money:
    case Adt::LongInt:
    case Adt::RowVersion:
    case Adt::ModTime:
        return 8;
    default:
        return 0;
    }
}

bool AdtValue::isMemoType(uint16_t type)
{
    return type == Adt::Memo || type == Adt::Binary || type == Adt::Image;
}

QVariant AdtValue::decode(uint16_t type, const unsigned char* p, int n)
{
    switch (type) {
    case Adt::Character:
    case Adt::CICharacter:
        if (allBytesAre(p, n, 0))
            return QVariant();
        return trimmedText(p, n);
    case Adt::NChar: {
        if (allBytesAre(p, n, 0))
            return QVariant();
        int units = n / 2;
        while (units > 0 &&
               (Adt::u16(p + 2 * (units - 1)) == ' ' || Adt::u16(p + 2 * (units - 1)) == 0))
            --units;
        QString text(units, Qt::Uninitialized);
        for (int i = 0; i < units; ++i)
            text[i] = QChar(char16_t(Adt::u16(p + 2 * i)));
        return text;
    }
    case Adt::Logical:
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
        case '1':
            return true;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
        case '0':
            return false;
        case ' ':
        case 0:
            return QVariant();
        default:
            throw ConversionError(QStringLiteral("the byte %1 is not a logical value").arg(p[0]));
        }
    case Adt::Numeric: {
        if (allBytesAre(p, n, 0) || allBytesAre(p, n, ' '))
            return QVariant();
        const QByteArray text = QByteArray(reinterpret_cast<const char*>(p), n).trimmed();
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw ConversionError(
                QStringLiteral("'%1' is not a number")
                    .arg(ansiText(reinterpret_cast<const unsigned char*>(text.constData()),
                                  int(text.size()))));
        return v;
    }
    case Adt::Date: {
        const int32_t day = i32(p);
        if (day == 0)
            return QVariant();
        return julianDate(day);
    }
    case Adt::Time: {
        const uint32_t ms = Adt::u32(p);
        if (ms == 0xFFFFFFFFu)
            return QVariant();
        return timeOfDay(ms);
    }
    case Adt::TimeStamp:
    case Adt::ModTime: {
        const int32_t day = i32(p);
        if (day == 0)
            return QVariant();
        return QDateTime(julianDate(day), timeOfDay(Adt::u32(p + 4)));
    }
    case Adt::Double:
    case Adt::CurDouble: {
        static const unsigned char kNull[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x80};
        if (std::memcmp(p, kNull, 8) == 0)
            return QVariant();
        const uint64_t bits = Adt::u64(p);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    case Adt::Integer: {
        const int32_t v = i32(p);
        if (v == std::numeric_limits<int32_t>::min())
            return QVariant();
        return qint64(v);
    }
    case Adt::ShortInt: {
        const int16_t v = int16_t(Adt::u16(p));
        if (v == std::numeric_limits<int16_t>::min())
            return QVariant();
        return qint64(v);
    }
    case Adt::LongInt: {
        const int64_t v = i64(p);
        if (v == std::numeric_limits<int64_t>::min())
            return QVariant();
        return qint64(v);
    }
    case Adt::AutoInc:
        return qint64(Adt::u32(p));
    case Adt::RowVersion:
        return qint64(Adt::u64(p) & 0x7FFFFFFFFFFFFFFFull);
    case Adt::Money: {
        const int64_t v = i64(p);
        if (v == std::numeric_limits<int64_t>::min())
            return QVariant();
        return double(v) / 10000.0;
    }
    case Adt::Raw:
        return QByteArray(reinterpret_cast<const char*>(p), n);
    default:
        throw AppError(QStringLiteral("the type code %1 cannot be read").arg(type));
    }
}
