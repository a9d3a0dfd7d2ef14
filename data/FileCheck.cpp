#include "FileCheck.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why stat() failed: the thing is missing, or something on the way to it is in the way.
QString unreachable(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("does not exist");
    case ENAMETOOLONG:
        return QStringLiteral("cannot be reached: its path is too long");
    case ENOTDIR:
        return QStringLiteral("cannot be reached: a part of its path is not a folder");
    default:
        return QStringLiteral("cannot be reached (%1)").arg(systemReason(error));
    }
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISREG(mode))
        return QStringLiteral("a file");
    return QStringLiteral("not a file");
}

// What keeps path from being used as a file (or, with folder, as a folder); empty when nothing.
QString problem(const QString& path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (name.isEmpty())
        return QStringLiteral("does not exist");
    if (::stat(name.constData(), &info) != 0)
        return unreachable(errno);
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return QStringLiteral("is %1, not a %2")
            .arg(kindOf(info.st_mode), folder ? QStringLiteral("folder") : QStringLiteral("file"));
    if (::access(name.constData(), folder ? R_OK | X_OK : R_OK) != 0)
        return QStringLiteral("cannot be read (%1)").arg(systemReason(errno));
    return QString();
}
} // namespace

namespace FileCheck {

QString fileProblem(const QString& path)
{
    return problem(path, false);
}

QString folderProblem(const QString& path)
{
    return problem(path, true);
}

} // namespace FileCheck
