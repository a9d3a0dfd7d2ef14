/*
 * Tests DataPaths under the Windows rules. normalize is checked on its own first. Then each gate
 * case writes the two registry values into a fresh key, reads them back through Win32Registry,
 * normalizes them, and derives the dictionary and companion paths from the results.
 */
#include "Checks.h"
#include "DataPaths.h"
#include "MedisoftKey.h"
#include "Win32Registry.h"

namespace {
struct GateCase
{
    const char* name;
    const wchar_t* currentPractice; // nullptr: the value is missing
    const wchar_t* rootDataPath;
    std::wstring practiceDataPath;
    std::wstring dictionaryPath;
    std::wstring normalizedRoot;
    std::wstring companionPath;
};

void normalize(Checks& checks)
{
    struct Case
    {
        const char* name;
        std::wstring path;
        std::wstring expected;
    };
    // The expected values show the rules. A backslash is added unless one already ends the path,
    // and only a to z are upper-cased. A forward slash is an ordinary character, and an empty path
    // gets no separator.
    const Case cases[] = {
        {"separator added", L"c:\\data", L"C:\\DATA\\"},
        {"separator kept", L"c:\\data\\", L"C:\\DATA\\"},
        {"empty stays empty", L"", L""},
        {"lone separator", L"\\", L"\\"},
        {"slash is not a separator", L"c:/data/", L"C:/DATA/\\"},
        {"only a to z", L"c:\\gr\u00f6\u00dfe\\\u00e4rzte", L"C:\\GR\u00f6\u00dfE\\\u00e4RZTE\\"},
        {"unc path", L"\\\\server\\share\\Medi", L"\\\\SERVER\\SHARE\\MEDI\\"},
    };
    checks.beginCase("native convention");
    checks.verify(DataPaths::nativeConvention() == PathConvention::Windows,
                  "the Windows build uses the Windows rules");
    for (const Case& c : cases) {
        checks.beginCase(std::string("normalize: ") + c.name);
        checks.compare(DataPaths::normalize(c.path, DataPaths::nativeConvention()), c.expected,
                       "normalized");
    }
}

// The registry values as Medisoft writes them, turned into the connect paths the start-up
// gate sets, as on Windows.
void gate(Checks& checks)
{
    // Dictionary paths are the practice path plus a file name whose case is kept, so an empty
    // practice gives the bare name. Companion paths are the normalized root plus a subfolder that
    // ends in its own separator. Missing values give the same results as empty ones.
    const GateCase cases[] = {
        {"folders upper-cased, file names kept", L"c:\\data\\practice1", L"c:\\medisoft",
         L"C:\\DATA\\PRACTICE1\\", L"C:\\DATA\\PRACTICE1\\mwddf.add", L"C:\\MEDISOFT\\",
         L"C:\\MEDISOFT\\Kestrowan\\"},
        {"trailing backslash not doubled", L"C:\\Data\\Practice1\\", L"C:\\Medisoft\\",
         L"C:\\DATA\\PRACTICE1\\", L"C:\\DATA\\PRACTICE1\\mwddf.add", L"C:\\MEDISOFT\\",
         L"C:\\MEDISOFT\\Kestrowan\\"},
        {"network share", L"\\\\srv\\medi\\data\\p1", L"\\\\srv\\medi",
         L"\\\\SRV\\MEDI\\DATA\\P1\\", L"\\\\SRV\\MEDI\\DATA\\P1\\mwddf.add", L"\\\\SRV\\MEDI\\",
         L"\\\\SRV\\MEDI\\Kestrowan\\"},
        {"empty values", L"", L"", L"", L"mwddf.add", L"", L"Kestrowan\\"},
        {"missing values", nullptr, nullptr, L"", L"mwddf.add", L"", L"Kestrowan\\"},
    };
    for (const GateCase& c : cases) {
        checks.beginCase(std::string("gate paths: ") + c.name);
        // Constructing the key deletes and re-creates it, so a value a case leaves out is truly
        // missing rather than left over from the case before.
        MedisoftKey key;
        if (c.currentPractice)
            checks.verify(key.setString(MedisoftKey::currentPractice, c.currentPractice),
                          "writing Current Practice");
        if (c.rootDataPath)
            checks.verify(key.setString(MedisoftKey::rootDataPath, c.rootDataPath),
                          "writing Root Data Path");
        // Any exception from reading or deriving is caught per case, so one failing case still
        // lets the remaining cases run.
        try {
            const PathConvention windows = DataPaths::nativeConvention();
            const std::wstring practice =
                DataPaths::normalize(Win32Registry::readCurrentUserString(
                                         L"Software", L"Medisoft", MedisoftKey::currentPractice),
                                     windows);
            const std::wstring root =
                DataPaths::normalize(Win32Registry::readCurrentUserString(
                                         L"Software", L"Medisoft", MedisoftKey::rootDataPath),
                                     windows);
            checks.compare(practice, c.practiceDataPath, "practice data path");
            checks.compare(DataPaths::dictionaryPath(practice), c.dictionaryPath,
                           "dictionary path");
            checks.compare(root, c.normalizedRoot, "root data path");
            checks.compare(DataPaths::companionPath(root, windows), c.companionPath,
                           "companion path");
        } catch (const std::exception& error) {
            checks.verify(false, std::string("raised: ") + error.what());
        }
    }
}
} // namespace

void testDataPaths(Checks& checks)
{
    normalize(checks);
    gate(checks);
}
