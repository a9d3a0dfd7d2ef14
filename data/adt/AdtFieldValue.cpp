#include "AdtFieldValue.h"

#include "AdtFormat.h"
#include "AdtValue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <climits>
#include <cstring>

namespace {

bool isTextType(uint16_t type)
{
    return type == Adt::Character || type == Adt::CICharacter || type == Adt::NChar ||
           type == Adt::Memo;
}

AdtScalar textOf(std::string& scratch, const QByteArray& bytes,
                 AdtScalar::Kind kind = AdtScalar::Text)
{
    scratch.assign(bytes.constData(), size_t(bytes.size()));
    AdtScalar s;
    s.kind = kind;
    s.bytes = scratch;
    return s;
}

// The types a practice's tables are read by most, without a QVariant in between.
bool readDirectly(const AdtField& field, const unsigned char* p, std::string& scratch, AdtScalar& s)
{
    switch (field.type) {
    case Adt::Character:
    case Adt::CICharacter: {
        int n = int(field.length);
        if (const void* nul = std::memchr(p, 0, size_t(n)))
            n = int(static_cast<const unsigned char*>(nul) - p);
        while (n > 0 && p[n - 1] == ' ')
            --n;
        unsigned char any = 0;
        for (int i = 0; i < n; ++i)
            any |= p[i];
        s.kind = AdtScalar::Text;
        if (any < 0x80) {
            // Plain ASCII is its own UTF-8.
            s.bytes = std::string_view(reinterpret_cast<const char*>(p), size_t(n));
        } else {
            s = textOf(scratch, AdtValue::ansiText(p, n).toUtf8());
        }
        return true;
    }
    case Adt::Date: {
        const int32_t day = int32_t(Adt::u32(p));
        if (day != 0) {
            s.kind = AdtScalar::Day;
            s.day = day;
        }
        return true;
    }
    case Adt::Integer: {
        const int32_t v = int32_t(Adt::u32(p));
        if (v != INT32_MIN) {
            s.kind = AdtScalar::Integer;
            s.integer = v;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

AdtScalar AdtFieldValue::read(AdtTableFile& file, int f, const char* record, std::string& scratch)
{
    const AdtField& field = file.fields()[size_t(f)];
    AdtScalar s;
    if (readDirectly(field, reinterpret_cast<const unsigned char*>(record) + field.offset, scratch,
                     s))
        return s;
    const QVariant v = file.value(record, f);
    if (!v.isValid()) {
        if (isTextType(field.type))
            s.kind = AdtScalar::Text;
        return s;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        s.kind = AdtScalar::Integer;
        s.integer = v.toBool() ? 1 : 0;
        return s;
    case QMetaType::LongLong:
        s.kind = AdtScalar::Integer;
        s.integer = v.toLongLong();
        return s;
    case QMetaType::Double:
        s.kind = AdtScalar::Real;
        s.real = v.toDouble();
        return s;
    case QMetaType::QDate:
        s.kind = AdtScalar::Day;
        s.day = int32_t(v.toDate().toJulianDay());
        return s;
    case QMetaType::QDateTime:
        return textOf(
            scratch, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1());
    case QMetaType::QTime:
        return textOf(scratch, v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1());
    case QMetaType::QByteArray:
        return textOf(scratch, v.toByteArray(), AdtScalar::Blob);
    default:
        return textOf(scratch, v.toString().toUtf8());
    }
}
