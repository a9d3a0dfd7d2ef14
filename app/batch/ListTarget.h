#pragma once

#include <QString>
#include <QStringList>

// Where the text list may be written, judged before the run touches anything.
namespace ListTarget {

// The file of files that target names, compared by identity (device and inode, through
// symbolic links) and, for a target that does not exist yet, by the folder it would land in
// and its name (in any case); empty when it names none of them.
QString sameFileAs(const QString& target, const QStringList& files);

// True when target exists and is not a regular file (a device, a FIFO, a socket): such a file
// is written in place, never replaced.
bool isSpecialFile(const QString& target);

} // namespace ListTarget
