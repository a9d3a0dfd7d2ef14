/*
 * Tests Win32Registry::readCurrentUserString against the fixture's key. Each value case is written
 * under both value names, with the other name holding a distinct string, and must read back as
 * text or raise RegistryTypeError. Further cases check the error text for a name beyond ASCII, a
 * missing value, a missing key, and a same-named value in the parent key. Each case builds its own
 * key object, which re-creates the key empty.
 */
#include "Checks.h"
#include "MedisoftKey.h"
#include "RegistryTypeError.h"
#include "Win32Registry.h"

#include <cstdint>

namespace {
enum class Outcome { Text, TypeError };

struct ValueCase
{
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    Outcome outcome;
    std::wstring text;
};

// The longest value the program has to expect: 32,767 characters, accented and Greek letters
// and backslashes among them so that a byte-wise or narrow copy shows.
std::wstring longText()
{
    // Characters are taken by index modulo the pattern length. The text therefore stops at exactly
    // 32767 characters, partway through a repetition of the pattern.
    const std::wstring pattern = L"C:\\Donn\u00e9es\\\u03a9mega-0123456789_";
    std::wstring text;
    while (text.size() < 32767)
        text += pattern[text.size() % pattern.size()];
    return text;
}

std::vector<ValueCase> valueCases()
{
    const std::wstring practice = L"C:\\MEDISOFT\\DATA\\PRACTICE1";
    const std::wstring expandable = L"%SystemDrive%\\Medisoft\\%USERNAME%";
    // The six bytes of "abc" without a NUL plus one stray byte make seven bytes, half a character
    // too many. The read must drop the odd byte and return "abc".
    std::vector<BYTE> oddSize = stringBytes(L"abc", false);
    oddSize.push_back(0x41);
    const std::uint32_t number = 7;
    const auto* numberBytes = reinterpret_cast<const BYTE*>(&number);

    // REG_SZ and REG_EXPAND_SZ come back as text, expandable ones unexpanded, cut at the first NUL
    // and whole when no NUL is stored. For example, the 9-character text with a NUL after C:\A
    // reads as C:\A. Every other type must raise RegistryTypeError.
    return {
        {"plain string", REG_SZ, stringBytes(practice), Outcome::Text, practice},
        {"expandable string comes back as stored", REG_EXPAND_SZ, stringBytes(expandable),
         Outcome::Text, expandable},
        {"accented letters", REG_SZ, stringBytes(L"D:\\\u00c4rzte\\Pr\u00e4xis"), Outcome::Text,
         L"D:\\\u00c4rzte\\Pr\u00e4xis"},
        {"empty string", REG_SZ, stringBytes(L""), Outcome::Text, L""},
        {"no data at all", REG_SZ, {}, Outcome::Text, L""},
        {"empty expandable string", REG_EXPAND_SZ, stringBytes(L""), Outcome::Text, L""},
        {"32,767 characters", REG_SZ, stringBytes(longText()), Outcome::Text, longText()},
        {"32,767 characters without a NUL", REG_EXPAND_SZ, stringBytes(longText(), false),
         Outcome::Text, longText()},
        {"stored without a NUL", REG_SZ, stringBytes(L"C:\\DATA", false), Outcome::Text,
         L"C:\\DATA"},
        {"odd size", REG_SZ, oddSize, Outcome::Text, L"abc"},
        {"text after a NUL", REG_SZ, stringBytes(std::wstring(L"C:\\A\0C:\\B", 9)), Outcome::Text,
         L"C:\\A"},
        {"number", REG_DWORD, {numberBytes, numberBytes + sizeof number}, Outcome::TypeError, L""},
        {"binary", REG_BINARY, {0x43, 0x00, 0x3a, 0x00}, Outcome::TypeError, L""},
        {"list of strings", REG_MULTI_SZ, stringBytes(std::wstring(L"C:\\A\0", 5)),
         Outcome::TypeError, L""},
        {"no type", REG_NONE, {}, Outcome::TypeError, L""},
    };
}

std::wstring read(const std::wstring& valueName)
{
    return Win32Registry::readCurrentUserString(L"Software", L"Medisoft", valueName);
}

std::string narrow(const std::wstring& text)
{
    // Converts each character to char one at a time, which keeps only ASCII text intact. It serves
    // labels and the ASCII value names used here.
    return std::string(text.begin(), text.end());
}

// Reads name, expecting text; any exception is a failure.
void expectText(Checks& checks, const std::wstring& name, const std::wstring& text)
{
    try {
        checks.compare(read(name), text, "value " + narrow(name));
    } catch (const std::exception& error) {
        checks.verify(false, "value " + narrow(name) + " raised: " + error.what());
    }
}

void values(Checks& checks)
{
    // Taking each name as a std::wstring makes the == below compare text rather than pointers.
    for (const std::wstring name : {MedisoftKey::currentPractice, MedisoftKey::rootDataPath}) {
        // The other value holds something else, so that reading the wrong name shows.
        const std::wstring other = name == MedisoftKey::currentPractice
                                       ? MedisoftKey::rootDataPath
                                       : MedisoftKey::currentPractice;
        for (const ValueCase& c : valueCases()) {
            checks.beginCase(narrow(name) + ": " + c.name);
            MedisoftKey key;
            // A failed write skips the read, because the read would no longer show what the case
            // is about.
            if (!checks.verify(key.isValid() && key.set(name, c.type, c.data) &&
                                   key.setString(other, L"Z:\\OTHER"),
                               "writing the values"))
                continue;
            if (c.outcome == Outcome::Text) {
                expectText(checks, name, c.text);
                continue;
            }
            try {
                const std::wstring text = read(name);
                // Reaching here means a non-string type was read as text, and the text shows what
                // came back.
                checks.verify(false, "no error; read \"" + printable(text) + "\"");
            } catch (const RegistryTypeError& error) {
                const std::wstring message = L"Invalid data type for '" + name + L"'";
                checks.compare(error.message(), message, "message");
                // what() must hold the same message in narrow form, which for these ASCII names
                // means the same characters.
                checks.verify(error.what() == narrow(message),
                              std::string("what() is \"") + error.what() + "\"");
            } catch (const std::exception& error) {
                checks.verify(false, std::string("another error: ") + error.what());
            }
        }
    }
}

// The error's text names the value as stored, and its UTF-8 form keeps letters beyond ASCII,
// surrogate pairs included.
void errorTextBeyondAscii(Checks& checks)
{
    checks.beginCase("error text of a name beyond ASCII");
    // Combines Latin and Greek letters with a character outside the Basic Multilingual Plane,
    // which UTF-16 stores as a surrogate pair.
    const std::wstring name = L"Pr\u00e4xis \u03a9 \U0001f600";
    MedisoftKey key;
    // Four bytes stored as REG_DWORD, so the read must fail on the type and name this value.
    const std::vector<BYTE> number = {7, 0, 0, 0};
    if (!checks.verify(key.set(name, REG_DWORD, number), "writing the value"))
        return;
    try {
        read(name);
        checks.verify(false, "no error");
    } catch (const RegistryTypeError& error) {
        checks.compare(error.message(), L"Invalid data type for '" + name + L"'", "message");
        // The expected UTF-8 bytes are spelled out, so the check does not rely on a conversion
        // done by the test itself.
        const std::string utf8 = "Invalid data type for 'Pr\xc3\xa4xis \xce\xa9 \xf0\x9f\x98\x80'";
        checks.verify(error.what() == utf8, std::string("what() is \"") + error.what() + "\"");
    }
}

void missing(Checks& checks)
{
    {
        checks.beginCase("missing value");
        MedisoftKey key;
        checks.verify(key.setString(MedisoftKey::rootDataPath, L"C:\\MEDISOFT"),
                      "writing the other value");
        // A missing value reads as empty rather than raising, while the other value in the same
        // key still reads normally.
        expectText(checks, MedisoftKey::currentPractice, L"");
        expectText(checks, MedisoftKey::rootDataPath, L"C:\\MEDISOFT");
    }
    {
        checks.beginCase("missing key");
        MedisoftKey key;
        // removeKey deletes the key itself, so both reads face a key that does not exist, and that
        // also yields empty text.
        key.removeKey();
        expectText(checks, MedisoftKey::currentPractice, L"");
        expectText(checks, MedisoftKey::rootDataPath, L"");
    }
    {
        checks.beginCase("value read from the key itself, not a namesake elsewhere");
        MedisoftKey key;
        HKEY software = nullptr;
        checks.verify(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_ALL_ACCESS, &software) ==
                          ERROR_SUCCESS,
                      "opening Software");
        const std::vector<BYTE> bytes = stringBytes(L"C:\\WRONG");
        // The same value name goes into the parent Software key. The read must look only in the
        // child key and find nothing there.
        checks.verify(RegSetValueExW(software, MedisoftKey::currentPractice, 0, REG_SZ,
                                     bytes.data(), DWORD(bytes.size())) == ERROR_SUCCESS,
                      "writing the namesake");
        expectText(checks, MedisoftKey::currentPractice, L"");
        // Removed by hand, because the fixture deletes only its own key.
        RegDeleteValueW(software, MedisoftKey::currentPractice);
        RegCloseKey(software);
    }
}
} // namespace

void testRegistry(Checks& checks)
{
    values(checks);
    errorTextBeyondAscii(checks);
    missing(checks);
}
