#include "AdtFormat.h"

bool Adt::isReadableType(uint16_t type)
{
    switch (type) {
    case Logical:
    case Numeric:
    case Date:
    case Character:
    case Memo:
    case Binary:
    case Image:
    case Double:
    case Integer:
    case ShortInt:
    case Time:
    case TimeStamp:
    case AutoInc:
    case Raw:
    case CurDouble:
    case Money:
    case LongInt:
    case CICharacter:
    case RowVersion:
    case ModTime:
    case NChar:
        return true;
    default:
        return false;
    }
}

QString Adt::typeName(uint16_t type)
{
    switch (type) {
    case Logical:
        return QStringLiteral("Logical");
    case Numeric:
        return QStringLiteral("Numeric");
    case Date:
        return QStringLiteral("Date");
    case Character:
        return QStringLiteral("Character");
    case Memo:
        return QStringLiteral("Memo");
    case Binary:
        return QStringLiteral("Binary");
    case Image:
        return QStringLiteral("Image");
    case Double:
        return QStringLiteral("Double");
    case Integer:
        return QStringLiteral("Integer");
    case ShortInt:
        return QStringLiteral("ShortInt");
    case Time:
        return QStringLiteral("Time");
    case TimeStamp:
        return QStringLiteral("TimeStamp");
    case AutoInc:
        return QStringLiteral("AutoInc");
    case Raw:
        return QStringLiteral("Raw");
    case CurDouble:
        return QStringLiteral("CurDouble");
    case Money:
        return QStringLiteral("Money");
    case LongInt:
        return QStringLiteral("LongInt");
    case CICharacter:
        return QStringLiteral("CICharacter");
    case RowVersion:
        return QStringLiteral("RowVersion");
    case ModTime:
        return QStringLiteral("ModTime");
    case NChar:
        return QStringLiteral("NChar");
    default:
        return QStringLiteral("type %1").arg(type);
    }
}
