#include "ResultText.h"

// Most values hold no break and come back as they are.
QString listValue(const QString& value)
{
    const char16_t* chars = reinterpret_cast<const char16_t*>(value.constData());
    const qsizetype size = value.size();
    qsizetype i = 0;
    auto breaks = [](char16_t c) {
        return (c < 0x20 && (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) ||
               c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    while (i < size && !breaks(chars[i]))
        ++i;
    if (i == size)
        return value;
    QString blanked = value;
    for (QChar& c : blanked) {
        if (breaks(c.unicode()))
            c = QLatin1Char(' ');
    }
    return blanked;
}

bool cutToWidth(QString& value, int width)
{
    if (width <= 0 || value.size() <= width)
        return false;
    qsizetype size = value.size();
    while (size > width && value.at(size - 1) == QLatin1Char(' '))
        --size;
    if (size <= width)
        return false;
    qsizetype cut = width;
    if (value.at(cut - 1).isHighSurrogate())
        --cut;
    value.truncate(cut);
    return true;
}
