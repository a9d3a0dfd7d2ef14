#include "ListTarget.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <sys/stat.h>

namespace {
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

std::optional<Identity> identityOf(const QString& path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

// A path with its symbolic links followed as far as they lead, even to a file that does not
// exist yet: writing through such a link creates that file.
QString followLinks(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            break;
        current = target;
    }
    return current;
}

// Where a file would be: its folder's identity and its name.
struct Place
{
    std::optional<Identity> folder;
    QString name;
    bool operator==(const Place& other) const
    {
        // Without regard to case: genuine practice files are found in any case, so a new file
        // that differs from one only in case could be taken for it.
        return folder && other.folder && *folder == *other.folder &&
               name.compare(other.name, Qt::CaseInsensitive) == 0;
    }
};

Place placeOf(const QString& path)
{
    const QFileInfo info(followLinks(path));
    return {identityOf(info.absolutePath()), info.fileName()};
}
} // namespace

namespace ListTarget {

QString sameFileAs(const QString& target, const QStringList& files)
{
    const std::optional<Identity> targetIdentity = identityOf(target);
    const Place targetPlace = placeOf(target);
    for (const QString& file : files) {
        const std::optional<Identity> fileIdentity = identityOf(file);
        if (targetIdentity && fileIdentity && *targetIdentity == *fileIdentity)
            return file;
        if (targetPlace == placeOf(file))
            return file;
    }
    return QString();
}

bool isSpecialFile(const QString& target)
{
    struct stat info;
    return ::stat(QFile::encodeName(target).constData(), &info) == 0 && !S_ISREG(info.st_mode) &&
           !S_ISDIR(info.st_mode);
}

} // namespace ListTarget
