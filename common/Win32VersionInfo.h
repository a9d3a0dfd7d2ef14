#pragma once

#include "VersionInfoSource.h"

// The Win32 file test and version functions (GetFileVersionInfoSizeW, GetFileVersionInfoW,
// VerQueryValueW) behind VersionInfoSource, in plain C++.
class Win32VersionInfo : public VersionInfoSource
{
public:
    bool fileExists(const std::wstring& fileName) override;
    std::uint32_t size(const std::wstring& fileName) override;
    std::vector<unsigned char> read(const std::wstring& fileName, std::uint32_t size) override;
    bool queryValue(const std::vector<unsigned char>& block, const std::wstring& path,
                    std::wstring& value) override;
};
