#include "ResultsPlace.h"

#include "AppError.h"
#include "FileIdentity.h"
#include "SqlScript.h"
#include "SqliteUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Whether two paths lead to one existing folder, by whatever links or spellings.
bool sameFolder(const QString& a, const QString& b)
{
#ifndef Q_OS_WIN
    const FileIdentity first = FileIdentity::of(a);
    return first.exists && QFileInfo(a).isDir() && first == FileIdentity::of(b);
#else
    // No inode numbers there: the folders' paths with every link resolved, in any case.
    const QFileInfo first(a), second(b);
    return first.isDir() && second.isDir() &&
           first.canonicalFilePath().compare(second.canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

// The results table and what the engine keeps beside it: a link in any of these places would
// have the run open, lock or roll back whatever file it leads to.
void refuseLinks(const QString& resultsFile)
{
    QString indexFile = resultsFile;
    indexFile.chop(4);
    indexFile += QStringLiteral(".adi");
    for (const QString& path :
         {resultsFile, resultsFile + QStringLiteral("-journal"),
          resultsFile + QStringLiteral("-wal"), resultsFile + QStringLiteral("-shm"), indexFile}) {
        const QFileInfo info(path);
        if (info.isSymLink())
            throw AppError(QStringLiteral("%1 is a symbolic link (to %2): the results are written "
                                          "only into files of the companion folder itself, "
                                          "never through a link. Remove the link.")
                               .arg(native(path), native(info.symLinkTarget())));
    }
}

void refuseLongPaths(const QString& resultsFile)
{
    // The staged table has the longest name of the files the engine opens.
    const qsizetype longest = QFile::encodeName(QFileInfo(resultsFile).absoluteFilePath()).size() +
                              SqlScript::stagedPathExtra();
    const int limit = SqliteUtil::longestDatabasePath();
    if (longest > limit)
        throw AppError(QStringLiteral("The path of the results file %1 is too long: the run's "
                                      "files beside it would need paths of %2 bytes, and the "
                                      "database engine opens files by paths of at most %3 bytes. "
                                      "Give the Root Data Path a shorter folder.")
                           .arg(native(resultsFile))
                           .arg(longest)
                           .arg(limit));
}
} // namespace

void checkResultsPlace(const QString& dictionaryPath, const QString& resultsFile)
{
    const QString companion = QFileInfo(resultsFile).absolutePath();
    const QString practice = QFileInfo(dictionaryPath).absolutePath();
    if (sameFolder(companion, practice))
        throw AppError(QStringLiteral("The companion folder %1 (the Root Data Path's Kestrowan "
                                      "folder) is the practice folder %2 (the Current "
                                      "Practice): the results would be written among the "
                                      "practice's files. Give the Root Data Path a folder of "
                                      "its own.")
                           .arg(native(companion), native(practice)));
    refuseLinks(resultsFile);
    refuseLongPaths(resultsFile);
}
