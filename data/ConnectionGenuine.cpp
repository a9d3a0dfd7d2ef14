// Handles in memory, and the practice's genuine data dictionary behind one. A run reads the
// dictionary's tables straight from their files (PracticeData), so the handle holds no table:
// connecting checks the dictionary and every table file it names, and that is all.

#include "ConnectionPrivate.h"

#include "AdtDictionary.h"
#include "AdtTableFile.h"

namespace ConnectionInternals {

sqlite3* openMemory(const QString& what, const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        const QString message = lastError(db);
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("%1 cannot be opened: %2 (%3)")
                                .arg(what, QDir::toNativeSeparators(path), message));
    }
    configure(db);
    return db;
}

sqlite3* openGenuineDictionary(const QString& path)
{
    // Every table file is checked now, before anything is read or dropped: a dictionary whose
    // table file is missing or damaged is refused as a whole, naming the file.
    const AdtDictionary dictionary(path);
    for (const QString& name : dictionary.tableNames())
        const AdtTableFile table(dictionary.tableFile(name));
    sqlite3* db = openMemory(QStringLiteral("The data dictionary"), path);
    sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    return db;
}

} // namespace ConnectionInternals
