/*
 * Maps the file and folder checks onto one platform-specific problem function. It also supplies
 * the shared message fragments that both platform implementations combine into their results.
 */
#include "PathCheckPlatform.h"

namespace PathCheck {

std::wstring fileProblem(const std::wstring& path)
{
    return problem(path, false);
}

std::wstring folderProblem(const std::wstring& path)
{
    return problem(path, true);
}

namespace Words {

std::wstring missing()
{
    return L"does not exist";
}

std::wstring pathTooLong()
{
    return L"cannot be reached: its path is too long";
}

std::wstring partNotFolder()
{
    return L"cannot be reached: a part of its path is not a folder";
}

// The system's reason is inserted as given, between parentheses.
std::wstring unreachable(const std::wstring& reason)
{
    return L"cannot be reached (" + reason + L")";
}

std::wstring unreadable(const std::wstring& reason)
{
    return L"cannot be read (" + reason + L")";
}

std::wstring wrongKind(const std::wstring& kind, bool wantedFolder)
{
    // For example, kind "a device" with a folder wanted gives "is a device, not a folder".
    return L"is " + kind + (wantedFolder ? L", not a folder" : L", not a file");
}

} // namespace Words

} // namespace PathCheck
