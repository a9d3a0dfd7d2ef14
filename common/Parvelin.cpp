#include "Parvelin.h"

#include "MessageBox.h"
#include "Registry.h"
#include "VersionInfoReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <exception>

const QStringList VersionInfoKeys = {
    QStringLiteral("CompanyName"),      QStringLiteral("FileDescription"),
    QStringLiteral("FileVersion"),      QStringLiteral("InternalName"),
    QStringLiteral("LegalCopyright"),   QStringLiteral("LegalTradeMarks"),
    QStringLiteral("OriginalFileName"), QStringLiteral("ProductName"),
    QStringLiteral("ProductVersion"),   QStringLiteral("Comments"),
    QStringLiteral("AssemblyVersion"),  QStringLiteral("AssemblyFileVersion"),
};

QString PracticeDataPath;
QString PracticeDictionaryPath;
QString RootDataPath;

QString GetFileVersionString(const QString& FileName)
{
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
    try {
        const QFileInfo info(FileName);
        if (FileName.isEmpty() || !info.exists() || info.isDir()) {
            MessageBox::show(QStringLiteral("Unable to find ") + FileName);
            return;
        }
        const quint32 size = VersionInfoReader::size(FileName);
        if (size == 0) {
            FileVersion.clear();
            ProductVersion.clear();
            return;
        }
        const QByteArray buffer = VersionInfoReader::read(FileName, size);
        for (const QString& key : VersionInfoKeys) {
            QString value;
            if (!VersionInfoReader::queryValue(
                    buffer, QStringLiteral("StringFileInfo\\040904E4\\") + key, value))
                continue;
            if (key == QLatin1String("FileVersion"))
                FileVersion = value;
            else if (key == QLatin1String("ProductVersion"))
                ProductVersion = value;
        }
    } catch (const std::exception&) {
        MessageBox::show(QStringLiteral("Error, attempting to get file version."));
    }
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
