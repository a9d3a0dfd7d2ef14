/*
 * Decodes one field of a raw record into an AdtScalar. read handles memo-type fields itself by
 * fetching their bytes from the table's memo file, and hands every other type to decode. decode
 * switches on the field type, maps each type's NULL marker to a Null scalar and converts text from
 * the Windows code page to UTF-8. Text and blob results point either into the record or into the
 * caller's scratch string, which ofText fills. read rethrows an error from decode with the file
 * and field names prefixed.
 */
#include "AdtFieldValue.h"

#include "AdtFormat.h"
#include "AdtMemoFile.h"
#include "AppError.h"
#include "Cp1252.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <climits>
#include <cstring>

namespace {

// With n of 0 this is true.
bool allBytesAre(const unsigned char* p, int n, unsigned char b)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != b)
            return false;
    return true;
}

AdtScalar ofText(std::string& scratch, const QByteArray& bytes,
                 AdtScalar::Kind kind = AdtScalar::Text)
{
    // The returned view points into scratch, so one scratch string backs one value at a time; the
    // next ofText on it invalidates the previous view.
    scratch.assign(bytes.constData(), size_t(bytes.size()));
    AdtScalar s;
    s.kind = kind;
    s.bytes = scratch;
    return s;
}

AdtScalar ofInteger(int64_t v)
{
    // Brace order follows the members: kind, bytes, integer, then real.
    return {AdtScalar::Integer, {}, v};
}

AdtScalar ofReal(double v)
{
    return {AdtScalar::Real, {}, 0, v};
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
    // A day has 86,400,000 ms: 86,399,999 is 23:59:59.999, and anything at or above the day's
    // length is refused.
    if (ms >= 24u * 60 * 60 * 1000)
        throw ConversionError(QStringLiteral("%1 milliseconds is not a time of day").arg(ms));
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

// A field's bytes p as a value; memo types are read by the caller.
AdtScalar decode(const AdtField& field, const unsigned char* p, std::string& scratch)
{
    const int n = int(field.length);
    AdtScalar s;
    switch (field.type) {
    case Adt::Character:
    case Adt::CICharacter: {
        // The text ends at the first NUL byte, as the practice system's client hands it over,
        // and loses its trailing blanks.
        int end = n;
        if (const void* nul = std::memchr(p, 0, size_t(n)))
            end = int(static_cast<const unsigned char*>(nul) - p);
        while (end > 0 && p[end - 1] == ' ')
            --end;
        // The OR of all bytes reaches 0x80 exactly when some byte has its high bit set, that is,
        // when the text is not plain ASCII.
        unsigned char any = 0;
        for (int i = 0; i < end; ++i)
            any |= p[i];
        if (any >= 0x80)
            return ofText(scratch, Cp1252::toQString(p, end).toUtf8());
        // Plain ASCII is its own UTF-8.
        s.kind = AdtScalar::Text;
        // No copy is made, so this result lives only as long as the record buffer.
        s.bytes = std::string_view(reinterpret_cast<const char*>(p), size_t(end));
        return s;
    }
    case Adt::NChar: {
        // Each character is a two-byte little-endian UTF-16 unit; n / 2 drops an odd trailing
        // byte, and trailing blanks and NULs are trimmed.
        int units = n / 2;
        while (units > 0 &&
               (Adt::u16(p + 2 * (units - 1)) == ' ' || Adt::u16(p + 2 * (units - 1)) == 0))
            --units;
        QString text(units, Qt::Uninitialized);
        for (int i = 0; i < units; ++i)
            text[i] = QChar(char16_t(Adt::u16(p + 2 * i)));
        return ofText(scratch, text.toUtf8());
    }
    case Adt::Logical:
        // memchr searches exactly five bytes, leaving out the literal's terminating NUL, so a 0
        // byte falls through to the NULL test below.
        if (std::memchr("TtYy1", p[0], 5))
            return ofInteger(1);
        if (std::memchr("FfNn0", p[0], 5))
            return ofInteger(0);
        // The default-constructed s is Null.
        if (p[0] == ' ' || p[0] == 0)
            return s;
        throw ConversionError(QStringLiteral("the byte %1 is not a logical value").arg(p[0]));
    case Adt::Numeric: {
        // A field of all NULs or all blanks is NULL; anything else must parse as a number once
        // trimmed.
        if (allBytesAre(p, n, 0) || allBytesAre(p, n, ' '))
            return s;
        const QByteArray text = QByteArray(reinterpret_cast<const char*>(p), n).trimmed();
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw ConversionError(
                QStringLiteral("'%1' is not a number")
                    .arg(Cp1252::toQString(reinterpret_cast<const unsigned char*>(text.constData()),
                                           int(text.size()))));
        return ofReal(v);
    }
    case Adt::Date:
        // A Julian day number as stored: readers decide what a day outside the calendar means.
        if (const int32_t day = int32_t(Adt::u32(p))) {
            s.kind = AdtScalar::Day;
            s.day = day;
        }
        return s;
    case Adt::Time: {
        const uint32_t ms = Adt::u32(p);
        // 0xFFFFFFFF marks a NULL time.
        if (ms == 0xFFFFFFFFu)
            return s;
        return ofText(scratch, timeOfDay(ms).toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1());
    }
    case Adt::TimeStamp:
    case Adt::ModTime: {
        const int32_t day = int32_t(Adt::u32(p));
        // The first four bytes are the day and the next four the milliseconds; day 0 is NULL.
        if (day == 0)
            return s;
        const QDateTime at(julianDate(day), timeOfDay(Adt::u32(p + 4)));
        return ofText(scratch, at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1());
    }
    case Adt::Double:
    case Adt::CurDouble: {
        static const unsigned char kNull[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x80};
        // A fixed byte pattern marks NULL and is tested before the bits are taken as a double.
        if (std::memcmp(p, kNull, 8) == 0)
            return s;
        const uint64_t bits = Adt::u64(p);
        double v;
        // memcpy reinterprets the 64 bits as a double without breaking aliasing rules.
        std::memcpy(&v, &bits, sizeof v);
        return ofReal(v);
    }
    case Adt::Integer: {
        const int32_t v = int32_t(Adt::u32(p));
        return v == INT32_MIN ? s : ofInteger(v);
    }
    case Adt::ShortInt: {
        const int16_t v = int16_t(Adt::u16(p));
        return v == INT16_MIN ? s : ofInteger(v);
    }
    case Adt::LongInt: {
        const int64_t v = int64_t(Adt::u64(p));
        return v == INT64_MIN ? s : ofInteger(v);
    }
    case Adt::AutoInc:
        return ofInteger(Adt::u32(p));
    case Adt::RowVersion:
        // The top bit is cleared, so the result is never negative.
        return ofInteger(int64_t(Adt::u64(p) & 0x7FFFFFFFFFFFFFFFull));
    case Adt::Money: {
        const int64_t v = int64_t(Adt::u64(p));
        // Money counts ten-thousandths: a stored 12345 becomes 1.2345.
        return v == INT64_MIN ? s : ofReal(double(v) / 10000.0);
    }
    case Adt::Raw:
        return ofText(scratch, QByteArray(reinterpret_cast<const char*>(p), n), AdtScalar::Blob);
    default:
        // read adds the file and field names to this error.
        throw AppError(QStringLiteral("the type code %1 cannot be read").arg(field.type));
    }
}

} // namespace

AdtScalar AdtFieldValue::read(AdtTableFile& file, int f, const char* record, std::string& scratch)
{
    const AdtField& field = file.fields()[size_t(f)];
    const auto* p = reinterpret_cast<const unsigned char*>(record) + field.offset;
    // A memo-type field holds a reference to its value in the memo file: a block number, then a
    // byte length.
    if (Adt::isMemoType(field.type)) {
        file.requireReadable(f);
        const uint32_t block = Adt::u32(p);
        const uint32_t length = Adt::u32(p + 4);
        const bool memo = field.type == Adt::Memo;
        // A missing reference gives empty Text for Memo but stays Null for Binary and Image.
        if (block == 0 || length == 0) {
            AdtScalar none;
            if (memo)
                none.kind = AdtScalar::Text;
            return none;
        }
        const QByteArray bytes = file.memoFile().read(block, length);
        if (!memo)
            return ofText(scratch, bytes, AdtScalar::Blob);
        return ofText(scratch,
                      Cp1252::toQString(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                        int(bytes.size()))
                          .toUtf8());
    }
    try {
        return decode(field, p, scratch);
    } catch (const AppError& e) {
        throw DatabaseError(
            QStringLiteral("%1: field %2: %3").arg(file.path(), field.name, e.message()));
    }
}
