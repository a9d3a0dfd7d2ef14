/*
 * The POSIX side of RunLockPlatform: the lock file is opened with open() and locked with a
 * non-blocking flock(), and errors come back in reason as strerror text.
 */
#include "RunLockPlatform.h"

#include "WideText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace RunLockPlatform {

bool open(const std::wstring& path, RunLockFile::Handle& handle, std::wstring& reason)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and a newly created file
    // gets mode 0600 before the umask.
    const int fd =
        ::open(WideText::toUtf8(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        reason = WideText::fromUtf8(std::strerror(errno));
        return false;
    }
    handle = fd;
    return true;
}

Attempt tryLock(RunLockFile::Handle handle, std::wstring& reason)
{
    if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0)
        return Attempt::Locked;
    const int error = errno;
    // An interrupted call counts as busy, so the caller just tries again.
    if (error == EWOULDBLOCK || error == EINTR)
        return Attempt::Busy;
    reason = WideText::fromUtf8(std::strerror(error));
    return Attempt::Failed;
}

void close(RunLockFile::Handle handle)
{
    ::close(static_cast<int>(handle));
}

void sleepMilliseconds(int milliseconds)
{
    // Example: 1500 ms becomes 1 s and 500,000,000 ns.
    const struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    ::nanosleep(&pause, nullptr);
}

} // namespace RunLockPlatform
