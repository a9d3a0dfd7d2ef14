#pragma once

#include "DataPaths.h"

#include <QString>
#include <QStringList>

// The shared routines of the program: the executable's version text, the normalised data
// paths and the two Medisoft registry values, plus the data-path globals the start-up gate sets.

// The twelve standard version-information keys, in the order they are queried.
extern const QStringList VersionInfoKeys;

// Set once by the start-up gate; empty until then.
extern QString PracticeDataPath;
extern QString PracticeDictionaryPath;
extern QString RootDataPath;

// The FileVersion of the file's version information; an empty name means the running
// executable.
QString GetFileVersionString(const QString& FileName = QString());
QString GetFileVersionOfFile(const QString& FileName);

// Reads FileVersion and ProductVersion of the file's "040904E4" string table. Shows "Unable to
// find <name>" for a missing file and leaves both outputs alone; a file without version
// information empties both. Any error while reading is shown as a message and not rethrown;
// whatever was already set stays set.
void ReadVersionStrings(const QString& FileName, QString& FileVersion, QString& ProductVersion);

// The convention of the system the program was built for.
PathConvention nativePathConvention();

// DataPaths::normalize, for the native convention or the one given.
QString NormalizeDataPath(const QString& Path);
QString NormalizeDataPath(const QString& Path, PathConvention convention);

// The Medisoft values "Current Practice" and "Root Data Path" of the current user. Missing key or
// value: an empty string. A value that is not a string: RegistryError.
QString ReadCurrentPractice();
QString ReadRootDataPath();
