#pragma once

#include <string>

// The system's own text for a Win32 error code, as FormatMessageW gives it in the user's
// language ("Access is denied."), without the line break at its end; "error N" when the system
// has no text for it.
std::wstring win32ErrorText(unsigned long code);
