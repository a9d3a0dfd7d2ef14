/*
 * Sends each save request either to a replaceable handler or to Qt's save dialog, and remembers
 * the folder of the last file chosen so the next proposed path starts there. The handler and the
 * folder are function-local statics shared by every caller, so one setHandler call changes every
 * later ask until it is replaced.
 */
#include "SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <utility>

namespace {
SaveFileDialog::Handler& handler()
{
    static SaveFileDialog::Handler instance;
    return instance;
}

QString& lastFolderChosen()
{
    static QString folder;
    return folder;
}
} // namespace

QString SaveFileDialog::proposedPath(const QString& fileName)
{
    // Tries each folder in turn and skips any that is empty or no longer a directory: if the last
    // folder was deleted, the documents folder is used, and the home folder if that is missing
    // too.
    QString folder = lastFolderChosen();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(fileName);
}

QString SaveFileDialog::ask(QWidget* parent, const QString& caption, const QString& proposedPath,
                            const QString& filter)
{
    const QString chosen =
        handler() ? handler()(caption, proposedPath, filter)
                  : QFileDialog::getSaveFileName(parent, caption, proposedPath, filter);
    // A cancel returns an empty string and leaves the remembered folder unchanged.
    if (!chosen.isEmpty())
        lastFolderChosen() = QFileInfo(chosen).absolutePath();
    return chosen;
}

QString SaveFileDialog::lastFolder()
{
    return lastFolderChosen();
}

void SaveFileDialog::setLastFolder(const QString& folder)
{
    lastFolderChosen() = folder;
}

SaveFileDialog::Handler SaveFileDialog::setHandler(Handler replacement)
{
    // std::exchange hands back the previous handler, so a caller can put it back when done.
    return std::exchange(handler(), std::move(replacement));
}
