#include "AdtSqlValue.h"

#include "AdtFieldValue.h"
#include "AdtFormat.h"
#include "AppError.h"

#include <QDate>
#include <cstdio>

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

void AdtSqlValue::bindValue(sqlite3_stmt* stmt, int index, AdtTableFile& file, int f,
                            const char* record)
{
    std::string scratch;
    const AdtScalar v = AdtFieldValue::read(file, f, record, scratch);
    // An empty view may have no data pointer, which SQLite would take for NULL.
    const char* bytes = v.bytes.empty() ? "" : v.bytes.data();
    switch (v.kind) {
    case AdtScalar::Null:
        sqlite3_bind_null(stmt, index);
        return;
    case AdtScalar::Text:
        sqlite3_bind_text(stmt, index, bytes, int(v.bytes.size()), SQLITE_TRANSIENT);
        return;
    case AdtScalar::Blob:
        sqlite3_bind_blob(stmt, index, bytes, int(v.bytes.size()), SQLITE_TRANSIENT);
        return;
    case AdtScalar::Integer:
        sqlite3_bind_int64(stmt, index, v.integer);
        return;
    case AdtScalar::Real:
        sqlite3_bind_double(stmt, index, v.real);
        return;
    case AdtScalar::Day: {
        const QDate date = QDate::fromJulianDay(v.day);
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            throw ConversionError(QStringLiteral("%1: field %2 holds a date outside the years 1 "
                                                 "to 9999")
                                      .arg(file.path(), file.fields()[size_t(f)].name));
        char text[11];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
        sqlite3_bind_text(stmt, index, text, 10, SQLITE_TRANSIENT);
        return;
    }
    }
}
