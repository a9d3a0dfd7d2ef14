#include "AdtFormat.h"

namespace {

// Every field type whose layout is known and read here: its name for messages, the bytes it
// takes in a record (0 where the descriptor decides), and its column's declared type in SQL (%1
// the width of a character field).
struct TypeInfo
{
    uint16_t code;
    const char* name;
    int length;
    const char* sql;
};

constexpr TypeInfo kTypes[] = {
    {Adt::Logical, "Logical", 1, "INTEGER"},
    {Adt::Numeric, "Numeric", 0, "REAL"},
    {Adt::Date, "Date", 4, "DATE"},
    {Adt::Character, "Character", 0, "CHAR(%1) COLLATE RTRIM"},
    {Adt::Memo, "Memo", 0, "TEXT"},
    {Adt::Binary, "Binary", 0, "BLOB"},
    {Adt::Image, "Image", 0, "BLOB"},
    {Adt::Double, "Double", 8, "REAL"},
    {Adt::Integer, "Integer", 4, "INTEGER"},
    {Adt::ShortInt, "ShortInt", 2, "INTEGER"},
    {Adt::Time, "Time", 4, "TIME"},
    {Adt::TimeStamp, "TimeStamp", 8, "TIMESTAMP"},
    {Adt::AutoInc, "AutoInc", 4, "INTEGER"},
    {Adt::Raw, "Raw", 0, "BLOB"},
    {Adt::CurDouble, "CurDouble", 8, "REAL"},
    {Adt::Money, "Money", 8, "REAL"},
    {Adt::LongInt, "LongInt", 8, "INTEGER"},
    {Adt::CICharacter, "CICharacter", 0, "CHAR(%1) COLLATE NOCASE"},
    {Adt::RowVersion, "RowVersion", 8, "INTEGER"},
    {Adt::ModTime, "ModTime", 8, "TIMESTAMP"},
    {Adt::NChar, "NChar", 0, "CHAR(%1) COLLATE RTRIM"},
};

const TypeInfo* infoOf(uint16_t type)
{
    for (const TypeInfo& t : kTypes)
        if (t.code == type)
            return &t;
    return nullptr;
}

} // namespace

bool Adt::isReadableType(uint16_t type)
{
    return infoOf(type) != nullptr;
}

QString Adt::typeName(uint16_t type)
{
    const TypeInfo* t = infoOf(type);
    return t ? QString::fromLatin1(t->name) : QStringLiteral("type %1").arg(type);
}

int Adt::fixedLength(uint16_t type)
{
    const TypeInfo* t = infoOf(type);
    return t ? t->length : 0;
}

QString Adt::declaredType(uint16_t type, uint32_t length)
{
    const TypeInfo* t = infoOf(type);
    if (!t)
        return QStringLiteral("UNKNOWN");
    const QString sql = QLatin1String(t->sql);
    // An NChar field's characters take two bytes each.
    return sql.contains(QLatin1Char('%')) ? sql.arg(type == NChar ? length / 2 : length) : sql;
}

bool Adt::isMemoType(uint16_t type)
{
    return type == Memo || type == Binary || type == Image;
}
