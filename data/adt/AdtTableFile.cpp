/*
 * Opens a table or dictionary file in the Advantage layout through a ByteSource and checks it
 * before any record is read. The constructor validates the header, which fixes the record layout
 * and sizes the field list, then the descriptors that fill that list. Records are read later by
 * range, and the memo file is opened only when first asked for. Every failure goes through fail(),
 * which throws DatabaseError led by the file's path.
 */
#include "AdtTableFile.h"

#include "AdtMemoFile.h"
#include "AppError.h"
#include "Cp1252.h"
#include "PhysicalMemory.h"

#include <algorithm>
#include <cstring>

namespace {

// Appended to the errors where header or descriptor values contradict each other.
const QString kMayBeEncrypted =
    QStringLiteral("; the table may be encrypted: export it from the practice system first");

// A field name is text of the ANSI code page: no control characters, and none of the bytes the
// engine forbids in names.
bool isNameByte(unsigned char c)
{
    // Bytes 0x80 and above pass, since the name is decoded as cp1252 text.
    return c >= 0x20 && c != ';' && c != ',';
}

} // namespace

AdtTableFile::AdtTableFile(const QString& path) : m_path(path), m_source(path)
{
    // The header must come first: it sizes m_fields, whose size readDescriptors() takes as the
    // field count.
    readHeader();
    readDescriptors();
}

AdtTableFile::~AdtTableFile() = default;

void AdtTableFile::fail(const QString& what) const
{
    throw DatabaseError(QStringLiteral("%1: %2").arg(m_path, what));
}

void AdtTableFile::failDescriptor(int field, const QString& what) const
{
    // Fields are numbered from 1 in the message: field 0 is reported as field 1.
    fail(QStringLiteral("the descriptor of field %1 %2%3")
             .arg(field + 1)
             .arg(what, kMayBeEncrypted));
}

void AdtTableFile::readHeader()
{
    unsigned char h[Adt::kHeaderSize];
    if (m_source.size() < uint64_t(Adt::kHeaderSize))
        fail(QStringLiteral("the file is too short to be a table (%1 bytes)").arg(m_source.size()));
    m_source.readAt(0, reinterpret_cast<char*>(h), sizeof h);
    if (std::memcmp(h, Adt::kTableMagic, sizeof Adt::kTableMagic) == 0)
        m_kind = Kind::Table;
    else if (std::memcmp(h, Adt::kDictionaryMagic, sizeof Adt::kDictionaryMagic) == 0)
        m_kind = Kind::Dictionary;
    else
        fail(QStringLiteral("not an Advantage table file"));

    // Values are little-endian fields at fixed header offsets, decoded by Adt::u32 and Adt::u16.
    m_recordCount = Adt::u32(h + Adt::Header::RecordCount);
    m_dataOffset = Adt::u32(h + Adt::Header::DataOffset);
    m_recordLength = Adt::u32(h + Adt::Header::RecordLength);
    const uint32_t fieldCount = Adt::u16(h + Adt::Header::FieldCount);

    // The descriptors lie between the header and the first record, one per field; the sum is taken
    // in 64 bits so a large field count cannot wrap it.
    if (m_dataOffset != uint64_t(Adt::kHeaderSize) + uint64_t(Adt::kDescriptorSize) * fieldCount)
        fail(QStringLiteral("the header's data offset %1 does not fit its %2 fields%3")
                 .arg(m_dataOffset)
                 .arg(fieldCount)
                 .arg(kMayBeEncrypted));
    // Every field must start at or after the prefix (checked per descriptor), so a shorter record
    // could hold no field.
    if (m_recordLength < uint32_t(Adt::kRecordPrefix))
        fail(QStringLiteral("the header's record length %1 is too small%2")
                 .arg(m_recordLength)
                 .arg(kMayBeEncrypted));
    // 64-bit product: 100000 records of 70000 bytes need 7 000 000 000 bytes, beyond 32 bits.
    const uint64_t needed = uint64_t(m_dataOffset) + uint64_t(m_recordCount) * m_recordLength;
    if (m_source.size() < needed)
        fail(QStringLiteral("the file is shorter than its header says (%1 bytes, %2 records of %3 "
                            "bytes need %4)")
                 .arg(m_source.size())
                 .arg(m_recordCount)
                 .arg(m_recordLength)
                 .arg(needed));
    // A reader may hold every record in memory at once: a header declaring more than the
    // computer has (a sparse file, or a damaged count that the file's size happens to match)
    // is refused before anything is read.
    const uint64_t records = uint64_t(m_recordCount) * m_recordLength;
    const uint64_t memory = physicalMemoryBytes();
    // A memory size of 0 skips this check.
    if (memory > 0 && records > memory)
        fail(QStringLiteral("the header declares %1 records of %2 bytes (%3 MB), more than this "
                            "computer's memory (%4 MB); the table is not read")
                 .arg(m_recordCount)
                 .arg(m_recordLength)
                 .arg(records >> 20)
                 .arg(memory >> 20));
    m_fields.resize(fieldCount);
}

void AdtTableFile::readDescriptors()
{
    const int count = int(m_fields.size());
    // The file holds at least the data offset, which was just checked to cover the header and
    // every descriptor, so this block lies inside it.
    QByteArray block(count * Adt::kDescriptorSize, Qt::Uninitialized);
    m_source.readAt(Adt::kHeaderSize, block.data(), uint64_t(block.size()));
    for (int i = 0; i < count; ++i) {
        const auto* d =
            reinterpret_cast<const unsigned char*>(block.constData()) + i * Adt::kDescriptorSize;
        // A name ends at its first NUL byte or fills all kNameSize bytes.
        int nameLength = 0;
        while (nameLength < Adt::kNameSize && d[nameLength] != 0)
            ++nameLength;
        if (nameLength == 0)
            failDescriptor(i, QStringLiteral("has no name"));
        for (int k = 0; k < nameLength; ++k)
            if (!isNameByte(d[k]))
                failDescriptor(i, QStringLiteral("has a name that is not text"));
        AdtField& f = m_fields[size_t(i)];
        f.name = Cp1252::toQString(d, nameLength);
        f.type = Adt::u16(d + Adt::Descriptor::Type);
        f.offset = Adt::u16(d + Adt::Descriptor::Offset);
        f.length = Adt::u16(d + Adt::Descriptor::Length);
        f.decimals = Adt::u16(d + Adt::Descriptor::Decimals);
        // A field must lie inside the record and past the prefix: in a 50-byte record, offset 45
        // with length 10 ends at 55 and is refused.
        if (f.length == 0 || f.offset < uint32_t(Adt::kRecordPrefix) ||
            uint64_t(f.offset) + f.length > m_recordLength)
            failDescriptor(i, QStringLiteral("(%1) places it at bytes %2 to %3, outside the "
                                             "record of %4 bytes")
                                  .arg(f.name)
                                  .arg(f.offset)
                                  .arg(uint64_t(f.offset) + f.length)
                                  .arg(m_recordLength));
        const int fixed = Adt::fixedLength(f.type);
        // A fixed length of 0 means the descriptor decides, so only typed fixed-size fields are
        // held to it.
        if (fixed > 0 && f.length != uint32_t(fixed))
            failDescriptor(i, QStringLiteral("(%1) gives a %2 field %3 bytes instead of %4")
                                  .arg(f.name, Adt::typeName(f.type))
                                  .arg(f.length)
                                  .arg(fixed));
    }
}

int AdtTableFile::fieldIndex(const QString& name) const
{
    // Linear search; if two names differ only in case, the first one wins.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void AdtTableFile::requireReadable(int field) const
{
    // at() throws std::out_of_range for a field index outside the list.
    const AdtField& f = m_fields.at(size_t(field));
    if (!Adt::isReadableType(f.type))
        fail(QStringLiteral("field %1 has the type code %2, which this program cannot read")
                 .arg(f.name)
                 .arg(f.type));
    // A memo-type field whose length is not the plain reference size is taken to be compressed.
    if (Adt::isMemoType(f.type) && f.length != uint32_t(Adt::kMemoReferenceSize))
        fail(QStringLiteral("field %1 is a compressed memo, which this program cannot read")
                 .arg(f.name));
}

void AdtTableFile::readRecords(uint32_t first, uint32_t count, QByteArray& out)
{
    // Summed in 64 bits so first + count cannot wrap; the message counts from 1, so first 0 and
    // count 3 read "records 1 to 3".
    if (uint64_t(first) + count > m_recordCount)
        fail(QStringLiteral("records %1 to %2 asked for; the table has %3")
                 .arg(uint64_t(first) + 1)
                 .arg(uint64_t(first) + count)
                 .arg(m_recordCount));
    const uint64_t length = uint64_t(count) * m_recordLength;
    out.resize(qsizetype(length));
    m_source.readAt(m_dataOffset + uint64_t(first) * m_recordLength, out.data(), length);
}

AdtMemoFile& AdtTableFile::memoFile()
{
    // Opened lazily, so tables with no memo fields never need the memo file beside them;
    // dictionaries open it in their own mode.
    if (!m_memo)
        m_memo = std::make_unique<AdtMemoFile>(m_path, m_kind == Kind::Dictionary);
    return *m_memo;
}
