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

void appendListValue(std::string& out, std::string_view utf8)
{
    const size_t start = out.size();
    out.append(utf8);
    // A break is a control character below 0x20 or one of U+0085 (C2 85), U+2028 and U+2029
    // (E2 80 A8, E2 80 A9): only bytes below 0x20, C2 and E2 can begin one.
    for (size_t i = start; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x20 && c != 0xC2 && c != 0xE2)
            continue;
        size_t length = 0;
        if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            length = 1;
        else if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) == 0x85)
            length = 2;
        else if (c == 0xE2 && i + 2 < out.size() &&
                 static_cast<unsigned char>(out[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(out[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(out[i + 2]) == 0xA9))
            length = 3;
        if (length > 0)
            out.replace(i, length, 1, ' ');
    }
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
