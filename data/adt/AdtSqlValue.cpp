#include "AdtSqlValue.h"

#include "AdtFieldValue.h"
#include "AdtFormat.h"
#include "AdtValue.h"
#include "AppError.h"

#include <QDate>

namespace {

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
    std::string scratch;
    const AdtScalar v = AdtFieldValue::read(file, f, record, scratch);
    // An empty view may have no data pointer, which SQLite would take for NULL.
    const char* bytes = v.bytes.empty() ? "" : v.bytes.data();
    switch (v.kind) {
    case AdtScalar::Null:
        sqlite3_result_null(ctx);
        return;
    case AdtScalar::Text:
        sqlite3_result_text(ctx, bytes, int(v.bytes.size()), SQLITE_TRANSIENT);
        return;
    case AdtScalar::Blob:
        sqlite3_result_blob(ctx, bytes, int(v.bytes.size()), SQLITE_TRANSIENT);
        return;
    case AdtScalar::Integer:
        sqlite3_result_int64(ctx, v.integer);
        return;
    case AdtScalar::Real:
        sqlite3_result_double(ctx, v.real);
        return;
    case AdtScalar::Day: {
        char text[10];
        if (!isoDate(v.day, text))
            throw ConversionError(QStringLiteral("%1: field %2 holds a date outside the years 1 "
                                                 "to 9999")
                                      .arg(file.path(), file.fields()[size_t(f)].name));
        sqlite3_result_text(ctx, text, 10, SQLITE_TRANSIENT);
        return;
    }
    }
}

namespace {

// The key an index files a value under (see recordKey()).
std::string keyOf(const AdtScalar& v)
{
    switch (v.kind) {
    case AdtScalar::Text: {
        // A text field's NULL is the empty text SQL sees. Plain ASCII is upper-cased here.
        std::string key(v.bytes);
        bool ascii = true;
        for (char& c : key) {
            if (uchar(c) >= 0x80)
                ascii = false;
            else if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        }
        if (ascii)
            return key;
        return QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())).toUpper().toStdString();
    }
    case AdtScalar::Blob:
        return std::string(v.bytes);
    case AdtScalar::Integer:
        return std::to_string(v.integer);
    case AdtScalar::Real:
        return numberKey(v.real);
    case AdtScalar::Day: {
        // A date outside the years 1 to 9999 equals no date a parameter can name.
        char text[10];
        if (!AdtSqlValue::isoDate(v.day, text))
            break;
        return std::string(text, 10);
    }
    case AdtScalar::Null:
        break;
    }
    return std::string(1, '\0'); // never the key of a parameter
}

} // namespace

std::string AdtSqlValue::recordKey(AdtTableFile& file, int f, const char* record)
{
    std::string scratch;
    return keyOf(AdtFieldValue::read(file, f, record, scratch));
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
    appendKeyPart(key, recordKey(file, f, record));
}
