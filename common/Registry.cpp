#include "Registry.h"

#include "AppError.h"

namespace {
RegistryError invalidType(const QString& valueName)
{
    return RegistryError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
}
} // namespace

#ifdef Q_OS_WIN

#include <cstring>
#include <string>
#include <vector>
#ifndef NOMINMAX
#define NOMINMAX // keep std::min usable
#endif
#include <windows.h>

namespace {
// Plain Win32 over wide strings; the Qt adapter follows below.

struct Win32StringValue
{
    enum Status { Missing, WrongType, Found } status = Missing;
    std::wstring text;
};

class Win32Key
{
public:
    Win32Key(HKEY parent, const std::wstring& name)
    {
        if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~Win32Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Win32Key(const Win32Key&) = delete;
    Win32Key& operator=(const Win32Key&) = delete;

    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

Win32StringValue win32ReadCurrentUserString(const std::wstring& key, const std::wstring& subkey,
                                            const std::wstring& valueName)
{
    Win32StringValue result;
    const Win32Key outer(HKEY_CURRENT_USER, key);
    if (!outer.handle())
        return result;
    const Win32Key inner(outer.handle(), subkey);
    if (!inner.handle())
        return result;

    std::vector<BYTE> data;
    DWORD type = 0;
    DWORD size = 0;
    LONG status =
        RegQueryValueExW(inner.handle(), valueName.c_str(), nullptr, &type, nullptr, &size);
    // The value may grow between the two calls; ask again until it fits.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        data.resize(size);
        status = RegQueryValueExW(inner.handle(), valueName.c_str(), nullptr, &type,
                                  data.empty() ? nullptr : data.data(), &size);
        if (status == ERROR_SUCCESS)
            break;
    }
    if (status != ERROR_SUCCESS)
        return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        result.status = Win32StringValue::WrongType;
        return result;
    }
    // Stored strings need not end in a NUL, and their size may be odd: take whole characters
    // up to the first NUL, never beyond the data.
    data.resize(size);
    const size_t count = data.size() / sizeof(wchar_t);
    result.text.resize(count);
    if (count)
        std::memcpy(&result.text[0], data.data(), count * sizeof(wchar_t));
    const size_t nul = result.text.find(L'\0');
    if (nul != std::wstring::npos)
        result.text.resize(nul);
    result.status = Win32StringValue::Found;
    return result;
}

std::wstring toWide(const QString& text)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(text.utf16()), size_t(text.size()));
}
} // namespace

QString Registry::readCurrentUserString(const QString& key, const QString& subkey,
                                        const QString& valueName)
{
    const Win32StringValue value =
        win32ReadCurrentUserString(toWide(key), toWide(subkey), toWide(valueName));
    if (value.status == Win32StringValue::WrongType)
        throw invalidType(valueName);
    return QString::fromWCharArray(value.text.data(), qsizetype(value.text.size()));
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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw RegistryError(QStringLiteral("Cannot read the registry file %1: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw RegistryError(QStringLiteral("The registry file %1 is not a regular file").arg(path));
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
