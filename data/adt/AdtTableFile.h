#pragma once

#include "AdtFormat.h"
#include "AppError.h"
#include "ByteSource.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class AdtMemoFile;

// One field as its descriptor gives it.
struct AdtField
{
    QString name;
    uint16_t type = 0;
    uint32_t offset = 0; // within the record, past the status prefix
    uint32_t length = 0; // bytes in the record
    uint16_t decimals = 0;
};

// A table file or dictionary file in the Advantage layout, read only. The header and the field
// descriptors are checked when the file opens; records are read on request, a block at a time,
// and decoded field by field (AdtFieldValue). Every error names the file.
class AdtTableFile
{
public:
    enum class Kind { Table, Dictionary };

    // Opens path (throws DatabaseError naming it when it is not a readable table file).
    explicit AdtTableFile(const QString& path);
    ~AdtTableFile();
    AdtTableFile(const AdtTableFile&) = delete;
    AdtTableFile& operator=(const AdtTableFile&) = delete;

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    const std::vector<AdtField>& fields() const { return m_fields; }
    // The field named name, compared without regard to case; -1 when there is none.
    int fieldIndex(const QString& name) const;
    // Physical records, deleted ones included.
    uint32_t recordCount() const { return m_recordCount; }
    uint32_t recordLength() const { return m_recordLength; }

    // Throws DatabaseError naming the file and the field when its type cannot be decoded.
    void requireReadable(int field) const;

    // Replaces out with records first .. first + count - 1 (0-based), recordLength() bytes each.
    // Throws when the file no longer holds them (cut short while being read).
    void readRecords(uint32_t first, uint32_t count, QByteArray& out);

    static bool isDeleted(const char* record) { return (uchar(record[0]) & 0x01) != 0; }
    // Calls visit(number, record) for each record that is not deleted, in file order (number
    // counts from 0), reading them a quarter of a megabyte at a time, and afterBlock, when given,
    // after each such block. A read that fails throws DatabaseError led by errorPrefix.
    template <typename Visit>
    void forEachRecord(const Visit& visit, const std::function<void()>& afterBlock = {},
                       const QString& errorPrefix = QString())
    {
        const uint32_t length = m_recordLength, total = m_recordCount;
        const uint32_t perBlock = std::max<uint32_t>(1, (1u << 18) / length);
        QByteArray block;
        for (uint32_t first = 0; first < total; first += perBlock) {
            const uint32_t count = std::min(perBlock, total - first);
            try {
                readRecords(first, count, block);
            } catch (const AppError& e) {
                throw DatabaseError(errorPrefix + e.message());
            }
            for (uint32_t r = 0; r < count; ++r) {
                const char* record = block.constData() + size_t(r) * length;
                if (!isDeleted(record))
                    visit(first + r, record);
            }
            if (afterBlock)
                afterBlock();
        }
    }

    // The memo file beside the table, opened on first use; throws naming it when it cannot be
    // read. Memo-type fields keep their values there (see AdtFieldValue).
    AdtMemoFile& memoFile();
    void requireMemoFile() { memoFile(); }

private:
    void readHeader();
    void readDescriptors();
    [[noreturn]] void fail(const QString& what) const;
    [[noreturn]] void failDescriptor(int field, const QString& what) const;

    QString m_path;
    ByteSource m_source;
    std::unique_ptr<AdtMemoFile> m_memo; // opened on the first memo read
    Kind m_kind = Kind::Table;
    uint32_t m_recordCount = 0;
    uint32_t m_dataOffset = 0;
    uint32_t m_recordLength = 0;
    std::vector<AdtField> m_fields;
};
