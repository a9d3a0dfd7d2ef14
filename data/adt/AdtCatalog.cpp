#include "AdtCatalog.h"

#include "AdtSqlValue.h"
#include "AdtTableFile.h"
#include "AppError.h"
#include "SqliteUtil.h"

#include <algorithm>

using namespace SqliteUtil;

namespace {
// Records are read a quarter of a megabyte at a time.
constexpr uint32_t kBlockBytes = 1 << 18;
} // namespace

void AdtCatalog::copyTable(sqlite3* db, const QString& schema, const QString& name,
                           const QString& path)
{
    AdtTableFile file(path);
    std::vector<int> copied;
    QStringList columns, names{QStringLiteral("_rowid_")}, values{QStringLiteral("?1")};
    for (int f = 0; f < int(file.fields().size()); ++f) {
        try {
            file.requireReadable(f);
        } catch (const AppError&) {
            continue;
        }
        const AdtField& field = file.fields()[size_t(f)];
        copied.push_back(f);
        columns << quoted(field.name) + QLatin1Char(' ') +
                       Adt::declaredType(field.type, field.length);
        names << quoted(field.name);
        values << QStringLiteral("?%1").arg(copied.size() + 1);
    }
    const QString table = quoted(schema) + QLatin1Char('.') + quoted(name);
    const QString comma = QStringLiteral(", ");
    exec(db, QStringLiteral("CREATE TABLE %1(%2)").arg(table, columns.join(comma)), QString());
    Statement insert;
    insert.reset(prepare(db,
                         QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                             .arg(table, names.join(comma), values.join(comma)),
                         QString()));
    const uint32_t length = file.recordLength();
    const uint32_t perBlock = std::max<uint32_t>(1, kBlockBytes / length);
    QByteArray block;
    for (uint32_t first = 0; first < file.recordCount(); first += perBlock) {
        const uint32_t count = std::min(perBlock, file.recordCount() - first);
        file.readRecords(first, count, block);
        for (uint32_t r = 0; r < count; ++r) {
            const char* record = block.constData() + size_t(r) * length;
            if (AdtTableFile::isDeleted(record))
                continue;
            sqlite3_bind_int64(insert.get(), 1, sqlite3_int64(first + r) + 1);
            for (size_t i = 0; i < copied.size(); ++i)
                AdtSqlValue::bindValue(insert.get(), int(i) + 2, file, copied[i], record);
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                throw DatabaseError(QStringLiteral("%1: %2").arg(path, lastError(db)));
            sqlite3_reset(insert.get());
        }
    }
}
