#include "AdtFormat.h"

namespace {

// Every field type whose layout is known and read here: its name for messages, and the bytes it
// takes in a record (0 where the descriptor decides).
struct TypeInfo
{
    uint16_t code;
    const char* name;
    int length;
};

constexpr TypeInfo kTypes[] = {
    {Adt::Logical, "Logical", 1},
    {Adt::Numeric, "Numeric", 0},
    {Adt::Date, "Date", 4},
    {Adt::Character, "Character", 0},
    {Adt::Memo, "Memo", 0},
    {Adt::Binary, "Binary", 0},
    {Adt::Image, "Image", 0},
    {Adt::Double, "Double", 8},
    {Adt::Integer, "Integer", 4},
    {Adt::ShortInt, "ShortInt", 2},
    {Adt::Time, "Time", 4},
    {Adt::TimeStamp, "TimeStamp", 8},
    {Adt::AutoInc, "AutoInc", 4},
    {Adt::Raw, "Raw", 0},
    {Adt::CurDouble, "CurDouble", 8},
    {Adt::Money, "Money", 8},
    {Adt::LongInt, "LongInt", 8},
    {Adt::CICharacter, "CICharacter", 0},
    {Adt::RowVersion, "RowVersion", 8},
    {Adt::ModTime, "ModTime", 8},
    {Adt::NChar, "NChar", 0},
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

bool Adt::isMemoType(uint16_t type)
{
    return type == Memo || type == Binary || type == Image;
}
