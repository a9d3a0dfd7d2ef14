/*
 * Says in words for the user why a path cannot be used as a readable file or folder, and returns
 * an empty string when it can. problem() checks in order: an empty path, a failed stat() with its
 * errno put into words, an entry of the wrong kind, and then permission through access().
 */
#include "PathCheckPlatform.h"

#include "WideText.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace PathCheck;

std::wstring systemReason(int error)
{
    return WideText::fromUtf8(std::strerror(error));
}

// Why stat() failed: the thing is missing, or something on the way to it is in the way.
std::wstring unreachable(int error)
{
    switch (error) {
    case ENOENT:
        return Words::missing();
    case ENAMETOOLONG:
        return Words::pathTooLong();
    case ENOTDIR:
        return Words::partNotFolder();
    default:
        return Words::unreachable(systemReason(error));
    }
}

std::wstring kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return L"a folder";
    if (S_ISFIFO(mode))
        return L"a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return L"a device";
    if (S_ISSOCK(mode))
        return L"a socket";
    if (S_ISREG(mode))
        return L"a file";
    return L"not a file";
}

} // namespace

std::wstring PathCheck::problem(const std::wstring& path, bool folder)
{
    if (path.empty())
        return Words::missing();
    const std::string name = WideText::toUtf8(path);
    struct stat info;
    // stat() follows symbolic links, so a link is judged by what it leads to.
    if (::stat(name.c_str(), &info) != 0)
        return unreachable(errno);
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return Words::wrongKind(kindOf(info.st_mode), folder);
    // A folder needs search permission as well as read permission before it can be listed and
    // entered.
    if (::access(name.c_str(), folder ? R_OK | X_OK : R_OK) != 0)
        return Words::unreadable(systemReason(errno));
    return std::wstring();
}
