#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The version block a program carries on systems without version resources. It is UTF-8 text:
//
//   KVI1 0000012c\n                        magic, a blank, the block's whole length in bytes
//                                          as 8 lower-case hex digits, a newline
//   FixedFileVersion=2.0.0.1\n             then one "path=value" line per entry; a value runs
//   StringFileInfo\040904E4\FileVersion=2.0.0.1\n   to the end of its line
//   ...
//
// Bytes past the stated length (section padding) are ignored. Paths are matched exactly.
class VersionBlock
{
public:
    static constexpr int headerSize = 14;

    // Builds a block from path and value pairs; used by tests and the fuzzer's seeds.
    static QByteArray build(const QList<QPair<QString, QString>>& entries);

    // The value at the path; false when the block has no such entry. Throws AppError for a
    // block with a wrong magic, a length that does not fit, or a line without "=".
    static bool query(const QByteArray& block, const QString& path, QString& value);
};
