#pragma once

#include <QString>
#include <QtGlobal>

// Which file a path names at the moment: a file replaced by another (written beside and
// renamed over, or deleted and written again) has another identity, a file written in place
// keeps its own.
struct FileIdentity
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;

    static FileIdentity of(const QString& path);
    bool operator==(const FileIdentity& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
