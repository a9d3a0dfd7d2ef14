#pragma once

#include <string>

// What keeps a path from being used as a file or a folder, in plain C++ over wide strings,
// worded to follow the thing's name in a message: "The data dictionary " + problem + ": " +
// path. stat() and access() on POSIX systems (PathCheckPosix.cpp), GetFileAttributesExW and
// CreateFileW on Windows (PathCheckWin32.cpp), with the same words.
namespace PathCheck {

// Empty for a readable regular file; else "does not exist", "is a folder, not a file", "is a
// device, not a file", "cannot be read (...)", "cannot be reached (...)", ... The parentheses
// hold the system's own reason.
std::wstring fileProblem(const std::wstring& path);
// Empty for a folder that can be listed and entered; else as above.
std::wstring folderProblem(const std::wstring& path);

} // namespace PathCheck
