/*
 * Opens the memo file beside a table and reads values from it by block. The constructor locates
 * the file (.am beside a dictionary, .adm otherwise), requires an 8-byte header and keeps the
 * block size from its second big-endian word. read turns a block number into a byte offset and
 * returns length bytes from there.
 */
#include "AdtMemoFile.h"

#include "AdtFormat.h"
#include "AppError.h"
#include "CaseInsensitivePath.h"

#include <QFileInfo>

namespace {

// The memo file beside the table, found without regard to letter case.
QString existingPathBeside(const QString& tablePath, bool dictionary)
{
    const QFileInfo table(tablePath);
    // completeBaseName keeps everything up to the last dot, so a.b.adt looks for a.b.adm.
    const QString name =
        table.completeBaseName() + (dictionary ? QStringLiteral(".am") : QStringLiteral(".adm"));
    const QString path = CaseInsensitivePath::find(table.absolutePath(), name);
    if (!QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("%1: the memo file of the table is missing").arg(path));
    return path;
}

} // namespace

AdtMemoFile::AdtMemoFile(const QString& tablePath, bool dictionary)
    : m_path(existingPathBeside(tablePath, dictionary)), m_source(m_path)
{
    unsigned char h[8];
    if (m_source.size() < sizeof h)
        throw DatabaseError(QStringLiteral("%1: too short to be a memo file").arg(m_path));
    m_source.readAt(0, reinterpret_cast<char*>(h), sizeof h);
    m_blockSize = Adt::u32be(h + 4);
    // A block size of 0 would put every block at offset 0; sizes above 32768 are refused as well.
    if (m_blockSize < 1 || m_blockSize > 32768)
        throw DatabaseError(QStringLiteral("%1: the block size %2 is not a memo file's")
                                .arg(m_path)
                                .arg(m_blockSize));
}

QByteArray AdtMemoFile::read(uint32_t block, uint32_t length)
{
    // The product is formed in 64 bits so it cannot overflow: block 100000 at 512 bytes is offset
    // 51,200,000.
    const uint64_t offset = uint64_t(block) * m_blockSize;
    // Length is compared with the size minus the offset only after the offset is known to lie
    // within the file, so offset + length is never formed and cannot overflow.
    if (offset > m_source.size() || length > m_source.size() - offset)
        throw DatabaseError(QStringLiteral("%1: a memo value at block %2 of %3 bytes lies outside "
                                           "the file")
                                .arg(m_path)
                                .arg(block)
                                .arg(length));
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    m_source.readAt(offset, bytes.data(), length);
    return bytes;
}
