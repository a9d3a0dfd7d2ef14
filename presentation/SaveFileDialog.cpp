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
} // namespace

QString SaveFileDialog::proposedPath(const QString& fileName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(fileName);
}

QString SaveFileDialog::ask(QWidget* parent, const QString& caption, const QString& proposedPath,
                            const QString& filter)
{
    if (handler())
        return handler()(caption, proposedPath, filter);
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filter);
}

SaveFileDialog::Handler SaveFileDialog::setHandler(Handler replacement)
{
    return std::exchange(handler(), std::move(replacement));
}
