/*
 * Converts between wide strings and UTF-8 by hand, one code point at a time. Surrogate pairs are
 * joined or split where wchar_t is two bytes, and anything malformed or unencodable becomes
 * U+FFFD.
 */
#include "WideText.h"

namespace WideText {

std::string toUtf8(const std::wstring& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = char32_t(text[i]);
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size() && char32_t(text[i + 1]) >= 0xdc00 &&
            char32_t(text[i + 1]) <= 0xdfff) {
            // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600, and i skips the low half.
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
            // 0x1F600 comes out as F0 9F 98 80.
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

std::wstring fromUtf8(const std::string& text)
{
    std::wstring out;
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = byteAt(i);
        // Leads C0 and C1 could only start overlong two-byte forms, and F5 and up only values past
        // U+10FFFF, so they count as invalid, like a stray continuation byte.
        int length = lead < 0x80                    ? 1
                     : lead >= 0xc2 && lead <= 0xdf ? 2
                     : lead >= 0xe0 && lead <= 0xef ? 3
                     : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                    : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1f
                     : length == 3 ? lead & 0x0f
                                   : lead & 0x07;
        for (int k = 1; k < length; ++k) {
            if (i + k >= text.size() || (byteAt(i + k) & 0xc0) != 0x80) {
                length = 0;
                break;
            }
            c = (c << 6) | (byteAt(i + k) & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid either.
        if (length == 0 || (length == 3 && (c < 0x800 || (c >= 0xd800 && c <= 0xdfff))) ||
            (length == 4 && (c < 0x10000 || c > 0x10ffff))) {
            out += wchar_t(0xfffd);
            // Only the lead byte is consumed, so each later byte of a broken sequence is judged
            // again: a truncated E2 82 gives two U+FFFD.
            ++i;
            continue;
        }
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            // 0x1F600 minus 0x10000 is 0xF600, split into D83D and DE00.
            out += wchar_t(0xd800 + ((c - 0x10000) >> 10));
            out += wchar_t(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            out += wchar_t(c);
        }
        i += length;
    }
    return out;
}

} // namespace WideText
