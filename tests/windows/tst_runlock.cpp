/*
 * Tests RunLockFile in four situations. A lock is taken and let go within this process, and a
 * second lock in the same process must wait, call its pump callback and fail. A lock is held by a
 * child copy of this program, and a folder stands where the lock file goes. tryTake turns each
 * outcome into a message, empty on success. LockHolder starts the child in the holdlock mode that
 * holdLock serves.
 */
#include "Checks.h"
#include "RunLockFile.h"
#include "ScratchFolder.h"

#include <cstring>
#include <memory>
#include <windows.h>

namespace {
// A lock that waited in vain reports this prefix followed by the results file path.
const std::wstring inUse = L"The results file is in use by another run: ";

struct Paths
{
    std::wstring results;
    std::wstring lock;
};

Paths pathsIn(const ScratchFolder& folder)
{
    return {folder.file(L"PQRSTemp.adt"), folder.file(L"PQRSTemp.adt.lock")};
}

// Takes the lock with the given wait; the message of the error when it could not.
std::wstring tryTake(const Paths& paths, int waitMilliseconds, int* pumps = nullptr,
                     std::unique_ptr<RunLockFile>* keep = nullptr)
{
    try {
        auto lock =
            std::make_unique<RunLockFile>(paths.lock, paths.results, waitMilliseconds, [pumps] {
                if (pumps)
                    ++*pumps;
            });
        // Without keep, the unique_ptr dies at the end of the try block, so the lock is let go
        // before tryTake returns.
        if (keep)
            *keep = std::move(lock);
        return std::wstring();
    } catch (const RunLockError& error) {
        return error.message();
    }
}

// This test program started again as "holdlock LOCK RESULTS": takes the lock, says "locked" on
// its standard output and waits to be ended.
class LockHolder
{
public:
    explicit LockHolder(const Paths& paths)
    {
        // Inheritable, so that the child can receive the pipe's write end as its standard output.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE childOut = nullptr;
        if (!CreatePipe(&m_out, &childOut, &inherit, 0))
            return;
        // The read end is kept out of the child, so only this process reads from the pipe.
        SetHandleInformation(m_out, HANDLE_FLAG_INHERIT, 0);
        wchar_t self[MAX_PATH + 1];
        GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
        // The paths are quoted so that blanks in the temporary folder survive the child's
        // command-line parsing in main.
        std::wstring command = L"\"" + std::wstring(self) + L"\" holdlock \"" + paths.lock +
                               L"\" \"" + paths.results + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = childOut;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        // CreateProcessW may modify its command-line buffer, so a writable string is passed. The
        // thread handle is closed at once because only the process handle is used.
        if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &m_process))
            CloseHandle(m_process.hThread);
        else
            m_process.hProcess = nullptr;
        // Closing this copy of the write end leaves the child as the only writer. ReadFile in
        // holds then fails instead of blocking once the child ends.
        CloseHandle(childOut);
    }

    ~LockHolder()
    {
        end();
        if (m_out)
            CloseHandle(m_out);
    }

    // Whether the holder said it holds the lock; false when it ended or failed first.
    bool holds()
    {
        std::string said;
        char c;
        DWORD got = 0;
        // Reads one byte at a time up to the first newline. A failed read or the end of the pipe
        // stops early, so a child that printed an error and exited yields something other than
        // "locked".
        while (m_process.hProcess && ReadFile(m_out, &c, 1, &got, nullptr) && got == 1 && c != '\n')
            said += c;
        return said == "locked";
    }

    // Ends the holder as a crash would, without letting it close anything itself.
    bool end()
    {
        if (!m_process.hProcess)
            return false;
        // TerminateProcess skips the child's destructors, so only the system releases its lock, as
        // it would after a crash.
        TerminateProcess(m_process.hProcess, 3);
        const bool ended = WaitForSingleObject(m_process.hProcess, INFINITE) == WAIT_OBJECT_0;
        CloseHandle(m_process.hProcess);
        m_process.hProcess = nullptr;
        return ended;
    }

private:
    HANDLE m_out = nullptr;
    PROCESS_INFORMATION m_process = {};
};
} // namespace

int holdLock(const wchar_t* lockPath, const wchar_t* resultsFile)
{
    try {
        // No pump callback is given; the 10000 ms wait is the one the parent also uses after
        // ending a holder.
        const RunLockFile lock(lockPath, resultsFile, 10000, nullptr);
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "locked\n", 7, &written, nullptr);
        // Holds the lock until the parent terminates this process, so the return below is reached
        // only after a RunLockError.
        Sleep(INFINITE);
    } catch (const RunLockError& error) {
        DWORD written = 0;
        // The error text goes out without a newline. holds then reads it up to the end of the pipe
        // and returns false.
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), error.what(), DWORD(std::strlen(error.what())),
                  &written, nullptr);
    }
    return 1;
}

void testRunLock(Checks& checks)
{
    const ScratchFolder folder;
    checks.beginCase("scratch folder");
    if (!checks.verify(!folder.path().empty(), "a temporary folder made"))
        return;
    const Paths paths = pathsIn(folder);

    checks.beginCase("taken, let go, and the file stays");
    // Taking the lock twice in a row shows that destroying the first RunLockFile let the lock go
    // while keeping its file.
    checks.compare(tryTake(paths, 0), L"", "first lock");
    checks.verify(GetFileAttributesW(paths.lock.c_str()) != INVALID_FILE_ATTRIBUTES,
                  "the lock file stays once let go");
    checks.compare(tryTake(paths, 0), L"", "taken again once let go");

    {
        checks.beginCase("a second run in the same program waits, then fails");
        std::unique_ptr<RunLockFile> first;
        checks.compare(tryTake(paths, 0, nullptr, &first), L"", "first lock");
        int pumps = 0;
        // Both locks live in one process, so the lock must refuse its own process too. The 200 ms
        // wait gives the pump callback time to run.
        checks.compare(tryTake(paths, 200, &pumps), inUse + paths.results, "second lock");
        checks.verify(pumps > 0, "events pumped while waiting");

        checks.beginCase("another program reads the lock file while it is held");
        // A byte of its own to read: an empty file would read nothing whatever the lock covers.
        const HANDLE writer =
            CreateFileW(paths.lock.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        checks.verify(writer != INVALID_HANDLE_VALUE &&
                          WriteFile(writer, "x", 1, &written, nullptr) && written == 1,
                      "a byte written into the lock file while it is held");
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        const HANDLE reader =
            CreateFileW(paths.lock.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (checks.verify(reader != INVALID_HANDLE_VALUE, "opened for reading")) {
            char buffer[16];
            DWORD got = 0;
            // Reading back the single byte shows the held lock leaves the file readable to others.
            checks.verify(ReadFile(reader, buffer, sizeof buffer, &got, nullptr) != 0 && got == 1,
                          "read while locked");
            CloseHandle(reader);
        }
    }

    {
        checks.beginCase("a run in another process holds the lock until that process ends");
        LockHolder holder(paths);
        if (checks.verify(holder.holds(), "the other process took the lock")) {
            int pumps = 0;
            checks.compare(tryTake(paths, 300, &pumps), inUse + paths.results,
                           "lock while the other process holds it");
            checks.verify(pumps > 0, "events pumped while waiting");
            checks.verify(holder.end(), "the other process ended");
            // The system lets go of a dead process's locks soon, not at once: the usual wait.
            checks.compare(tryTake(paths, 10000), L"", "lock once the other process ended");
        }
    }

    checks.beginCase("a folder where the lock file should be");
    const Paths blocked = {folder.file(L"blocked.adt"), folder.file(L"blocked.adt.lock")};
    // A folder at the lock path makes the lock file impossible to open. That must come back as a
    // RunLockError naming the lock path, with the system's reason in parentheses.
    CreateDirectoryW(blocked.lock.c_str(), nullptr);
    const std::wstring message = tryTake(blocked, 0);
    const std::wstring expected =
        L"The lock file of the results cannot be opened: " + blocked.lock + L" (";
    checks.compare(message.substr(0, expected.size()), expected, "message");
    checks.verify(message.size() > expected.size() + 1 && message.back() == L')',
                  "the system's reason in parentheses: " + printable(message));
}
