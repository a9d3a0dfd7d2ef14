#include "FileIdentity.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <sys/stat.h>
#endif

FileIdentity FileIdentity::of(const QString& path)
{
    FileIdentity identity;
#ifdef Q_OS_WIN
    // Without inode numbers in Qt's view of the file, its creation time tells a new file apart.
    const QFileInfo info(path);
    if (info.exists()) {
        identity.exists = true;
        identity.inode = quint64(info.birthTime().toMSecsSinceEpoch());
    }
#else
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        identity.exists = true;
        identity.device = quint64(status.st_dev);
        identity.inode = quint64(status.st_ino);
    }
#endif
    return identity;
}
