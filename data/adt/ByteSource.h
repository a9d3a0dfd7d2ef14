#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

// Where a table file's bytes come from: the file itself, read with plain reads (never mapped, so
// a file cut short under a reader is an error and not a bus fault), or a buffer in memory.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // The size when the source was opened.
    virtual uint64_t size() const = 0;
    // Reads exactly length bytes at offset into out; false when the source holds fewer.
    virtual bool readAt(uint64_t offset, char* out, uint64_t length) = 0;
};

class FileByteSource : public ByteSource
{
public:
    // Opens path for reading only; throws DatabaseError naming the file when it cannot.
    explicit FileByteSource(const QString& path);
    uint64_t size() const override { return m_size; }
    bool readAt(uint64_t offset, char* out, uint64_t length) override;

private:
    QFile m_file;
    uint64_t m_size = 0;
};

class MemoryByteSource : public ByteSource
{
public:
    explicit MemoryByteSource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    uint64_t size() const override { return uint64_t(m_bytes.size()); }
    bool readAt(uint64_t offset, char* out, uint64_t length) override;

private:
    QByteArray m_bytes;
};
