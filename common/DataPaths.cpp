#include "DataPaths.h"

namespace {
wchar_t separator(PathConvention convention)
{
    return convention == PathConvention::Windows ? L'\\' : L'/';
}
} // namespace

namespace DataPaths {

PathConvention nativeConvention()
{
#ifdef _WIN32
    return PathConvention::Windows;
#else
    return PathConvention::Posix;
#endif
}

std::wstring normalize(const std::wstring& path, PathConvention convention)
{
    if (path.empty())
        return path;
    std::wstring result = path;
    if (result.back() != separator(convention))
        result += separator(convention);
    if (convention == PathConvention::Windows) {
        // Only a to z: a locale's upper-casing would also change accented letters and the
        // sharp s, which would name a different folder.
        for (wchar_t& c : result) {
            if (c >= L'a' && c <= L'z')
                c = wchar_t(c - L'a' + L'A');
        }
    }
    return result;
}

std::wstring dictionaryPath(const std::wstring& practiceDataPath)
{
    return practiceDataPath + L"mwddf.add";
}

std::wstring companionPath(const std::wstring& rootDataPath, PathConvention convention)
{
    return rootDataPath + L"Kestrowan" + separator(convention);
}

} // namespace DataPaths
