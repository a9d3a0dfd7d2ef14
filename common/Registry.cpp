/*
 * Reads one string value of the current user's registry: on Windows through Win32Registry, and
 * elsewhere from a regedit export file parsed with RegFileParser. Both report a value of the wrong
 * type with the same RegistryError text, built by invalidType(). Off Windows, a missing file, key
 * or value gives an empty string, and the file is read and parsed again on every call.
 */
#include "Registry.h"

#include "AppError.h"
#include "RegistryTypeError.h"

namespace {
// Reuses RegistryTypeError's wording so that the message matches the one from the Windows reader.
RegistryError invalidType(const QString& valueName)
{
    return RegistryError(
        QString::fromStdWString(RegistryTypeError::messageFor(valueName.toStdWString())));
}
} // namespace

#ifdef Q_OS_WIN

#include "Win32Registry.h"

QString Registry::readCurrentUserString(const QString& key, const QString& subkey,
                                        const QString& valueName)
{
    try {
        return QString::fromStdWString(Win32Registry::readCurrentUserString(
            key.toStdWString(), subkey.toStdWString(), valueName.toStdWString()));
    } catch (const RegistryTypeError&) {
        throw invalidType(valueName);
    }
}

QString Registry::currentUserHivePath()
{
    return QString();
}

#else // systems without a registry

#include "RegFileParser.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A registry export of the few values read here is a few kilobytes.
constexpr qint64 kLargestHiveFile = 1 << 20;

// The bytes of the hive file; nothing when it does not exist. Only a regular file of a
// plausible size is read: a link to a device would fill memory, a FIFO block for ever.
std::optional<QByteArray> readHiveFile(const QString& path)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. Only ENOENT means there is no
    // hive; any other failure throws.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw RegistryError(QStringLiteral("Cannot read the registry file %1: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    QFile file;
    // From here the QFile owns fd through AutoCloseHandle, so fd is closed when any later check
    // throws.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw RegistryError(QStringLiteral("The registry file %1 is not a regular file").arg(path));
    // Reading one byte past the limit catches a file that grew after fstat(). Example: a file of
    // exactly 1,048,576 bytes passes, and one byte more is refused.
    const QByteArray bytes = file.read(kLargestHiveFile + 1);
    if (info.st_size > kLargestHiveFile || bytes.size() > kLargestHiveFile)
        throw RegistryError(
            QStringLiteral("The registry file %1 is larger than a registry export can be (over "
                           "%2 bytes)")
                .arg(path)
                .arg(kLargestHiveFile));
    return bytes;
}
} // namespace

QString Registry::readCurrentUserString(const QString& key, const QString& subkey,
                                        const QString& valueName)
{
    const QString path = currentUserHivePath();
    const std::optional<QByteArray> bytes = readHiveFile(path);
    if (!bytes)
        return QString();
    const RegFileParser::Hive hive = RegFileParser::parse(*bytes, path);

    // Example: key "Software\A" and subkey "B" look up the folded path
    // hkey_current_user\software\a\b.
    const auto found = hive.constFind(
        RegFileParser::fold(QStringLiteral("HKEY_CURRENT_USER\\%1\\%2").arg(key, subkey)));
    if (found == hive.constEnd())
        return QString();
    const auto value = found->constFind(RegFileParser::fold(valueName));
    if (value == found->constEnd())
        return QString();
    if (value->type != RegFileParser::String && value->type != RegFileParser::ExpandString)
        throw invalidType(valueName);
    return value->text;
}

QString Registry::currentUserHivePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/kestrowan/registry.reg");
}

#endif
