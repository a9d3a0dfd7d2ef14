#include "RegistryTypeError.h"

namespace {
// wchar_t holds UTF-16 on Windows and UTF-32 elsewhere; a lone surrogate becomes U+FFFD.
std::string toUtf8(const std::wstring& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = char32_t(text[i]);
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size() && char32_t(text[i + 1]) >= 0xdc00 &&
            char32_t(text[i + 1]) <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (char32_t(text[i + 1]) - 0xdc00);
            ++i;
        } else if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) {
            c = 0xfffd;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}
} // namespace

RegistryTypeError::RegistryTypeError(const std::wstring& valueName)
    : std::runtime_error(toUtf8(messageFor(valueName))), m_message(messageFor(valueName))
{
}

std::wstring RegistryTypeError::messageFor(const std::wstring& valueName)
{
    return L"Invalid data type for '" + valueName + L"'";
}
