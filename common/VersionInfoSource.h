#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the version reader needs of the system, in plain C++ over wide strings: a file test and
// the three version functions (the size of a file's version information, the information
// itself, one value of it by path). Windows implements it with the Win32 version functions
// (Win32VersionInfo); other systems over the ELF section of VersionInfoReader.
class VersionInfoSource
{
public:
    virtual ~VersionInfoSource() = default;

    // True when a file, not a folder, of that name exists.
    virtual bool fileExists(const std::wstring& fileName) = 0;

    // Size in bytes of the file's version information; 0 when the file has none. May throw
    // when the file cannot be read or is damaged.
    virtual std::uint32_t size(const std::wstring& fileName) = 0;

    // The version information, size bytes long (zero-filled past what the file holds).
    virtual std::vector<unsigned char> read(const std::wstring& fileName, std::uint32_t size) = 0;

    // The value at a path such as "StringFileInfo\040904E4\FileVersion"; false when there is
    // none. May throw when the block is damaged.
    virtual bool queryValue(const std::vector<unsigned char>& block, const std::wstring& path,
                            std::wstring& value) = 0;
};
