#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// One value of a registry hive as Windows stores it.
struct RegValue
{
    quint32 type = 0;
    QByteArray data; // the raw bytes
    QString text;    // decoded, up to the first NUL, for plain and expandable strings
};

// Reads a registry export as regedit writes it ("Windows Registry Editor Version 5.00" or
// "REGEDIT4") into a hive. A pure function over the file's bytes, so it can be tested and
// fuzzed without touching a file.
//
// Text: UTF-8 with or without BOM, or UTF-16LE with BOM; CRLF or LF line ends. Lines:
//   [HKEY_CURRENT_USER\Software\Medisoft]   a key; [-...] deletes the key and its subkeys
//   "Name"="text"                           a string; \\ \" \n \r are the escapes
//   @="text"                                the key's default value
//   "Name"=dword:0000002a                   REG_DWORD
//   "Name"=hex:01,02 / hex(b):.. / hex(N):  binary, REG_QWORD, any type N (hex digits); the
//                                           bytes may run on after a trailing backslash
//   "Name"=-                                deletes the value
//   ; comment, and blank lines
// String data in hex(1) and hex(2) is UTF-16LE in version 5 files; REGEDIT4 files hold it as
// 8-bit text, read as UTF-8 like the rest of the file.
//
// Key and value names compare without regard to case, as on Windows.
class RegFileParser
{
public:
    enum Type : quint32 {
        None = 0,
        String = 1,
        ExpandString = 2,
        Binary = 3,
        Dword = 4,
        MultiString = 7,
        Qword = 11,
    };

    using Key = QHash<QString, RegValue>; // by folded value name, "" for the default value
    using Hive = QHash<QString, Key>;     // by folded full key path

    // sourceName is what error messages call the file. Throws RegistryError naming it and the
    // line for a bad header, a bad line, an unterminated string or bad hex data.
    static Hive parse(const QByteArray& bytes, const QString& sourceName);

    // The form in which key paths and value names are looked up.
    static QString fold(const QString& name);
};
