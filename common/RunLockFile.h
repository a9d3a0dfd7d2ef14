#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// The system's exclusive lock on the lock file beside a results file, in plain C++ over wide
// strings: flock() on POSIX systems (RunLockFilePosix.cpp), LockFileEx on Windows
// (RunLockFileWin32.cpp). The lock goes with the process that holds it, however that process
// ends; the file itself stays, and other programs can still open and read it. RunLock is the
// program's Qt face of it.
class RunLockFile
{
public:
    // Opens lockPath, creating it when missing, and takes its lock, waiting while another
    // holder keeps it and calling pump between tries. Throws RunLockError when the file cannot
    // be opened or locked, and once waitMilliseconds have passed, naming resultsFile. Both
    // paths are used as given, in the system's own separators.
    RunLockFile(const std::wstring& lockPath, const std::wstring& resultsFile, int waitMilliseconds,
                const std::function<void()>& pump);
    // Closing lets the lock go.
    ~RunLockFile();
    RunLockFile(const RunLockFile&) = delete;
    RunLockFile& operator=(const RunLockFile&) = delete;

    // The handle the system gave: a file descriptor, or a Windows HANDLE.
    using Handle = std::intptr_t;

private:
    Handle m_handle;
};

// Why the run lock could not be taken, worded for the user. what() is its UTF-8 form.
class RunLockError : public std::runtime_error
{
public:
    explicit RunLockError(const std::wstring& message);
    const std::wstring& message() const { return m_message; }

private:
    std::wstring m_message;
};
