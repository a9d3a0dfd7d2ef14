#pragma once

#include <string>
#include <vector>
#include <windows.h>

// HKEY_CURRENT_USER\Software\Medisoft of the test's own Wine prefix, written through the Win32
// API as Medisoft would: created empty, removed again when the fixture goes.
class MedisoftKey
{
public:
    MedisoftKey();
    ~MedisoftKey();
    MedisoftKey(const MedisoftKey&) = delete;
    MedisoftKey& operator=(const MedisoftKey&) = delete;

    bool isValid() const { return m_key != nullptr; }
    bool set(const std::wstring& name, DWORD type, const std::vector<BYTE>& data);
    bool setString(const std::wstring& name, const std::wstring& text);
    // Removes the key and its values, as if Medisoft had never run.
    void removeKey();

    static const wchar_t* const currentPractice;
    static const wchar_t* const rootDataPath;

private:
    HKEY m_key = nullptr;
};

// The bytes of a stored string: its UTF-16 characters, with the terminating NUL if asked.
std::vector<BYTE> stringBytes(const std::wstring& text, bool withNul = true);
