#pragma once

#include <string>

// A small check harness for the Windows tests, which build without Qt: checks belong to a
// named case, a failure prints the case, what differed and where, and the program's exit
// status says whether anything failed.
class Checks
{
public:
    // Names the case the following checks belong to.
    void beginCase(const std::string& name);

    bool verify(bool condition, const std::string& what);
    bool compare(const std::wstring& actual, const std::wstring& expected, const std::string& what);

    // Prints the count of cases and failures; 0 when nothing failed.
    int exitStatus() const;

private:
    void fail(const std::string& text);

    std::string m_case;
    int m_cases = 0;
    int m_failures = 0;
};

// Printable ASCII as is, anything else as \x{hex}, long texts shortened around position at.
std::string printable(const std::wstring& text, size_t at = 0);
