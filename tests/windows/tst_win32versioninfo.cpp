/*
 * Tests reading version strings and the raw VERSIONINFO resource through VersionStrings and
 * Win32VersionInfo, with the test program's own resource as the case that must yield versions.
 * ScratchFolder writes throwaway files that must not yield versions. A neighbouring
 * otherlanguage.exe stands for a program whose only string table is another one. Each case seeds
 * both outputs with "untouched" so the checks can tell a value read, a value cleared and a value
 * never written apart. testVersionInfo creates the scratch folder first, so its files exist for
 * every case and are deleted only after both groups finish.
 */
#include "Checks.h"
#include "VersionStrings.h"
#include "Win32VersionInfo.h"

#include <cstdio>
#include <windows.h>

namespace {
// Adjacent literal concatenation with the empty L"" makes the narrow macro text a wide string.
const std::wstring fileVersion = L"" EXPECTED_FILE_VERSION;
const std::wstring productVersion = L"" EXPECTED_PRODUCT_VERSION;
const std::wstring untouched = L"untouched";

std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
        // GetModuleFileNameW returns the buffer size when the name is cut short, so only a length
        // below the size proves the whole name fit; otherwise the buffer doubles, e.g. 260 to 520,
        // and the call repeats.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring folderOf(const std::wstring& path)
{
    // Keeps the trailing backslash so a file name can be appended directly: C:\t\a.exe gives
    // C:\t\. With no backslash, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// A folder of its own under the temporary folder, removed with what it holds.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        // The process id in the name keeps runs in different processes apart; the trailing
        // backslash lets write and the cases append names directly.
        m_path = std::wstring(temp) + L"kestrowan-versioninfo-" +
                 std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    // Only the files that write recorded are deleted before the folder itself is removed.
    ~ScratchFolder()
    {
        for (const std::wstring& file : m_files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& path() const { return m_path; }

    // Returns the full path whether or not creation succeeded; only a created file is recorded for
    // deletion.
    std::wstring write(const std::wstring& name, const std::string& bytes)
    {
        const std::wstring file = m_path + name;
        const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (handle != INVALID_HANDLE_VALUE) {
            WriteFile(handle, bytes.data(), DWORD(bytes.size()), &written, nullptr);
            CloseHandle(handle);
            m_files.push_back(file);
        }
        return file;
    }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_files;
};

// Versions means both strings read from the file; Emptied, both set to empty; Untouched, both left
// as given; UnableToFind, both left as given plus one "Unable to find" message naming the file.
enum class Outcome { Versions, Emptied, Untouched, UnableToFind };

struct FileCase
{
    const char* name;
    std::wstring fileName;
    Outcome outcome;
};

std::wstring dotted(DWORD high, DWORD low)
{
    // HIWORD takes the upper 16 bits and LOWORD the lower, so high 0x00010002 and low 0x00030004
    // give 1.2.3.4.
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
           std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
}

void readVersionStrings(Checks& checks, ScratchFolder& scratch)
{
    // Looked for beside the test program, in its own folder, not in the scratch folder.
    const std::wstring otherLanguage = folderOf(ownPath()) + L"otherlanguage.exe";
    // The text file holds what looks like a version line, so it passes only if read does not take
    // plain text for a resource. The folder path, with its trailing backslash, and the empty name
    // are expected to report that they cannot be found, like a missing file.
    const std::vector<FileCase> cases = {
        {"the test program itself", ownPath(), Outcome::Versions},
        {"text file", scratch.write(L"notes.txt", "FileVersion=9.9.9.9\r\n"), Outcome::Emptied},
        {"empty file", scratch.write(L"empty.dll", ""), Outcome::Emptied},
        {"program with another string table only", otherLanguage, Outcome::Untouched},
        {"missing file", scratch.path() + L"missing.exe", Outcome::UnableToFind},
        {"folder", scratch.path(), Outcome::UnableToFind},
        {"empty name", L"", Outcome::UnableToFind},
    };
    Win32VersionInfo win32;
    for (const FileCase& c : cases) {
        checks.beginCase(std::string("version strings: ") + c.name);
        // Seeded with a marker rather than left empty, so that clearing a value and leaving it
        // alone give different results.
        std::wstring file = untouched;
        std::wstring product = untouched;
        std::vector<std::wstring> messages;
        VersionStrings::read(win32, c.fileName, file, product,
                             [&messages](const std::wstring& text) { messages.push_back(text); });

        // The defaults expect no change and no message; each outcome below overrides only what
        // differs, and Untouched overrides nothing.
        std::wstring expectedFile = untouched;
        std::wstring expectedProduct = untouched;
        std::vector<std::wstring> expectedMessages;
        switch (c.outcome) {
        case Outcome::Versions:
            expectedFile = fileVersion;
            expectedProduct = productVersion;
            break;
        case Outcome::Emptied:
            expectedFile.clear();
            expectedProduct.clear();
            break;
        case Outcome::Untouched:
            // Not vacuous: the file does carry version information.
            checks.verify(win32.size(c.fileName) > 0, "the file has version information");
            break;
        case Outcome::UnableToFind:
            expectedMessages.push_back(L"Unable to find " + c.fileName);
            break;
        }
        checks.compare(file, expectedFile, "FileVersion");
        checks.compare(product, expectedProduct, "ProductVersion");
        // The count is checked on its own, and the loop compares only the messages both lists
        // have, so a wrong count still reports which leading texts differ.
        checks.verify(messages.size() == expectedMessages.size(),
                      std::to_string(messages.size()) + " messages shown, expected " +
                          std::to_string(expectedMessages.size()));
        for (size_t i = 0; i < messages.size() && i < expectedMessages.size(); ++i)
            checks.compare(messages[i], expectedMessages[i], "message");
    }
}

// What the VERSIONINFO resource of the test program holds, read through our functions.
void ownResource(Checks& checks)
{
    Win32VersionInfo win32;
    checks.beginCase("resource: string table 040904E4");
    const std::uint32_t size = win32.size(ownPath());
    // Returns early because a block of size zero leaves nothing to query.
    if (!checks.verify(size > 0, "the test program has version information"))
        return;
    const std::vector<unsigned char> block = win32.read(ownPath(), size);
    for (const std::wstring& key : VersionStrings::keys()) {
        std::wstring value = untouched;
        const bool found = win32.queryValue(block, L"StringFileInfo\\040904E4\\" + key, value);
        const std::string name(key.begin(), key.end());
        checks.verify(found, name + " present");
        // Every key VersionStrings reads must exist in table 040904E4; only FileVersion and
        // ProductVersion carry values, and the rest are expected to be empty strings.
        const std::wstring expected = key == L"FileVersion"      ? fileVersion
                                      : key == L"ProductVersion" ? productVersion
                                                                 : L"";
        checks.compare(value, expected, name);
    }
    std::wstring value;
    checks.verify(!win32.queryValue(block, L"StringFileInfo\\040904B0\\FileVersion", value),
                  "no other string table");
    // A block of the right size but all zero bytes must yield no value, so a success cannot come
    // from the size alone.
    checks.verify(!win32.queryValue(std::vector<unsigned char>(size, 0),
                                    L"StringFileInfo\\040904E4\\FileVersion", value),
                  "a zero-filled block holds nothing");

    checks.beginCase("resource: fixed file information");
    void* data = nullptr;
    UINT length = 0;
    // The path "\\" asks VerQueryValueW for the root block, the VS_FIXEDFILEINFO; the length check
    // guards the cast below.
    if (!checks.verify(VerQueryValueW(block.data(), L"\\", &data, &length) && data &&
                           length >= sizeof(VS_FIXEDFILEINFO),
                       "fixed file information present"))
        return;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(data);
    checks.verify(fixed->dwSignature == 0xfeef04bd, "signature");
    checks.compare(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), fileVersion,
                   "fixed file version");
    // Both fixed numbers carry the file version; only the strings tell the product version.
    checks.compare(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), fileVersion,
                   "fixed product version");
}
} // namespace

void testVersionInfo(Checks& checks)
{
    // Created before the cases and destroyed after both groups, so the scratch files exist for
    // every read.
    ScratchFolder scratch;
    ownResource(checks);
    readVersionStrings(checks, scratch);
}
