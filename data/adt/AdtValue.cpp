/*
 * Gives field-type facts and the code page mapping used when decoding records. Text bytes map one
 * to one onto Unicode characters, and each type either fixes its record length or leaves it to the
 * descriptor.
 */
#include "AdtValue.h"

#include "AdtFormat.h"
#include "Cp1252.h"

QString AdtValue::ansiText(const unsigned char* bytes, int length)
{
    // Each byte yields exactly one QChar, so the string is sized once; NUL and trailing spaces are
    // kept.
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
    // A Date field takes 4 bytes and a Double 8; text-like types return 0.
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
