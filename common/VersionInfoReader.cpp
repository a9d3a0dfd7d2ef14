/*
 * Gives VersionInfoReader one implementation per system. On Windows each call forwards to one
 * shared Win32VersionInfo and converts between Qt types, wide strings and byte vectors. Elsewhere
 * MappedFile opens the file, finds the named ELF section and copies it out, and VersionBlock
 * parses it. ElfVersionInfo wraps those static functions back behind VersionInfoSource, so
 * VersionStrings reads the same way on every system. size and read each open the file afresh.
 */
#include "VersionInfoReader.h"

#include "AppError.h"

const char* const VersionInfoReader::elfSectionName = ".kestrowan_version";

#ifdef Q_OS_WIN

#include "Win32VersionInfo.h"

namespace {
Win32VersionInfo& win32()
{
    // Built on first use and shared by every call, including the reference system() hands out.
    static Win32VersionInfo functions;
    return functions;
}
} // namespace

VersionInfoSource& VersionInfoReader::system()
{
    return win32();
}

quint32 VersionInfoReader::size(const QString& fileName)
{
    return win32().size(fileName.toStdWString());
}

QByteArray VersionInfoReader::read(const QString& fileName, quint32 size)
{
    const std::vector<unsigned char> block = win32().read(fileName.toStdWString(), size);
    return QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()));
}

bool VersionInfoReader::queryValue(const QByteArray& buffer, const QString& path, QString& value)
{
    // The bytes are copied into a vector because Win32VersionInfo takes its block that way.
    const std::vector<unsigned char> block(buffer.cbegin(), buffer.cend());
    std::wstring text;
    if (!win32().queryValue(block, path.toStdWString(), text))
        return false;
    value = QString::fromStdWString(text);
    return true;
}

#else // ELF systems

#include "ElfSections.h"
#include "VersionBlock.h"
#include "VersionInfoSource.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
// Far more than any version block; a larger section is not one of ours.
constexpr quint64 maximumBlockSize = 1 << 20;

class MappedFile
{
public:
    explicit MappedFile(const QString& fileName) : m_file(fileName)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw AppError(
                QStringLiteral("Cannot read %1: %2").arg(fileName, m_file.errorString()));
    }

    // The section's bytes, or a null array when the file has none.
    QByteArray section(const QByteArray& name)
    {
        // Anything that does not start like ELF is not looked at further.
        if (m_file.read(4) != QByteArrayLiteral("\x7f"
                                                "ELF"))
            return QByteArray();
        qint64 size = m_file.size();
        // The whole file is mapped. When mapping fails the file is read into copy instead, and
        // data points into that copy, which lives until the method returns.
        const uchar* data = m_file.map(0, size);
        QByteArray copy;
        if (!data) {
            m_file.seek(0);
            copy = m_file.readAll();
            data = reinterpret_cast<const uchar*>(copy.constData());
            size = copy.size();
        }
        const auto range = ElfSections::find(data, quint64(size), name);
        if (!range)
            return QByteArray();
        // A section over 1 MiB throws here rather than being copied out.
        if (range->size > maximumBlockSize)
            throw AppError(
                QStringLiteral("Version section of %1 too large").arg(m_file.fileName()));
        // This constructor copies the bytes, so the result stays valid after the mapping or copy
        // goes away with the file.
        return QByteArray(reinterpret_cast<const char*>(data + range->offset),
                          qsizetype(range->size));
    }

private:
    QFile m_file;
};
} // namespace

quint32 VersionInfoReader::size(const QString& fileName)
{
    // A file without the section yields a null array, whose size 0 is the "no version information"
    // answer.
    return quint32(MappedFile(fileName).section(elfSectionName).size());
}

QByteArray VersionInfoReader::read(const QString& fileName, quint32 size)
{
    QByteArray buffer(qsizetype(size), '\0');
    const QByteArray section = MappedFile(fileName).section(elfSectionName);
    // Copies at most size bytes: a 100-byte section read with size 120 leaves the last 20 zero;
    // with size 80 only the first 80 are kept.
    std::copy_n(section.constData(), std::min(section.size(), buffer.size()), buffer.data());
    return buffer;
}

bool VersionInfoReader::queryValue(const QByteArray& buffer, const QString& path, QString& value)
{
    return VersionBlock::query(buffer, path, value);
}

namespace {
// The ELF reader above behind the plain C++ interface the version strings are read through.
class ElfVersionInfo : public VersionInfoSource
{
public:
    bool fileExists(const std::wstring& fileName) override
    {
        const QFileInfo info(QString::fromStdWString(fileName));
        return info.exists() && !info.isDir();
    }
    std::uint32_t size(const std::wstring& fileName) override
    {
        return VersionInfoReader::size(QString::fromStdWString(fileName));
    }
    std::vector<unsigned char> read(const std::wstring& fileName, std::uint32_t size) override
    {
        const QByteArray block = VersionInfoReader::read(QString::fromStdWString(fileName), size);
        return std::vector<unsigned char>(block.cbegin(), block.cend());
    }
    bool queryValue(const std::vector<unsigned char>& block, const std::wstring& path,
                    std::wstring& value) override
    {
        QString text;
        // fromRawData does not copy; the vector outlives buffer, which lives only for this call.
        const QByteArray buffer = QByteArray::fromRawData(
            reinterpret_cast<const char*>(block.data()), qsizetype(block.size()));
        if (!VersionInfoReader::queryValue(buffer, QString::fromStdWString(path), text))
            return false;
        value = text.toStdWString();
        return true;
    }
};
} // namespace

VersionInfoSource& VersionInfoReader::system()
{
    static ElfVersionInfo functions;
    return functions;
}

#endif
