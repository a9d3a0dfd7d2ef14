/*
 * Checks what PathCheck reports for files and folders inside a scratch folder, where an empty
 * message means no problem. A table of paths is run through fileProblem or folderProblem and each
 * message is compared. Some paths are built from the scratch folder and others are used as
 * written. Then over-long paths and a file opened without sharing are checked. The table depends
 * on the files and folder written at the start.
 */
#include "Checks.h"
#include "PathCheck.h"
#include "ScratchFolder.h"

#include <windows.h>

namespace {
struct Case
{
    const char* name;
    std::wstring path; // relative to the scratch folder, unless it starts with "|"
    bool folder;       // checked as a folder rather than as a file
    std::wstring expected;
};
} // namespace

void testPathCheck(Checks& checks)
{
    const ScratchFolder scratch;
    checks.beginCase("scratch folder");
    // Without the folder every relative case would point somewhere else, so the test stops here.
    if (!checks.verify(!scratch.path().empty(), "a temporary folder made"))
        return;
    checks.verify(scratch.writeFile(L"mwddf.add", "dictionary"), "a file written");
    checks.verify(scratch.writeFile(L"caf\u00e9 \u00e4rzte.add", "dictionary"),
                  "a file with letters beyond ASCII written");
    checks.verify(CreateDirectoryW(scratch.file(L"Kestrowan").c_str(), nullptr) != 0,
                  "a folder made");
    // This separate file is the one held open without sharing in the last case.
    checks.verify(scratch.writeFile(L"held.add", "dictionary"), "a file to hold written");

    const std::wstring notFile = L"is a folder, not a file";
    const std::wstring device = L"is a device, not a file";
    // Paths starting with "|" bypass the scratch folder, so "|" alone checks the empty path.
    // Device names count even with an extension, inside a folder or with a trailing blank, but
    // COM10 and CONSOLE are ordinary names.
    const Case cases[] = {
        {"readable file", L"mwddf.add", false, L""},
        {"file named beyond ASCII", L"caf\u00e9 \u00e4rzte.add", false, L""},
        {"forward slashes", L"Kestrowan/../mwddf.add", false, L""},
        {"folder as a file", L"Kestrowan", false, notFile},
        {"missing file", L"missing.add", false, L"does not exist"},
        {"missing folder on the way", L"nowhere\\mwddf.add", false, L"does not exist"},
        {"file on the way", L"mwddf.add\\mwddf.add", false,
         L"cannot be reached: a part of its path is not a folder"},
        {"empty path", L"|", false, L"does not exist"},
        {"CON", L"|CON", false, device},
        {"nul in lower case", L"|nul", false, device},
        {"NUL with an extension, in a folder", L"NUL.add", false, device},
        {"COM1 with a trailing blank", L"COM1 ", false, device},
        {"LPT9", L"|lpt9", false, device},
        {"CONOUT$", L"|CONOUT$", false, device},
        {"device namespace", L"|\\\\.\\NUL", false, device},
        {"COM10 is a name like any other", L"COM10", false, L"does not exist"},
        {"CONSOLE is a name like any other", L"CONSOLE.add", false, L"does not exist"},
        {"readable folder", L"Kestrowan", true, L""},
        {"readable folder with its separator", L"Kestrowan\\", true, L""},
        {"file as a folder", L"mwddf.add", true, L"is a file, not a folder"},
        {"missing folder", L"Nowhere", true, L"does not exist"},
        {"device as a folder", L"|NUL", true, L"is a device, not a folder"},
    };
    for (const Case& c : cases) {
        checks.beginCase(std::string("path check: ") + c.name);
        // rfind at position 0 tests only for a leading "|". For example, "|nul" becomes "nul",
        // while "NUL.add" becomes the scratch folder path joined with "NUL.add".
        const std::wstring path =
            c.path.rfind(L"|", 0) == 0 ? c.path.substr(1) : scratch.file(c.path);
        checks.compare(c.folder ? PathCheck::folderProblem(path) : PathCheck::fileProblem(path),
                       c.expected, "problem");
    }

    std::wstring manyFolders;
    // Adds 201-character steps until the length passes 33000, ending at 165 steps or 33165
    // characters. That is beyond the 32767-character limit for extended paths. The other path has
    // a single 300-character part, beyond the 255 allowed per component.
    while (manyFolders.size() < 33000)
        manyFolders += std::wstring(200, L'd') + L"\\";
    for (const std::wstring& tooLong :
         {scratch.file(std::wstring(300, L'x') + L"\\mwddf.add"), scratch.file(manyFolders)}) {
        checks.beginCase("path check: a path too long for the system, " +
                         std::to_string(tooLong.size()) + " characters");
        checks.compare(PathCheck::fileProblem(tooLong), L"cannot be reached: its path is too long",
                       "problem");
    }

    checks.beginCase("path check: a file another program holds without sharing");
    // Share mode 0 makes every other open of the file fail while holder stays open, which
    // fileProblem must report as unreadable.
    const HANDLE holder = CreateFileW(scratch.file(L"held.add").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (checks.verify(holder != INVALID_HANDLE_VALUE, "held")) {
        const std::wstring problem = PathCheck::fileProblem(scratch.file(L"held.add"));
        const std::wstring expected = L"cannot be read (";
        // Only the start of the message is fixed. The system's reason varies, so the rest is
        // checked for at least one character before a closing parenthesis.
        checks.compare(problem.substr(0, expected.size()), expected, "problem");
        checks.verify(problem.size() > expected.size() + 1 && problem.back() == L')',
                      "the system's reason in parentheses: " + printable(problem));
        CloseHandle(holder);
    }
}
