/*
 * Wraps PathCheck's wide-text file and folder checks as QString functions; an empty result means
 * the path is usable.
 */
#include "FileCheck.h"

#include "PathCheck.h"

namespace FileCheck {

QString fileProblem(const QString& path)
{
    return QString::fromStdWString(PathCheck::fileProblem(path.toStdWString()));
}

QString folderProblem(const QString& path)
{
    return QString::fromStdWString(PathCheck::folderProblem(path.toStdWString()));
}

} // namespace FileCheck
