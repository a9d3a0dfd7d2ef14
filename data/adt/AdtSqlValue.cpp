#include "AdtSqlValue.h"

#include "AdtFormat.h"
#include "AdtValue.h"
#include "AppError.h"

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

// A character field's stored bytes up to the first NUL byte (where the practice system's client
// ends the text) and without trailing blanks; the length, and whether they are plain ASCII (then
// they are also their own UTF-8).
int trimmedLength(const unsigned char* p, int n, bool& ascii)
{
    if (const void* nul = std::memchr(p, 0, size_t(n)))
        n = int(static_cast<const unsigned char*>(nul) - p);
    while (n > 0 && p[n - 1] == ' ')
        --n;
    unsigned char any = 0;
    for (int i = 0; i < n; ++i)
        any |= p[i];
    ascii = any < 0x80;
    return n;
}

std::string numberKey(double d)
{
    if (d == double(qint64(d)))
        return std::to_string(qint64(d));
    return QByteArray::number(d, 'g', 17).toStdString();
}

// Whether SQL compares the column as a number: its declared type gives it numeric affinity.
bool isNumericColumn(uint16_t type)
{
    AdtField field;
    field.type = type;
    const QString declared = AdtSqlValue::declaredType(field);
    return declared == QLatin1String("INTEGER") || declared == QLatin1String("REAL");
}

} // namespace

QString AdtSqlValue::declaredType(const AdtField& f)
{
    switch (f.type) {
    case Adt::Character:
    case Adt::NChar:
        return QStringLiteral("CHAR(%1) COLLATE RTRIM")
            .arg(f.type == Adt::NChar ? f.length / 2 : f.length);
    case Adt::CICharacter:
        return QStringLiteral("CHAR(%1) COLLATE NOCASE").arg(f.length);
    case Adt::Memo:
        return QStringLiteral("TEXT");
    case Adt::Date:
        return QStringLiteral("DATE");
    case Adt::Time:
        return QStringLiteral("TIME");
    case Adt::TimeStamp:
    case Adt::ModTime:
        return QStringLiteral("TIMESTAMP");
    case Adt::Integer:
    case Adt::ShortInt:
    case Adt::AutoInc:
    case Adt::LongInt:
    case Adt::RowVersion:
    case Adt::Logical:
        return QStringLiteral("INTEGER");
    case Adt::Double:
    case Adt::CurDouble:
    case Adt::Money:
    case Adt::Numeric:
        return QStringLiteral("REAL");
    case Adt::Raw:
    case Adt::Binary:
    case Adt::Image:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

QString AdtSqlValue::quotedIdentifier(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// "YYYY-MM-DD" of a Julian day number; false outside the years 1 to 9999.
bool AdtSqlValue::isoDate(int32_t jdn, char* out)
{
    // Fliegel and Van Flandern's conversion to the Gregorian calendar.
    int64_t l = int64_t(jdn) + 68569;
    const int64_t n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const int64_t j = 80 * l / 2447;
    const int64_t day = l - 2447 * j / 80;
    l = j / 11;
    const int64_t month = j + 2 - 12 * l;
    const int64_t year = 100 * (n - 49) + i + l;
    if (jdn <= 0 || year < 1 || year > 9999)
        return false;
    const int64_t parts[3] = {year, month, day};
    const int widths[3] = {4, 2, 2};
    char* p = out;
    for (int k = 0; k < 3; ++k) {
        int64_t v = parts[k];
        for (int w = widths[k] - 1; w >= 0; --w) {
            p[w] = char('0' + v % 10);
            v /= 10;
        }
        p += widths[k];
        if (k < 2)
            *p++ = '-';
    }
    return true;
}

bool AdtSqlValue::isoDate(const QDate& d, char* out)
{
    return isoDate(int32_t(d.toJulianDay()), out);
}

void AdtSqlValue::resultValue(sqlite3_context* ctx, AdtTableFile& file, int f, const char* record)
{
    const AdtField& field = file.fields()[size_t(f)];
    const auto* p = reinterpret_cast<const unsigned char*>(record) + field.offset;
    if (field.type == Adt::Character || field.type == Adt::CICharacter) {
        bool ascii = false;
        const int n = trimmedLength(p, int(field.length), ascii);
        if (ascii) {
            sqlite3_result_text(ctx, reinterpret_cast<const char*>(p), n, SQLITE_TRANSIENT);
            return;
        }
        const QByteArray utf8 = AdtValue::ansiText(p, n).toUtf8();
        sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return;
    }
    switch (field.type) {
    case Adt::Date: {
        const int32_t day = int32_t(Adt::u32(p));
        char text[10];
        if (day == 0)
            sqlite3_result_null(ctx);
        else if (isoDate(day, text))
            sqlite3_result_text(ctx, text, 10, SQLITE_TRANSIENT);
        else
            break; // the general path reports it
        return;
    }
    case Adt::Integer: {
        const int32_t v = int32_t(Adt::u32(p));
        if (v == INT32_MIN)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int64(ctx, v);
        return;
    }
    default:
        break;
    }
    const QVariant v = file.value(record, f);
    if (!v.isValid()) {
        if (isTextType(field.type))
            sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        else
            sqlite3_result_null(ctx);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QDate: {
        char text[10];
        if (!isoDate(v.toDate(), text))
            throw ConversionError(QStringLiteral("%1: field %2 holds a date outside the years 1 "
                                                 "to 9999")
                                      .arg(file.path(), field.name));
        sqlite3_result_text(ctx, text, 10, SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QTime: {
        const QByteArray t = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        const QByteArray t =
            v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::Bool:
        sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
        return;
    case QMetaType::LongLong:
        sqlite3_result_int64(ctx, v.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_result_double(ctx, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

// The index key of a field's value in a record.
std::string AdtSqlValue::recordKey(AdtTableFile& file, int f, const char* record)
{
    const AdtField& field = file.fields()[size_t(f)];
    if (field.type == Adt::Character || field.type == Adt::CICharacter) {
        const auto* p = reinterpret_cast<const unsigned char*>(record) + field.offset;
        bool ascii = false;
        const int n = trimmedLength(p, int(field.length), ascii);
        return AdtValue::ansiText(p, n).toUpper().toStdString();
    }
    const QVariant v = file.value(record, f);
    if (!v.isValid()) {
        // A text field's NULL is the empty text SQL sees; any other NULL equals nothing.
        if (isTextType(field.type))
            return std::string();
        return std::string(1, '\0'); // never the key of a parameter
    }
    switch (v.typeId()) {
    case QMetaType::QDate: {
        // A date outside the years 1 to 9999 equals no date a parameter can name.
        char text[10];
        if (!isoDate(v.toDate(), text))
            return std::string(1, '\0');
        return std::string(text, 10);
    }
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::LongLong:
        return std::to_string(v.toLongLong());
    case QMetaType::Double:
        return numberKey(v.toDouble());
    case QMetaType::QByteArray:
        return v.toByteArray().toStdString();
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    default:
        return v.toString().toUpper().toStdString();
    }
}

// The key a parameter looks up, after the column's affinity; false when no row can match.
bool AdtSqlValue::parameterKey(uint16_t type, sqlite3_value* v, std::string& key)
{
    const int kind = sqlite3_value_type(v);
    if (kind == SQLITE_NULL)
        return false;
    if (isNumericColumn(type)) {
        const int numeric = sqlite3_value_numeric_type(v);
        if (numeric == SQLITE_INTEGER) {
            key = std::to_string(sqlite3_value_int64(v));
            return true;
        }
        if (numeric == SQLITE_FLOAT) {
            key = numberKey(sqlite3_value_double(v));
            return true;
        }
        return false;
    }
    if (kind == SQLITE_BLOB && (type == Adt::Raw || type == Adt::Binary || type == Adt::Image)) {
        key.assign(static_cast<const char*>(sqlite3_value_blob(v)), size_t(sqlite3_value_bytes(v)));
        return true;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    int n = sqlite3_value_bytes(v);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    key = QString::fromUtf8(text, n).toUpper().toStdString();
    return true;
}

void AdtSqlValue::appendKeyPart(std::string& key, std::string_view part)
{
    const uint32_t n = uint32_t(part.size());
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    key.append(part.data(), part.size());
}

void AdtSqlValue::appendRecordKey(std::string& key, AdtTableFile& file, int f, const char* record)
{
    // The kinds a practice's tables are looked up by, straight from the record: an index of a
    // large table is built without a string per row.
    const AdtField& field = file.fields()[size_t(f)];
    const auto* p = reinterpret_cast<const unsigned char*>(record) + field.offset;
    if (field.type == Adt::Character || field.type == Adt::CICharacter) {
        bool ascii = false;
        const int n = trimmedLength(p, int(field.length), ascii);
        if (ascii) {
            const uint32_t length = uint32_t(n);
            key.append(reinterpret_cast<const char*>(&length), sizeof length);
            for (int i = 0; i < n; ++i)
                key += char(p[i] >= 'a' && p[i] <= 'z' ? p[i] - 'a' + 'A' : p[i]);
            return;
        }
    } else if (field.type == Adt::Date) {
        const int32_t day = int32_t(Adt::u32(p));
        char text[10];
        if (day != 0 && isoDate(day, text)) {
            appendKeyPart(key, std::string_view(text, 10));
            return;
        }
    } else if (field.type == Adt::Integer) {
        const int32_t v = int32_t(Adt::u32(p));
        if (v != INT32_MIN) {
            appendKeyPart(key, std::to_string(v));
            return;
        }
    }
    appendKeyPart(key, recordKey(file, f, record));
}
