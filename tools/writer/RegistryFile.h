#pragma once

#include <QString>

// The file that stands in for the current user's registry hive on systems without a registry:
// a regedit export (UTF-8) holding the two Medisoft values.
class RegistryFile
{
public:
    // The export text: header, key [HKEY_CURRENT_USER\Software\Medisoft], "Current Practice"
    // and "Root Data Path", with backslashes and quotes escaped.
    static QString text(const QString& currentPractice, const QString& rootDataPath);
    // Writes text() to path (mode 0600, replaced whole or not at all); the folder must exist.
    static void write(const QString& path, const QString& currentPractice,
                      const QString& rootDataPath, bool overwrite);
};
