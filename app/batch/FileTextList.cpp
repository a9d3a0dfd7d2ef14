#include "FileTextList.h"

#include "AppError.h"
#include "ListTarget.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace {
constexpr int kBufferBytes = 1 << 16;
}

FileTextList::FileTextList(const QString& target) : m_target(target)
{
    if (m_target == QLatin1String("-"))
        return;
    if (ListTarget::isSpecialFile(m_target)) {
        // Replacing a device or a FIFO with a regular file would break it for every program.
        m_inPlace = std::make_unique<QFile>(m_target);
        if (!m_inPlace->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            failWriting(m_inPlace->errorString());
        return;
    }
    openFile();
}

void FileTextList::openFile()
{
    m_file = std::make_unique<QSaveFile>(m_target);
    if (!m_file->open(QIODevice::WriteOnly))
        failWriting(m_file->errorString());
    // The list names patients: readable by the user alone.
    m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void FileTextList::failWriting(const QString& reason) const
{
    throw AppError(QStringLiteral("Cannot write the text list %1: %2")
                       .arg(QDir::toNativeSeparators(m_target), reason));
}

namespace {
// What the system said of the last failed write; Qt's own text is "Unknown error" for some.
QString writeError(const QFileDevice& file, int savedErrno)
{
    const QString text = file.errorString();
    if (savedErrno != 0 && (text.isEmpty() || text == QLatin1String("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return text;
}
} // namespace

FileTextList::~FileTextList()
{
    // A run that did not commit leaves any earlier file of that name as it was.
    if (m_file)
        m_file->cancelWriting();
}

void FileTextList::clear()
{
    // Standard output cannot be taken back; a file is only put in place at commit.
    m_buffer.clear();
    if (m_file && m_file->pos() > 0) {
        m_file->cancelWriting();
        openFile();
    }
}

void FileTextList::addLine(const QString& line)
{
    // Lines are mostly plain ASCII: copied into the buffer without an encoded copy first.
    const char16_t* chars = reinterpret_cast<const char16_t*>(line.constData());
    const qsizetype size = line.size();
    // Every character looked at, without a branch each: the loop runs many at a time.
    char16_t any = 0;
    for (qsizetype i = 0; i < size; ++i)
        any |= chars[i];
    if (any < 0x80) {
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + size);
        char* out = m_buffer.data() + at;
        for (qsizetype i = 0; i < size; ++i)
            out[i] = char(chars[i]);
    } else {
        m_buffer += line.toUtf8();
    }
    m_buffer += '\n';
    if (m_buffer.size() >= kBufferBytes)
        flushBuffer();
}

void FileTextList::flushBuffer()
{
    if (m_buffer.isEmpty())
        return;
    QFileDevice* file = m_file ? static_cast<QFileDevice*>(m_file.get()) : m_inPlace.get();
    if (file) {
        errno = 0;
        if (file->write(m_buffer) != m_buffer.size())
            failWriting(writeError(*file, errno));
    } else if (std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), stdout) !=
               size_t(m_buffer.size())) {
        throw AppError(QStringLiteral("Cannot write the text list to standard output."));
    }
    // Emptied, its room kept for the next lines.
    m_buffer.truncate(0);
}

void FileTextList::commit()
{
    flushBuffer();
    if (m_file) {
        errno = 0;
        if (!m_file->commit())
            failWriting(writeError(*m_file, errno));
        m_file.reset();
    } else if (m_inPlace) {
        m_inPlace->close();
        m_inPlace.reset();
    } else {
        std::fflush(stdout);
    }
}
