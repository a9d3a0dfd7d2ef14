#pragma once

#include <QString>
#include <functional>
#include <memory>

class RunLockFile;

// Held by a run for its whole length, so that two runs on one results file, in one program or
// in two (the desktop and pqrs-batch), never rebuild it at once. The lock is the system's lock
// on the file "<results file>.lock" beside it: it goes with the process that holds it, however
// that process ends, and the file itself stays.
class RunLock
{
public:
    // Waits while another run holds the lock, calling pump between tries, and fails naming the
    // results file once waitMilliseconds have passed.
    RunLock(const QString& resultsFile, int waitMilliseconds, const std::function<void()>& pump);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    static QString lockFileName(const QString& resultsFile);

private:
    std::unique_ptr<RunLockFile> m_file;
};
