#pragma once

#include <string>

// The current user's registry through the Win32 API, in plain C++ over wide strings; Registry
// is the program's Qt face of it on Windows.
namespace Win32Registry {

// The string value valueName of key\subkey under HKEY_CURRENT_USER. Both keys are opened for
// full access, as Medisoft's own keys are; a key that cannot be opened or a missing value gives
// an empty string. A value that is neither REG_SZ nor REG_EXPAND_SZ raises RegistryTypeError.
// Expandable strings come back as stored, without expanding variables; the text ends at the
// first NUL or at the end of the data, whichever comes first.
std::wstring readCurrentUserString(const std::wstring& key, const std::wstring& subkey,
                                   const std::wstring& valueName);

} // namespace Win32Registry
