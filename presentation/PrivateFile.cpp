/*
 * Writes a file through a temporary file in the same folder. The caller's writer fills the
 * temporary, its mode is set to owner read and write, and a rename moves it onto the target, so
 * the target changes only once the whole content is written. Every failure, including an AppError
 * raised by the writer, is raised again by fail with the target's path. Until the rename succeeds,
 * the QTemporaryFile deletes the temporary when it goes out of scope, on any exit.
 */
#include "PrivateFile.h"

#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace {
// Never returns: it names the target by its absolute path with native separators and adds the
// reason.
[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw AppError(QStringLiteral("The file %1 could not be written: %2")
                       .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason));
}

// Converts the name for std::filesystem: through wide characters on Windows, elsewhere through
// QFile::encodeName, the encoding Qt uses for file names.
std::filesystem::path nativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}
} // namespace

void PrivateFile::save(const QString& path, const QByteArray& content)
{
    saveVia(path, [&content](const QString& tempPath) {
        QFile file(tempPath);
        // Failing to open, a short write or a failed flush all raise AppError with the file's own
        // reason.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size() || !file.flush())
            throw AppError(file.errorString());
        file.close();
        // Closing can still fail, so the error is checked again after close.
        if (file.error() != QFileDevice::NoError)
            throw AppError(file.errorString());
    });
}

void PrivateFile::saveVia(const QString& path,
                          const std::function<void(const QString& tempPath)>& write)
{
    const QFileInfo target(path);
    // A folder is refused before a temporary is created, so nothing is left behind.
    if (target.isDir())
        fail(path, QStringLiteral("it is a folder"));
    // Created for the user alone; the finished file keeps that mode when it takes the name.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        fail(path, temp.errorString());
    // Closed so that the writer can open the file by its name; the file stays on disk, and
    // auto-removal still applies.
    temp.close();
    try {
        write(temp.fileName());
    } catch (const AppError& e) {
        // The writer's reason is kept, reworded to name the target.
        fail(path, e.message());
    }
    if (!QFile::setPermissions(temp.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(path, QStringLiteral("its permissions could not be set"));
    std::error_code error;
    // The temporary lies in the target's folder, so the rename stays on one file system and
    // replaces an existing file of that name.
    std::filesystem::rename(nativePath(temp.fileName()), nativePath(target.absoluteFilePath()),
                            error);
    if (error)
        fail(path, QString::fromStdString(error.message()));
    // Reached only after a successful rename; every earlier failure leaves auto-removal on.
    temp.setAutoRemove(false);
}
