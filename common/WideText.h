#pragma once

#include <string>

// Between the wide strings of the plain C++ layers and UTF-8. wchar_t holds UTF-16 on Windows
// and UTF-32 elsewhere.
namespace WideText {

// A lone surrogate becomes U+FFFD.
std::string toUtf8(const std::wstring& text);
// A byte that does not start or continue a valid sequence becomes U+FFFD.
std::wstring fromUtf8(const std::string& text);

} // namespace WideText
