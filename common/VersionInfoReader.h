#pragma once

#include <QByteArray>
#include <QString>

class VersionInfoSource;

// The system's access to a file's version information, shaped like the Windows version
// functions: the size of the information, the information itself, and one value of it by path.
// Windows reads the version resource; other systems read the ELF section that
// pqrs_add_version_info (VersionInfo.cmake) writes into a program.
class VersionInfoReader
{
public:
    // The name of the ELF section holding the version block.
    static const char* const elfSectionName;

    // Size in bytes of the file's version information; 0 when the file has none. Throws
    // AppError when the file cannot be read or its structure is damaged.
    static quint32 size(const QString& fileName);

    // The version information, size bytes long (zero-filled past what the file holds).
    static QByteArray read(const QString& fileName, quint32 size);

    // The value at a path such as "StringFileInfo\040904E4\FileVersion"; false when there is
    // none. Throws AppError when the buffer is damaged.
    static bool queryValue(const QByteArray& buffer, const QString& path, QString& value);

    // The system's file test and version functions behind the plain C++ interface that
    // VersionStrings reads through: Win32VersionInfo on Windows, the functions above elsewhere.
    static VersionInfoSource& system();
};
