#pragma once

#include <QString>

// A file written under a temporary name in its final folder and moved into place only when it
// is complete, so that a failed or interrupted write never leaves a half-written file under the
// final name. The temporary file is created empty with mode 0600: these files hold patient data.
class StagedFile
{
public:
    // Throws AppError when finalPath exists and overwrite is false, or when the temporary file
    // cannot be created (the folder must exist).
    StagedFile(const QString& finalPath, bool overwrite);
    // Removes the temporary file unless commit() succeeded.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const QString& tempPath() const { return m_tempPath; }
    const QString& finalPath() const { return m_finalPath; }
    // Moves the temporary file to the final name. Without overwrite this fails, rather than
    // replacing it, if the final name appeared in the meantime.
    void commit();

private:
    QString m_finalPath;
    QString m_tempPath;
    bool m_overwrite;
    bool m_committed = false;
};
