/*
 * Opens a table file once for unbuffered reading and records its size. It then serves exact reads
 * at any offset, and a short read becomes a DatabaseError that names the file.
 */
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
    // A path that does not exist passes this check, so the open below fails and reports the
    // system's own reason.
    if (info.exists() && !info.isFile())
        throw DatabaseError(QStringLiteral("%1 is not a table file but a %2")
                                .arg(path, info.isDir() ? QStringLiteral("folder")
                                                        : QStringLiteral("special file")));
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw DatabaseError(
            QStringLiteral("Cannot open %1 for reading: %2").arg(path, m_file.errorString()));
    m_size = uint64_t(m_file.size());
}

void ByteSource::readAt(uint64_t offset, char* out, uint64_t length)
{
    uint64_t got = 0;
#ifndef Q_OS_WIN
    // One positioned read per call; a seek and a read would be two system calls.
    const int fd = m_file.handle();
    while (got < length) {
        // Each pass asks only for the bytes still missing, since a read may return fewer than
        // asked for. EINTR is retried, and 0 (end of file) or an error ends the loop with got
        // still short.
        const ssize_t n = ::pread(fd, out + got, size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += uint64_t(n);
    }
#else
    // A failed seek ends the loop just as a short read does.
    while (got < length && m_file.seek(qint64(offset + got))) {
        const qint64 n = m_file.read(out + got, qint64(length - got));
        if (n <= 0)
            break;
        got += uint64_t(n);
    }
#endif
    // Both branches arrive here, so a file shortened after size() was taken fails the same way on
    // every platform.
    if (got < length)
        throw DatabaseError(
            QStringLiteral(
                "%1: the file ended early: it was cut short or replaced while being read")
                .arg(m_file.fileName()));
}
