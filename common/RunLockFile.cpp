/*
 * Takes the exclusive run lock through RunLockPlatform. It opens the lock file, then calls tryLock
 * every 10 ms until the lock is taken, an attempt fails or waitMilliseconds have passed, calling
 * pump between tries. RunLockError keeps the wide message, and what() holds its UTF-8 form.
 */
#include "RunLockFile.h"

#include "RunLockPlatform.h"
#include "WideText.h"

#include <chrono>

RunLockFile::RunLockFile(const std::wstring& lockPath, const std::wstring& resultsFile,
                         int waitMilliseconds, const std::function<void()>& pump)
{
    std::wstring reason;
    if (!RunLockPlatform::open(lockPath, m_handle, reason))
        throw RunLockError(L"The lock file of the results cannot be opened: " + lockPath + L" (" +
                           reason + L")");
    // steady_clock means a change to the wall clock cannot stretch or shorten the wait. With
    // waitMilliseconds 0, the first Busy answer already throws.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        switch (RunLockPlatform::tryLock(m_handle, reason)) {
        case RunLockPlatform::Attempt::Locked:
            return;
        case RunLockPlatform::Attempt::Failed:
            // A constructor that throws runs no destructor, so each exit by exception closes the
            // handle itself.
            RunLockPlatform::close(m_handle);
            throw RunLockError(L"The lock file of the results cannot be locked: " + lockPath +
                               L" (" + reason + L")");
        case RunLockPlatform::Attempt::Busy:
            break;
        }
        if (std::chrono::steady_clock::now() - start >=
            std::chrono::milliseconds(waitMilliseconds)) {
            RunLockPlatform::close(m_handle);
            throw RunLockError(L"The results file is in use by another run: " + resultsFile);
        }
        if (pump) {
            try {
                pump();
            } catch (...) {
                RunLockPlatform::close(m_handle); // no destructor runs for this object
                throw;
            }
        }
        RunLockPlatform::sleepMilliseconds(10);
    }
}

RunLockFile::~RunLockFile()
{
    // The file stays: removing it could let a waiting run lock a file that is no longer the one
    // the next run opens.
    RunLockPlatform::close(m_handle);
}

RunLockError::RunLockError(const std::wstring& message)
    : std::runtime_error(WideText::toUtf8(message)), m_message(message)
{
}
