#include "AdtCatalog.h"

#include "AdtVirtualTable.h"
#include "SqliteUtil.h"

void AdtCatalog::showTable(sqlite3* db, const QString& schema, const QString& name,
                           const QString& path)
{
    AdtVirtualTable::registerModule(db);
    SqliteUtil::exec(db, AdtVirtualTable::createStatement(schema, name, path), QString());
}
