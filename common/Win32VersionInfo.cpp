#include "Win32VersionInfo.h"

#include <algorithm>
#ifndef NOMINMAX
#define NOMINMAX // keep std::min usable
#endif
#include <windows.h>
#include <winver.h>

bool Win32VersionInfo::fileExists(const std::wstring& fileName)
{
    const DWORD attributes = GetFileAttributesW(fileName.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::uint32_t Win32VersionInfo::size(const std::wstring& fileName)
{
    DWORD unused = 0;
    return GetFileVersionInfoSizeW(fileName.c_str(), &unused);
}

std::vector<unsigned char> Win32VersionInfo::read(const std::wstring& fileName, std::uint32_t size)
{
    std::vector<unsigned char> block(size, 0);
    // The result is not looked at: a failed read leaves a zero-filled block whose queries fail.
    if (!block.empty())
        GetFileVersionInfoW(fileName.c_str(), 0, DWORD(block.size()), block.data());
    return block;
}

bool Win32VersionInfo::queryValue(const std::vector<unsigned char>& block, const std::wstring& path,
                                  std::wstring& value)
{
    if (block.empty())
        return false;
    void* data = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &data, &length) || !data)
        return false;
    // The value points into the block; never read past its end, and stop at the first NUL
    // since the stored length may or may not count it.
    const unsigned char* const begin = block.data();
    const unsigned char* const end = begin + block.size();
    const auto* at = static_cast<const unsigned char*>(data);
    if (at < begin || at >= end)
        return false;
    const size_t room = size_t(end - at) / sizeof(wchar_t);
    const auto* text = reinterpret_cast<const wchar_t*>(at);
    const size_t count = std::min<size_t>(length, room);
    value.assign(text, std::find(text, text + count, L'\0'));
    return true;
}
