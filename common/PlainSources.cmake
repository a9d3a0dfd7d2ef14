# The parts of common/ written in plain C++ without Qt. pqrs_common builds them with the rest;
# the Windows tests (tests/windows) build them alone with MinGW-w64.
set(PQRS_COMMON_PLAIN_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataPaths.cpp ${CMAKE_CURRENT_LIST_DIR}/DataPaths.h
    ${CMAKE_CURRENT_LIST_DIR}/PathCheck.cpp ${CMAKE_CURRENT_LIST_DIR}/PathCheck.h
    ${CMAKE_CURRENT_LIST_DIR}/PathCheckPlatform.h
    ${CMAKE_CURRENT_LIST_DIR}/RegistryTypeError.cpp ${CMAKE_CURRENT_LIST_DIR}/RegistryTypeError.h
    ${CMAKE_CURRENT_LIST_DIR}/RunLockFile.cpp ${CMAKE_CURRENT_LIST_DIR}/RunLockFile.h
    ${CMAKE_CURRENT_LIST_DIR}/RunLockPlatform.h
    ${CMAKE_CURRENT_LIST_DIR}/VersionInfoSource.h
    ${CMAKE_CURRENT_LIST_DIR}/VersionStrings.cpp ${CMAKE_CURRENT_LIST_DIR}/VersionStrings.h
    ${CMAKE_CURRENT_LIST_DIR}/WideText.cpp ${CMAKE_CURRENT_LIST_DIR}/WideText.h
)
# The POSIX side of the run lock and the path check; every system but Windows.
set(PQRS_COMMON_POSIX_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PathCheckPosix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunLockFilePosix.cpp
)
# The Win32 side: registry, version functions, run lock and path check; Windows only.
set(PQRS_COMMON_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PathCheckWin32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunLockFileWin32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32ErrorText.cpp ${CMAKE_CURRENT_LIST_DIR}/Win32ErrorText.h
    ${CMAKE_CURRENT_LIST_DIR}/Win32Registry.cpp ${CMAKE_CURRENT_LIST_DIR}/Win32Registry.h
    ${CMAKE_CURRENT_LIST_DIR}/Win32VersionInfo.cpp ${CMAKE_CURRENT_LIST_DIR}/Win32VersionInfo.h
)
