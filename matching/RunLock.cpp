#include "RunLock.h"

#include "AppError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString RunLock::lockFileName(const QString& resultsFile)
{
    return resultsFile + QStringLiteral(".lock");
}

RunLock::RunLock(const QString& resultsFile, int waitMilliseconds,
                 const std::function<void()>& pump)
{
    const QString path = lockFileName(resultsFile);
    const QString native = QDir::toNativeSeparators(path);
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  0600);
    if (m_fd < 0)
        throw AppError(QStringLiteral("The lock file of the results cannot be opened: %1 (%2)")
                           .arg(native, QString::fromLocal8Bit(std::strerror(errno))));
    QElapsedTimer waited;
    waited.start();
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            ::close(m_fd);
            throw AppError(QStringLiteral("The lock file of the results cannot be locked: %1 (%2)")
                               .arg(native, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (waited.elapsed() >= waitMilliseconds) {
            ::close(m_fd);
            throw AppError(QStringLiteral("The results file is in use by another run: %1")
                               .arg(QDir::toNativeSeparators(resultsFile)));
        }
        if (pump)
            pump();
        QThread::msleep(10);
    }
}

RunLock::~RunLock()
{
    // Closing lets the lock go; the file stays, since removing it could let a waiting run lock
    // a file that is no longer the one the next run opens.
    if (m_fd >= 0)
        ::close(m_fd);
}
