#include "PathCheckPlatform.h"

#include "Win32ErrorText.h"

#include <windows.h>

namespace {
using namespace PathCheck;

wchar_t upper(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
}

// A name Windows gives to a device in every folder: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9, CONIN$ and CONOUT$, in any case, also with an extension or trailing blanks ("nul.txt",
// "CON "); or a path in the device namespace (\\.\...).
bool isDeviceName(const std::wstring& path)
{
    if (path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"//./", 0) == 0)
        return true;
    const size_t slash = path.find_last_of(L"\\/:");
    std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    for (wchar_t& c : name)
        c = upper(c);
    if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" || name == L"CONIN$" ||
        name == L"CONOUT$")
        return true;
    return name.size() == 4 && (name.rfind(L"COM", 0) == 0 || name.rfind(L"LPT", 0) == 0) &&
           name[3] >= L'1' && name[3] <= L'9';
}

// No file system of Windows takes a name longer than 255 characters, nor the system a path
// longer than 32,767; what the system answers for one differs from version to version.
bool isTooLong(const std::wstring& path)
{
    if (path.size() > 32767)
        return true;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find_first_of(L"\\/", start);
        if ((end == std::wstring::npos ? path.size() : end) - start > 255)
            return true;
        if (end == std::wstring::npos)
            return false;
        start = end + 1;
    }
}

bool isFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows says "path not found" both when a folder on the way is missing and when it is a file;
// POSIX tells the two apart, and so do the words here.
std::wstring pathNotFound(const std::wstring& path)
{
    size_t end = path.find_last_of(L"\\/");
    while (end != std::wstring::npos && end > 0) {
        const std::wstring part = path.substr(0, end);
        if (isFile(part))
            return Words::partNotFolder();
        end = path.find_last_of(L"\\/", end - 1);
    }
    return Words::missing();
}

std::wstring unreachable(const std::wstring& path, DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return Words::missing();
    case ERROR_PATH_NOT_FOUND:
        return pathNotFound(path);
    case ERROR_FILENAME_EXCED_RANGE:
        return Words::pathTooLong();
    case ERROR_DIRECTORY:
        return Words::partNotFolder();
    default:
        return Words::unreachable(win32ErrorText(error));
    }
}

// Opens the thing for reading as the program will, through links: folders need backup
// semantics to be opened at all.
HANDLE openForReading(const std::wstring& path, bool folder)
{
    return CreateFileW(path.c_str(), folder ? FILE_LIST_DIRECTORY : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
}

std::wstring kindWord(DWORD attributes)
{
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? L"a folder" : L"a file";
}

} // namespace

std::wstring PathCheck::problem(const std::wstring& path, bool folder)
{
    if (path.empty())
        return Words::missing();
    if (isDeviceName(path))
        return Words::wrongKind(L"a device", folder);
    if (isTooLong(path))
        return Words::pathTooLong();
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info))
        return unreachable(path, GetLastError());
    DWORD attributes = info.dwFileAttributes;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link && folder != ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0))
        return Words::wrongKind(kindWord(attributes), folder);
    const HANDLE handle = openForReading(path, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return unreachable(path, error); // a link that leads nowhere
        return Words::unreadable(win32ErrorText(error));
    }
    // A link's own attributes say little: what it leads to decides.
    BY_HANDLE_FILE_INFORMATION target;
    if (GetFileInformationByHandle(handle, &target))
        attributes = target.dwFileAttributes;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_CHAR)
        return Words::wrongKind(L"a device", folder);
    if (type == FILE_TYPE_PIPE)
        return Words::wrongKind(L"a FIFO", folder);
    if (folder != ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0))
        return Words::wrongKind(kindWord(attributes), folder);
    return std::wstring();
}
