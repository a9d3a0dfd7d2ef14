#pragma once

#include <QString>
#include <functional>

class QWidget;

// The save dialog every "save" and "export" command asks through. Tests answer it in the
// dialog's place.
namespace SaveFileDialog {

// The file name chosen, or an empty string when the user cancels.
using Handler = std::function<QString(const QString& caption, const QString& proposedPath,
                                      const QString& filter)>;

// fileName in the folder the user last saved to, else in the user's documents folder, or in
// the home folder when there is none.
QString proposedPath(const QString& fileName);

// The folder of the last file chosen (remembered between sessions by the caller).
QString lastFolder();
void setLastFolder(const QString& folder);

QString ask(QWidget* parent, const QString& caption, const QString& proposedPath,
            const QString& filter);

// Returns the handler it replaces; an empty handler brings back the real dialog.
Handler setHandler(Handler handler);

} // namespace SaveFileDialog
