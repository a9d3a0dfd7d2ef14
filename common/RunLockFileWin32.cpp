#include "RunLockPlatform.h"

#include "Win32ErrorText.h"

#include <windows.h>

namespace {
// The lock covers one byte far past any end the file will have: Windows locks are mandatory,
// so a lock on the file's bytes would keep other programs from reading it.
constexpr DWORD kLockOffsetHigh = 0x40000000;

HANDLE toHandle(RunLockFile::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}
} // namespace

namespace RunLockPlatform {

bool open(const std::wstring& path, RunLockFile::Handle& handle, std::wstring& reason)
{
    // Others may read and write it (a waiting run opens it too), not delete or rename it. The
    // handle is not inherited. A link is opened as itself, then refused.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = win32ErrorText(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) {
        reason = win32ErrorText(GetLastError());
        CloseHandle(file);
        return false;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        reason = win32ErrorText(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY
                                    ? ERROR_ACCESS_DENIED
                                    : ERROR_CANT_ACCESS_FILE);
        CloseHandle(file);
        return false;
    }
    handle = reinterpret_cast<RunLockFile::Handle>(file);
    return true;
}

Attempt tryLock(RunLockFile::Handle handle, std::wstring& reason)
{
    OVERLAPPED where = {};
    where.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(toHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &where))
        return Attempt::Locked;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return Attempt::Busy;
    reason = win32ErrorText(error);
    return Attempt::Failed;
}

void close(RunLockFile::Handle handle)
{
    // Closing the handle lets its lock go, as does the end of the process.
    CloseHandle(toHandle(handle));
}

void sleepMilliseconds(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

} // namespace RunLockPlatform
