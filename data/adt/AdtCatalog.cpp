#include "AdtCatalog.h"

#include "AdtDictionary.h"
#include "AdtVirtualTable.h"
#include "SqliteUtil.h"

void AdtCatalog::showTable(sqlite3* db, const QString& schema, const QString& name,
                           const QString& path)
{
    AdtVirtualTable::registerModule(db);
    SqliteUtil::exec(db, AdtVirtualTable::createStatement(schema, name, path), QString());
}

void AdtCatalog::showDictionary(sqlite3* db, const QString& schema, const QString& path)
{
    const AdtDictionary dictionary(path);
    for (const QString& name : dictionary.tableNames())
        showTable(db, schema, name, dictionary.tableFile(name));
}
