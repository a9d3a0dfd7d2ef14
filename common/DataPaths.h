#pragma once

#include <string>

// The data folder paths the start-up gate builds from the registry values, in plain C++ over
// wide strings so that the Windows rules can also be checked in a build without Qt.

enum class PathConvention { Windows, Posix };

namespace DataPaths {

// The convention of the system the program was built for.
PathConvention nativeConvention();

// A data folder with its trailing separator. Windows: ends in a backslash, the letters a to z
// upper-cased and every other character left alone. Posix: ends in a slash, case kept, since
// the file system is case-sensitive. An empty path stays empty.
std::wstring normalize(const std::wstring& path, PathConvention convention);

// The practice's data dictionary in a normalised practice folder; the file name keeps its case.
std::wstring dictionaryPath(const std::wstring& practiceDataPath);

// The companion folder in a normalised root data folder, with its trailing separator.
std::wstring companionPath(const std::wstring& rootDataPath, PathConvention convention);

} // namespace DataPaths
