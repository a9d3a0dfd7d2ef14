#pragma once

#include <QString>

// The Windows ANSI code page that table files keep their text in: bytes below 0x80 and from
// 0xA0 are the Unicode characters of the same number; these are the characters of 0x80 to 0x9F.
// The five bytes cp1252 leaves unassigned map to the C1 control of the same number, as Windows'
// own conversion does.
namespace Cp1252 {

constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t toUnicode(unsigned char c)
{
    return (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : char16_t(c);
}

// Text of the code page as Unicode, as stored (nothing trimmed).
inline QString toQString(const unsigned char* bytes, int length)
{
    QString text(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        text[i] = QChar(toUnicode(bytes[i]));
    return text;
}

} // namespace Cp1252
