#pragma once

#include <stdexcept>
#include <string>

// A registry value that exists but is neither a plain nor an expandable string, raised by the
// plain C++ registry reader of Windows. The program's registry layer turns it into its
// RegistryError with the same text.
class RegistryTypeError : public std::runtime_error
{
public:
    explicit RegistryTypeError(const std::wstring& valueName);

    // The text a user reads: "Invalid data type for '<value name>'". what() is its UTF-8 form.
    static std::wstring messageFor(const std::wstring& valueName);
    const std::wstring& message() const { return m_message; }

private:
    std::wstring m_message;
};
