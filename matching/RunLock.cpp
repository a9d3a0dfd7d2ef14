/*
 * Takes the run lock by creating a RunLockFile on the results file's ".lock" sibling, both paths
 * in native separators. Its RunLockError is thrown again as an AppError with the same message.
 */
#include "RunLock.h"

#include "AppError.h"
#include "RunLockFile.h"

#include <QDir>

QString RunLock::lockFileName(const QString& resultsFile)
{
    // For example, PQRSTemp.adt gives PQRSTemp.adt.lock.
    return resultsFile + QStringLiteral(".lock");
}

RunLock::RunLock(const QString& resultsFile, int waitMilliseconds,
                 const std::function<void()>& pump)
{
    try {
        m_file = std::make_unique<RunLockFile>(
            QDir::toNativeSeparators(lockFileName(resultsFile)).toStdWString(),
            QDir::toNativeSeparators(resultsFile).toStdWString(), waitMilliseconds, pump);
    } catch (const RunLockError& error) {
        throw AppError(QString::fromStdWString(error.message()));
    }
}

RunLock::~RunLock() = default;
