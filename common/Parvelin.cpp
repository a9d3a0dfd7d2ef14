/*
 * Glue between the Qt side of the program and the wide-string helpers. It converts QString to
 * std::wstring and back, and version reading, path normalisation and the two registry lookups each
 * pass through it in one call. Errors raised while reading version information are sent to
 * MessageBox::show. The data-path globals defined here are only declared empty; nothing in this
 * file fills them.
 */
#include "Parvelin.h"

#include "MessageBox.h"
#include "Registry.h"
#include "VersionInfoReader.h"
#include "VersionStrings.h"

#include <QCoreApplication>

// Built once during static initialisation by converting each key supplied by VersionStrings into a
// QString.
const QStringList VersionInfoKeys = [] {
    QStringList keys;
    for (const std::wstring& key : VersionStrings::keys())
        keys << QString::fromStdWString(key);
    return keys;
}();

QString PracticeDataPath;
QString PracticeDictionaryPath;
QString RootDataPath;

QString GetFileVersionString(const QString& FileName)
{
    // An empty name is replaced by the running executable's own path before the lookup.
    const QString name = FileName.isEmpty() ? QCoreApplication::applicationFilePath() : FileName;
    return GetFileVersionOfFile(name);
}

QString GetFileVersionOfFile(const QString& FileName)
{
    QString fileVersion;
    QString productVersion;
    ReadVersionStrings(FileName, fileVersion, productVersion);
    return fileVersion;
}

void ReadVersionStrings(const QString& FileName, QString& FileVersion, QString& ProductVersion)
{
    // Each output is seeded with its current value, so whatever the reader does not overwrite
    // comes back unchanged.
    std::wstring fileVersion = FileVersion.toStdWString();
    std::wstring productVersion = ProductVersion.toStdWString();
    VersionStrings::read(
        VersionInfoReader::system(), FileName.toStdWString(), fileVersion, productVersion,
        [](const std::wstring& text) { MessageBox::show(QString::fromStdWString(text)); });
    // Outputs left alone keep what they were, a null string included.
    if (QString::fromStdWString(fileVersion) != FileVersion)
        FileVersion = QString::fromStdWString(fileVersion);
    if (QString::fromStdWString(productVersion) != ProductVersion)
        ProductVersion = QString::fromStdWString(productVersion);
}

PathConvention nativePathConvention()
{
    return DataPaths::nativeConvention();
}

QString NormalizeDataPath(const QString& Path)
{
    return NormalizeDataPath(Path, nativePathConvention());
}

QString NormalizeDataPath(const QString& Path, PathConvention convention)
{
    return QString::fromStdWString(DataPaths::normalize(Path.toStdWString(), convention));
}

QString ReadCurrentPractice()
{
    return Registry::readCurrentUserString(QStringLiteral("Software"), QStringLiteral("Medisoft"),
                                           QStringLiteral("Current Practice"));
}

QString ReadRootDataPath()
{
    return Registry::readCurrentUserString(QStringLiteral("Software"), QStringLiteral("Medisoft"),
                                           QStringLiteral("Root Data Path"));
}
