#pragma once

#include <functional>
#include <string>
#include <vector>

class VersionInfoSource;

// The file and product version of a file's "040904E4" string table, in plain C++ over wide
// strings; Parvelin's ReadVersionStrings is the program's Qt face of it.
namespace VersionStrings {

// The twelve standard version-information keys, in the order they are queried.
const std::vector<std::wstring>& keys();

// Shows "Unable to find <name>" for a missing file (or a folder) and leaves both outputs alone;
// a file without version information empties both; a file without the string table leaves
// them as they were. Any error while reading is shown as "Error, attempting to get file
// version." and not rethrown; whatever was already set stays set.
void read(VersionInfoSource& source, const std::wstring& fileName, std::wstring& fileVersion,
          std::wstring& productVersion, const std::function<void(const std::wstring&)>& show);

} // namespace VersionStrings
