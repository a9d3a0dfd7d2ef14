# The parts of common/ written in plain C++ without Qt. pqrs_common builds them with the rest;
# the Windows tests (tests/windows) build them alone with MinGW-w64.
set(PQRS_COMMON_PLAIN_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataPaths.cpp ${CMAKE_CURRENT_LIST_DIR}/DataPaths.h
    ${CMAKE_CURRENT_LIST_DIR}/RegistryTypeError.cpp ${CMAKE_CURRENT_LIST_DIR}/RegistryTypeError.h
    ${CMAKE_CURRENT_LIST_DIR}/VersionInfoSource.h
    ${CMAKE_CURRENT_LIST_DIR}/VersionStrings.cpp ${CMAKE_CURRENT_LIST_DIR}/VersionStrings.h
)
# The Win32 registry and version functions behind those interfaces; Windows only.
set(PQRS_COMMON_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Win32Registry.cpp ${CMAKE_CURRENT_LIST_DIR}/Win32Registry.h
    ${CMAKE_CURRENT_LIST_DIR}/Win32VersionInfo.cpp ${CMAKE_CURRENT_LIST_DIR}/Win32VersionInfo.h
)
