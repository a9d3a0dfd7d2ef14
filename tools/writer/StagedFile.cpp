#include "StagedFile.h"

#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// SQLite's side files of a database: a stale journal beside a replaced file would be taken for
// the new file's own and "rolled back" into it.
void removeSideFiles(const QString& path)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

StagedFile::StagedFile(const QString& finalPath, bool overwrite)
    : m_finalPath(finalPath), m_overwrite(overwrite)
{
    const QFileInfo info(finalPath);
    if (!overwrite && (info.exists() || info.isSymLink()))
        throw AppError(
            QStringLiteral("%1 already exists (use --force to replace it)").arg(finalPath));
    if (info.isDir())
        throw AppError(QStringLiteral("%1 is a folder").arg(finalPath));
    QByteArray pattern =
        QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName()) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw AppError(QStringLiteral("Cannot create a file in %1: %2")
                           .arg(QDir::toNativeSeparators(info.absolutePath()), systemError()));
    ::close(fd);
    m_tempPath = QFile::decodeName(pattern);
}

StagedFile::~StagedFile()
{
    if (!m_committed) {
        QFile::remove(m_tempPath);
        removeSideFiles(m_tempPath);
    }
}

void StagedFile::commit()
{
    const QByteArray from = QFile::encodeName(m_tempPath);
    const QByteArray to = QFile::encodeName(m_finalPath);
    if (m_overwrite) {
        removeSideFiles(m_finalPath);
        if (std::rename(from.constData(), to.constData()) != 0)
            throw AppError(QStringLiteral("Cannot write %1: %2").arg(m_finalPath, systemError()));
    } else {
        // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
        if (::link(from.constData(), to.constData()) != 0) {
            if (errno == EEXIST)
                throw AppError(QStringLiteral("%1 already exists (use --force to replace it)")
                                   .arg(m_finalPath));
            // A file system without hard links: fall back to a plain rename.
            if (QFileInfo::exists(m_finalPath) ||
                std::rename(from.constData(), to.constData()) != 0)
                throw AppError(
                    QStringLiteral("Cannot write %1: %2").arg(m_finalPath, systemError()));
        } else {
            ::unlink(from.constData());
        }
    }
    m_committed = true;
}
