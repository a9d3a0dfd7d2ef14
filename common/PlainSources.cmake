# The parts of common/ written in plain C++ without Qt. pqrs_common builds them with the rest;
# the Windows tests (tests/windows) build them alone with MinGW-w64.
set(PQRS_COMMON_PLAIN_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataPaths.cpp ${CMAKE_CURRENT_LIST_DIR}/DataPaths.h
)
