#pragma once

#include "PathCheck.h"

// What PathCheck needs of the system, one implementation per platform, and the words both
// share. Internal to common/.
namespace PathCheck {

// What keeps path from being used as a file or, with folder, as a folder; empty when nothing.
std::wstring problem(const std::wstring& path, bool folder);

// The words both platforms share.
namespace Words {
std::wstring missing();
std::wstring pathTooLong();
std::wstring partNotFolder();
std::wstring unreachable(const std::wstring& reason);
std::wstring unreadable(const std::wstring& reason);
// kind is "a folder", "a device", ...; wantedFolder says whether a folder was wanted.
std::wstring wrongKind(const std::wstring& kind, bool wantedFolder);
} // namespace Words

} // namespace PathCheck
