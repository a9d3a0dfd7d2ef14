#include "Checks.h"

#include <cstdio>
#include <cstring>

void testRegistry(Checks& checks);
void testVersionInfo(Checks& checks);
void testDataPaths(Checks& checks);

// One area per run, named on the command line, so that each is a test of its own.
int main(int argc, char** argv)
{
    struct Area
    {
        const char* name;
        void (*run)(Checks&);
    };
    const Area areas[] = {
        {"registry", testRegistry},
        {"versioninfo", testVersionInfo},
        {"datapaths", testDataPaths},
    };
    for (const Area& area : areas) {
        if (argc == 2 && std::strcmp(argv[1], area.name) == 0) {
            Checks checks;
            area.run(checks);
            return checks.exitStatus();
        }
    }
    std::fprintf(stderr, "usage: %s registry|versioninfo|datapaths\n", argv[0]);
    return 2;
}
