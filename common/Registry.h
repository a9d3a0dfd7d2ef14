#pragma once

#include <QString>

// Read access to the current user's registry. Windows reads the real registry; other systems
// read the file currentUserHivePath(), a regedit export (see RegFileParser). Nothing is ever
// written.
class Registry
{
public:
    // The string value valueName of key\subkey under the current user. Both keys are opened
    // for full access, as Medisoft's own keys are; a key that cannot be opened or a missing value
    // gives an empty string. A value that is neither a plain nor an expandable string raises
    // RegistryError. Expandable strings come back as stored, without expanding variables.
    static QString readCurrentUserString(const QString& key, const QString& subkey,
                                         const QString& valueName);

    // The file that stands in for the hive: $XDG_CONFIG_HOME/kestrowan/registry.reg, with
    // ~/.config when the variable is unset or not absolute. Empty on Windows.
    static QString currentUserHivePath();
};
