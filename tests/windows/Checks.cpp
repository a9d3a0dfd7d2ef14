/*
 * Implements the check harness. beginCase names and counts cases, while verify and compare send
 * each failure through fail, which counts it and prints it under the current case name. exitStatus
 * prints the totals and turns the failure count into the exit code. Every check is reported under
 * m_case, so beginCase must come before the checks it should name.
 */
#include "Checks.h"

#include <algorithm>
#include <cstdio>

std::string printable(const std::wstring& text, size_t at)
{
    constexpr size_t shown = 60;
    // The 60-character window starts 30 characters before at when the text is longer than 60 and
    // at is past 30. For example, size 100 with at 50 gives characters 20 to 79, with "..." on
    // both sides.
    const size_t begin = text.size() > shown && at > shown / 2 ? at - shown / 2 : 0;
    const size_t end = std::min(text.size(), begin + shown);
    std::string out = begin > 0 ? "..." : "";
    for (size_t i = begin; i < end; ++i) {
        const unsigned long c = static_cast<unsigned long>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\x{%lx}", c);
            out += hex;
        }
    }
    if (end < text.size())
        out += "...";
    return out;
}

void Checks::beginCase(const std::string& name)
{
    m_case = name;
    ++m_cases;
}

bool Checks::verify(bool condition, const std::string& what)
{
    if (!condition)
        fail(what);
    return condition;
}

bool Checks::compare(const std::wstring& actual, const std::wstring& expected,
                     const std::string& what)
{
    if (actual == expected)
        return true;
    // This is the first differing index within the shorter length. When one text is a prefix of
    // the other, it is that shorter length: "ab" against "abc" gives 2.
    const size_t at =
        std::mismatch(actual.begin(), actual.begin() + std::min(actual.size(), expected.size()),
                      expected.begin())
            .first -
        actual.begin();
    fail(what + ": differs at " + std::to_string(at) + "\n    actual   (" +
         std::to_string(actual.size()) + " chars): \"" + printable(actual, at) +
         "\"\n    expected (" + std::to_string(expected.size()) + " chars): \"" +
         printable(expected, at) + "\"");
    return false;
}

void Checks::fail(const std::string& text)
{
    ++m_failures;
    std::printf("FAIL %s: %s\n", m_case.c_str(), text.c_str());
    std::fflush(stdout);
}

int Checks::exitStatus() const
{
    std::printf("%d cases, %d failed checks\n", m_cases, m_failures);
    return m_failures == 0 ? 0 : 1;
}
