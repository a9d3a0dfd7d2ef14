#include "Win32Registry.h"

#include "RegistryTypeError.h"

#include <cstring>
#include <vector>
#ifndef NOMINMAX
#define NOMINMAX // keep std::min usable
#endif
#include <windows.h>

namespace {
class Win32Key
{
public:
    Win32Key(HKEY parent, const std::wstring& name)
    {
        if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~Win32Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Win32Key(const Win32Key&) = delete;
    Win32Key& operator=(const Win32Key&) = delete;

    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};
} // namespace

namespace Win32Registry {

std::wstring readCurrentUserString(const std::wstring& key, const std::wstring& subkey,
                                   const std::wstring& valueName)
{
    const Win32Key outer(HKEY_CURRENT_USER, key);
    if (!outer.handle())
        return std::wstring();
    const Win32Key inner(outer.handle(), subkey);
    if (!inner.handle())
        return std::wstring();

    std::vector<BYTE> data;
    DWORD type = 0;
    DWORD size = 0;
    LONG status =
        RegQueryValueExW(inner.handle(), valueName.c_str(), nullptr, &type, nullptr, &size);
    // The value may grow between the two calls; ask again until it fits.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        data.resize(size);
        status = RegQueryValueExW(inner.handle(), valueName.c_str(), nullptr, &type,
                                  data.empty() ? nullptr : data.data(), &size);
        if (status == ERROR_SUCCESS)
            break;
    }
    if (status != ERROR_SUCCESS)
        return std::wstring();
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw RegistryTypeError(valueName);
    // Stored strings need not end in a NUL, and their size may be odd: take whole characters
    // up to the first NUL, never beyond the data.
    data.resize(size);
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(&text[0], data.data(), text.size() * sizeof(wchar_t));
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos)
        text.resize(nul);
    return text;
}

} // namespace Win32Registry
