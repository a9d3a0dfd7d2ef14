#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Files the program writes for the user that hold patients' chart numbers (the saved list, the
// grid's exports): readable by the user alone (mode 0600), and written through a temporary
// file in the same folder that replaces the file only once it is complete, so that a failure
// leaves an earlier file whole. Failures raise AppError naming the file.
namespace PrivateFile {

// Writes content as the file's whole content.
void save(const QString& path, const QByteArray& content);

// For a writer that opens the file itself: write fills the temporary file named to it, and
// raises AppError when it cannot.
void saveVia(const QString& path, const std::function<void(const QString& tempPath)>& write);

} // namespace PrivateFile
