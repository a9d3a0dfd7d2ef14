#pragma once

#include <QString>

// What keeps a path from being used as a file or a folder, worded for the user's message:
// "The data dictionary " + problem + ": " + path. Internal to data/.
namespace FileCheck {

// Empty for a readable regular file; else "does not exist", "is a folder, not a file", "is a
// FIFO, not a file", "cannot be read (Permission denied)", "cannot be reached (...)", ...
QString fileProblem(const QString& path);
// Empty for a folder that can be listed and entered; else as above.
QString folderProblem(const QString& path);

} // namespace FileCheck
