#include "FileTextList.h"

#include "AppError.h"
#include "ListTarget.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kBufferBytes = 1 << 16;
}

FileTextList::FileTextList(const QString& target) : m_target(target)
{
    if (m_target == QLatin1String("-")) {
        // Closed, or open for reading only: found out now rather than after the old results
        // are dropped.
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
            failWriting(QStringLiteral("it is closed or cannot be written"));
        return;
    }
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
    const QString target = m_target == QLatin1String("-") ? QStringLiteral("to standard output")
                                                          : QDir::toNativeSeparators(m_target);
    throw AppError(QStringLiteral("Cannot write the text list %1: %2").arg(target, reason));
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

// Writes all of data to fd; on failure, what the system said.
QString writeAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
        at += n;
        left -= n;
    }
    return QString();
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
    endLine();
}

void FileTextList::addUtf8Line(std::string_view line)
{
    m_buffer.append(line.data(), qsizetype(line.size()));
    endLine();
}

void FileTextList::endLine()
{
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
    } else {
        // Straight to the descriptor: nothing is left in a buffer whose failure goes unseen.
        const QString problem = writeAll(STDOUT_FILENO, m_buffer);
        if (!problem.isEmpty())
            failWriting(problem);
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
        errno = 0;
        m_inPlace->close();
        if (m_inPlace->error() != QFileDevice::NoError)
            failWriting(writeError(*m_inPlace, errno));
        m_inPlace.reset();
    }
}
