/*
 * Each fixture gets a fresh registry key under HKEY_CURRENT_USER, which is deleted with its
 * subtree on removeKey or destruction. set writes raw typed bytes, and setString writes a string
 * with its NUL through stringBytes.
 */
#include "MedisoftKey.h"

const wchar_t* const MedisoftKey::currentPractice = L"Current Practice";
const wchar_t* const MedisoftKey::rootDataPath = L"Root Data Path";

namespace {
const wchar_t* const keyPath = L"Software\\Medisoft";
}

MedisoftKey::MedisoftKey()
{
    // Deleting first drops whatever an earlier fixture left, so each fixture starts with an empty
    // key.
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                        nullptr) != ERROR_SUCCESS)
        m_key = nullptr;
}

MedisoftKey::~MedisoftKey()
{
    removeKey();
}

bool MedisoftKey::set(const std::wstring& name, DWORD type, const std::vector<BYTE>& data)
{
    // Fails without touching the registry when the key could not be created or has been removed.
    return m_key && RegSetValueExW(m_key, name.c_str(), 0, type, data.data(), DWORD(data.size())) ==
                        ERROR_SUCCESS;
}

bool MedisoftKey::setString(const std::wstring& name, const std::wstring& text)
{
    return set(name, REG_SZ, stringBytes(text));
}

void MedisoftKey::removeKey()
{
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
}

std::vector<BYTE> stringBytes(const std::wstring& text, bool withNul)
{
    const size_t count = text.size() + (withNul ? 1 : 0);
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + count * sizeof(wchar_t));
}
