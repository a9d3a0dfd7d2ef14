/*
 * Builds the regedit export text for the two Medisoft values and writes it through a StagedFile.
 * The file therefore appears whole under its name or not at all.
 */
#include "RegistryFile.h"

#include "AppError.h"
#include "StagedFile.h"

#include <QFile>

namespace {

// Backslashes are doubled before quotes are escaped, so the added backslashes are not doubled
// again: C:\a"b becomes C:\\a\"b.
QString escaped(QString value)
{
    return value.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
}

} // namespace

QString RegistryFile::text(const QString& currentPractice, const QString& rootDataPath)
{
    return QStringLiteral("Windows Registry Editor Version 5.00\n"
                          "\n"
                          "[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
                          "\"Current Practice\"=\"%1\"\n"
                          "\"Root Data Path\"=\"%2\"\n")
        .arg(escaped(currentPractice), escaped(rootDataPath));
}

void RegistryFile::write(const QString& path, const QString& currentPractice,
                         const QString& rootDataPath, bool overwrite)
{
    StagedFile staged(path, overwrite);
    QFile file(staged.tempPath());
    const QByteArray bytes = text(currentPractice, rootDataPath).toUtf8();
    // A failed open, a short write or a failed flush throws before commit, and the StagedFile
    // destructor then removes the temporary file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.close();
    staged.commit();
}
