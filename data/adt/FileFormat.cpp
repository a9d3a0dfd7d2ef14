#include "FileFormat.h"

#include "AdtFormat.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

FileFormat detectFileFormat(const QString& path)
{
    // Its kind first: opening a FIFO to read would wait for a writer that may never come.
    if (!QFileInfo(path).isFile())
        return FileFormat::Other;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return FileFormat::Other;
    char head[20] = {};
    const qint64 n = file.read(head, sizeof head);
    static const char sqlite[] = "SQLite format 3"; // and its NUL
    if (n >= qint64(sizeof sqlite) && std::memcmp(head, sqlite, sizeof sqlite) == 0)
        return FileFormat::Sqlite;
    if (n >= qint64(sizeof Adt::kTableMagic) &&
        std::memcmp(head, Adt::kTableMagic, sizeof Adt::kTableMagic) == 0)
        return FileFormat::AdtTable;
    if (n >= qint64(sizeof Adt::kDictionaryMagic) &&
        std::memcmp(head, Adt::kDictionaryMagic, sizeof Adt::kDictionaryMagic) == 0)
        return FileFormat::AdtDictionary;
    return FileFormat::Other;
}
