#include "Checks.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

#include <shellapi.h>

void testRegistry(Checks& checks);
void testVersionInfo(Checks& checks);
void testDataPaths(Checks& checks);
void testRunLock(Checks& checks);
void testPathCheck(Checks& checks);
int holdLock(const wchar_t* lockPath, const wchar_t* resultsFile);

// One area per run, named on the command line, so that each is a test of its own.
int main(int argc, char** argv)
{
    struct Area
    {
        const char* name;
        void (*run)(Checks&);
    };
    const Area areas[] = {
        {"registry", testRegistry}, {"versioninfo", testVersionInfo}, {"datapaths", testDataPaths},
        {"runlock", testRunLock},   {"pathcheck", testPathCheck},
    };
    // The other process of the run lock's test, started by it.
    if (argc == 4 && std::strcmp(argv[1], "holdlock") == 0) {
        int count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
        return wide && count == 4 ? holdLock(wide[2], wide[3]) : 2;
    }
    for (const Area& area : areas) {
        if (argc == 2 && std::strcmp(argv[1], area.name) == 0) {
            Checks checks;
            area.run(checks);
            return checks.exitStatus();
        }
    }
    std::fprintf(stderr, "usage: %s registry|versioninfo|datapaths|runlock|pathcheck\n", argv[0]);
    return 2;
}
