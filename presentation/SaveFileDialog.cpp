#include "SaveFileDialog.h"

#include <QFileDialog>
#include <utility>

namespace {
SaveFileDialog::Handler& handler()
{
    static SaveFileDialog::Handler instance;
    return instance;
}
} // namespace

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
