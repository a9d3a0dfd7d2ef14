#pragma once

#include <QFile>
#include <QString>
#include <cstdint>

// Where a table file's bytes come from: the file itself, read with plain reads (never mapped, so
// a file cut short under a reader is an error and not a bus fault).
class ByteSource
{
public:
    // Opens path for reading only; throws DatabaseError naming the file when it cannot.
    explicit ByteSource(const QString& path);
    // The size when the file was opened.
    uint64_t size() const { return m_size; }
    // Reads exactly length bytes at offset into out; throws DatabaseError naming the file when
    // it holds fewer (it was cut short or replaced after it was opened).
    void readAt(uint64_t offset, char* out, uint64_t length);

private:
    QFile m_file;
    uint64_t m_size = 0;
};
