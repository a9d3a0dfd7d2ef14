#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class AdtTableFile;

// The records of a table file, read into memory in one pass and shared by every reader of the
// same file in this process while the file keeps its size and modification time. Reading them
// once costs the file's size in memory and spares a read per row of every later scan or lookup;
// a file changed later is not seen, and a file cut short while being read is an error.
class AdtRecords
{
public:
    // The records of file; throws DatabaseError naming it when they cannot be read.
    static std::shared_ptr<const AdtRecords> of(AdtTableFile& file);

    uint32_t count() const { return m_count; }
    uint32_t length() const { return m_length; }
    // Record n (0-based), length() bytes.
    const char* record(uint32_t n) const { return m_bytes.constData() + size_t(n) * m_length; }

private:
    QByteArray m_bytes;
    uint32_t m_count = 0;
    uint32_t m_length = 0;
};
