#pragma once

#include "ByteSource.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// The memo file beside a table (.adm; .am beside a dictionary): values of Memo, Binary and
// Image fields, each stored whole from a block whose number the record keeps.
class AdtMemoFile
{
public:
    // Opens the memo file of the table file tablePath, found without regard to letter case;
    // throws DatabaseError naming it when it is missing or not a memo file.
    AdtMemoFile(const QString& tablePath, bool dictionary);

    // length bytes from block; throws when they lie outside the file.
    QByteArray read(uint32_t block, uint32_t length);

private:
    QString m_path;
    ByteSource m_source;
    uint32_t m_blockSize = 0;
};
