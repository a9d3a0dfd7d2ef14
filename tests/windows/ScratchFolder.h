#pragma once

#include <string>

// A folder of its own under the Wine prefix's temporary folder, removed with what it holds when
// the fixture goes.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, without a separator at its end; empty when it could not be made.
    const std::wstring& path() const { return m_path; }
    std::wstring file(const std::wstring& name) const { return m_path + L"\\" + name; }

    // Writes text to a new file name in the folder; false when it cannot.
    bool writeFile(const std::wstring& name, const std::string& text) const;

private:
    std::wstring m_path;
};
