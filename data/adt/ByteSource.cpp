#include "ByteSource.h"

#include "AppError.h"

#include <QFileInfo>
#include <cerrno>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

ByteSource::ByteSource(const QString& path) : m_file(path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw DatabaseError(QStringLiteral("%1 is not a table file but a %2")
                                .arg(path, info.isDir() ? QStringLiteral("folder")
                                                        : QStringLiteral("special file")));
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw DatabaseError(
            QStringLiteral("Cannot open %1 for reading: %2").arg(path, m_file.errorString()));
    m_size = uint64_t(m_file.size());
}

bool ByteSource::readAt(uint64_t offset, char* out, uint64_t length)
{
#ifndef Q_OS_WIN
    // One positioned read per call; a seek and a read would be two system calls.
    const int fd = m_file.handle();
    uint64_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, out + got, size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += uint64_t(n);
    }
    return true;
#else
    if (!m_file.seek(qint64(offset)))
        return false;
    uint64_t done = 0;
    while (done < length) {
        const qint64 n = m_file.read(out + done, qint64(length - done));
        if (n <= 0)
            return false;
        done += uint64_t(n);
    }
    return true;
#endif
}
