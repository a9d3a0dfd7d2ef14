#pragma once

#include "ByteSource.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// The memo file beside a table (.adm; .am beside a dictionary): values of Memo, Binary and
// Image fields, each stored whole from a block whose number the record keeps.
class AdtMemoFile
{
public:
    // Opens path; throws DatabaseError naming it when it is missing or not a memo file.
    explicit AdtMemoFile(const QString& path);

    // The memo file of the table file tablePath, found without regard to letter case; the name
    // it would have when there is none.
    static QString pathBeside(const QString& tablePath, bool dictionary);

    // length bytes from block; throws when they lie outside the file.
    QByteArray read(uint32_t block, uint32_t length);

private:
    QString m_path;
    std::unique_ptr<ByteSource> m_source;
    uint32_t m_blockSize = 0;
};
