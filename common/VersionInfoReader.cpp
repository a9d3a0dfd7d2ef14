#include "VersionInfoReader.h"

#include "AppError.h"

const char* const VersionInfoReader::elfSectionName = ".kestrowan_version";

#ifdef Q_OS_WIN

#include <algorithm>
#include <string>
#include <vector>
#ifndef NOMINMAX
#define NOMINMAX // keep std::min usable
#endif
#include <windows.h>
#include <winver.h>

namespace {
// Plain Win32 over wide strings; the Qt adapter follows below.

DWORD win32VersionInfoSize(const std::wstring& fileName)
{
    DWORD unused = 0;
    return GetFileVersionInfoSizeW(fileName.c_str(), &unused);
}

std::vector<unsigned char> win32ReadVersionInfo(const std::wstring& fileName, DWORD size)
{
    std::vector<unsigned char> buffer(size, 0);
    // The result is not looked at: a failed read leaves a zero-filled buffer whose queries fail.
    GetFileVersionInfoW(fileName.c_str(), 0, size, buffer.data());
    return buffer;
}

bool win32QueryValue(const unsigned char* block, size_t blockSize, const std::wstring& path,
                     std::wstring& value)
{
    void* data = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block, path.c_str(), &data, &length) || !data)
        return false;
    // The value points into the block; never read past its end, and stop at the first NUL
    // since the stored length may or may not count it.
    const auto* begin = static_cast<const unsigned char*>(data);
    if (begin < block || begin >= block + blockSize)
        return false;
    const size_t room = size_t(block + blockSize - begin) / sizeof(wchar_t);
    const auto* text = static_cast<const wchar_t*>(data);
    const size_t count = std::min<size_t>(length, room);
    value.assign(text, std::find(text, text + count, L'\0'));
    return true;
}

std::wstring toWide(const QString& text)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(text.utf16()), size_t(text.size()));
}
} // namespace

quint32 VersionInfoReader::size(const QString& fileName)
{
    return win32VersionInfoSize(toWide(fileName));
}

QByteArray VersionInfoReader::read(const QString& fileName, quint32 size)
{
    const std::vector<unsigned char> buffer = win32ReadVersionInfo(toWide(fileName), size);
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size()));
}

bool VersionInfoReader::queryValue(const QByteArray& buffer, const QString& path, QString& value)
{
    std::wstring text;
    if (!win32QueryValue(reinterpret_cast<const unsigned char*>(buffer.constData()),
                         size_t(buffer.size()), toWide(path), text))
        return false;
    value = QString::fromWCharArray(text.data(), qsizetype(text.size()));
    return true;
}

#else // ELF systems

#include "ElfSections.h"
#include "VersionBlock.h"

#include <QFile>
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
        if (range->size > maximumBlockSize)
            throw AppError(
                QStringLiteral("Version section of %1 too large").arg(m_file.fileName()));
        return QByteArray(reinterpret_cast<const char*>(data + range->offset),
                          qsizetype(range->size));
    }

private:
    QFile m_file;
};
} // namespace

quint32 VersionInfoReader::size(const QString& fileName)
{
    return quint32(MappedFile(fileName).section(elfSectionName).size());
}

QByteArray VersionInfoReader::read(const QString& fileName, quint32 size)
{
    QByteArray buffer(qsizetype(size), '\0');
    const QByteArray section = MappedFile(fileName).section(elfSectionName);
    std::copy_n(section.constData(), std::min(section.size(), buffer.size()), buffer.data());
    return buffer;
}

bool VersionInfoReader::queryValue(const QByteArray& buffer, const QString& path, QString& value)
{
    return VersionBlock::query(buffer, path, value);
}

#endif
