#include "Registry.h"

#include "AppError.h"
#include "RegistryTypeError.h"

namespace {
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

QString Registry::readCurrentUserString(const QString& key, const QString& subkey,
                                        const QString& valueName)
{
    const QString path = currentUserHivePath();
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        throw RegistryError(
            QStringLiteral("Cannot read the registry file %1: %2").arg(path, file.errorString()));
    const RegFileParser::Hive hive = RegFileParser::parse(file.readAll(), path);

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
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/kestrowan/registry.reg");
}

#endif
