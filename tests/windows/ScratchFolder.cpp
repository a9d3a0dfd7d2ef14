/*
 * Makes a uniquely named folder in the system temporary folder and lets tests write new files into
 * it. The whole tree is deleted on destruction. An empty m_path marks a folder that could not be
 * made, and the destructor then leaves the file system alone.
 */
#include "ScratchFolder.h"

#include <windows.h>

namespace {
// Deletes files and recurses into subfolders before removing the folder itself. No failure is
// reported, so anything still open stays behind.
void removeTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}
} // namespace

ScratchFolder::ScratchFolder()
{
    wchar_t temp[MAX_PATH + 1];
    // A return of 0 means failure, and one above MAX_PATH means the path did not fit the buffer;
    // both leave m_path empty.
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return;
    // Names take the form pqrs-<process id>-<attempt>. A name already taken makes CreateDirectoryW
    // fail, and the next attempt number is tried, up to 100.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = std::wstring(temp) + L"pqrs-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(attempt);
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            m_path = path;
            return;
        }
    }
}

ScratchFolder::~ScratchFolder()
{
    if (!m_path.empty())
        removeTree(m_path);
}

bool ScratchFolder::writeFile(const std::wstring& name, const std::string& text) const
{
    // CREATE_NEW fails on an existing file, so writeFile never overwrites.
    const HANDLE handle = CreateFileW(file(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(handle);
    return ok;
}
