#pragma once

#include "RunLockFile.h"

// What RunLockFile needs of the system; one implementation per platform. Internal to common/.
namespace RunLockPlatform {

enum class Attempt {
    Locked,
    Busy, // another holder has the lock
    Failed,
};

// Opens path for reading and writing, creating it when missing, never through a symbolic link
// and not inherited by child processes. False with the system's reason when it cannot.
bool open(const std::wstring& path, RunLockFile::Handle& handle, std::wstring& reason);
// Tries once to take the exclusive lock; the system's reason when it Failed.
Attempt tryLock(RunLockFile::Handle handle, std::wstring& reason);
void close(RunLockFile::Handle handle);
void sleepMilliseconds(int milliseconds);

} // namespace RunLockPlatform
