/*
 * Reads a file's version strings through any VersionInfoSource: an existence check, the size, then
 * one read of the whole block. The block is queried key by key under the same string-table path,
 * and only the FileVersion and ProductVersion answers are kept.
 */
#include "VersionStrings.h"

#include "VersionInfoSource.h"

#include <exception>

namespace VersionStrings {

// Built once on first call and shared; read walks it in this order.
const std::vector<std::wstring>& keys()
{
    static const std::vector<std::wstring> names = {
        L"CompanyName",    L"FileDescription", L"FileVersion",      L"InternalName",
        L"LegalCopyright", L"LegalTradeMarks", L"OriginalFileName", L"ProductName",
        L"ProductVersion", L"Comments",        L"AssemblyVersion",  L"AssemblyFileVersion",
    };
    return names;
}

void read(VersionInfoSource& source, const std::wstring& fileName, std::wstring& fileVersion,
          std::wstring& productVersion, const std::function<void(const std::wstring&)>& show)
{
    try {
        // An empty name shows "Unable to find " with nothing after it.
        if (fileName.empty() || !source.fileExists(fileName)) {
            show(L"Unable to find " + fileName);
            return;
        }
        const std::uint32_t size = source.size(fileName);
        if (size == 0) {
            fileVersion.clear();
            productVersion.clear();
            return;
        }
        const std::vector<unsigned char> block = source.read(fileName, size);
        for (const std::wstring& key : keys()) {
            std::wstring value;
            if (!source.queryValue(block, L"StringFileInfo\\040904E4\\" + key, value))
                continue;
            if (key == L"FileVersion")
                fileVersion = value;
            else if (key == L"ProductVersion")
                productVersion = value;
        }
    } catch (const std::exception&) {
        // Only std::exception and its subclasses are caught here; outputs a key had already set
        // keep their values.
        show(L"Error, attempting to get file version.");
    }
}

} // namespace VersionStrings
