#include "AdtCatalog.h"

#include "AdtDictionary.h"
#include "AdtVirtualTable.h"
#include "AppError.h"

#include <sqlite3.h>

void AdtCatalog::showTable(sqlite3* db, const QString& schema, const QString& name,
                           const QString& path)
{
    AdtVirtualTable::registerModule(db);
    const QByteArray sql = AdtVirtualTable::createStatement(schema, name, path).toUtf8();
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

void AdtCatalog::showDictionary(sqlite3* db, const QString& schema, const QString& path)
{
    const AdtDictionary dictionary(path);
    for (const QString& name : dictionary.tableNames())
        showTable(db, schema, name, dictionary.tableFile(name));
}
