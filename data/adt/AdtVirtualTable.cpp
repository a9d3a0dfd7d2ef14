#include "AdtVirtualTable.h"

#include "AdtSqlValue.h"
#include "AdtTableFile.h"
#include "AppError.h"
#include "ByteSource.h"
#include "SqliteUtil.h"

#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace {

// Records are read a quarter of a megabyte at a time.
constexpr uint32_t kBlockBytes = 1 << 18;

// idxNum of the plan that reads the one record a rowid names; 0 reads them all.
constexpr int kByRowid = 1;

struct Vtab : sqlite3_vtab
{
    std::shared_ptr<AdtTableFile> file; // as last looked at
    int cursors = 0;                    // open on this table
};

struct Cursor : sqlite3_vtab_cursor
{
    std::shared_ptr<AdtTableFile> file; // the file as it was when this read began
    QByteArray block;                   // records blockFirst .. blockFirst + blockCount - 1
    uint32_t blockFirst = 0;
    uint32_t blockCount = 0;
    uint32_t record = 0; // the current record (0-based)
    uint32_t end = 0;    // one past the last record to visit
    bool eof = true;
};

Vtab* vtabOf(sqlite3_vtab_cursor* c)
{
    return static_cast<Vtab*>(c->pVtab);
}

void setError(sqlite3_vtab* vtab, const QString& message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
}

// The bytes of the current record, its block read when the record lies outside it.
const char* recordOf(Cursor* c)
{
    if (c->record < c->blockFirst || c->record - c->blockFirst >= c->blockCount) {
        const uint32_t length = c->file->recordLength();
        const uint32_t perBlock = std::max<uint32_t>(1, kBlockBytes / length);
        c->blockFirst = c->record;
        c->blockCount = std::min(perBlock, c->end - c->record);
        c->file->readRecords(c->blockFirst, c->blockCount, c->block);
    }
    return c->block.constData() + size_t(c->record - c->blockFirst) * c->file->recordLength();
}

// Moves to the first record from the current one on that is not deleted.
void settle(Cursor* c)
{
    while (c->record < c->end && AdtTableFile::isDeleted(recordOf(c)))
        ++c->record;
    c->eof = c->record >= c->end;
}

int xConnect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
{
    if (argc != 4) {
        *err = sqlite3_mprintf("adt: give the table file's path, and only it");
        return SQLITE_ERROR;
    }
    QString path = QString::fromUtf8(argv[3]);
    if (path.size() >= 2 &&
        (path.startsWith(QLatin1Char('\'')) || path.startsWith(QLatin1Char('"'))))
        path = path.mid(1, path.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    auto vtab = std::make_unique<Vtab>();
    try {
        vtab->file = std::make_shared<AdtTableFile>(path);
    } catch (const AppError& e) {
        *err = sqlite3_mprintf("%s", e.message().toUtf8().constData());
        return SQLITE_ERROR;
    }
    QStringList columns;
    for (const AdtField& f : vtab->file->fields())
        columns << SqliteUtil::quoted(f.name) + QLatin1Char(' ') + AdtSqlValue::declaredType(f);
    const QByteArray schema =
        QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(QLatin1String(", "))).toUtf8();
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s: %s", argv[3], sqlite3_errmsg(db));
        return rc;
    }
    *out = vtab.release();
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vtab)
{
    delete static_cast<Vtab*>(vtab);
    return SQLITE_OK;
}

// Every record is read in the file's order, unless a rowid is asked for; SQLite tests every
// condition itself (none is omitted) and sorts.
int xBestIndex(sqlite3_vtab* base, sqlite3_index_info* info)
{
    const double records = double(static_cast<Vtab*>(base)->file->recordCount());
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.usable && constraint.iColumn < 0 &&
            constraint.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->idxNum = kByRowid;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            return SQLITE_OK;
        }
    }
    info->idxNum = 0;
    info->estimatedCost = std::max(records, 1.0);
    info->estimatedRows = sqlite3_int64(records);
    return SQLITE_OK;
}

// The file as it is now: read anew when it was changed or replaced since it was last looked
// at, and refused when its fields are no longer those the table was declared with.
void recheck(Vtab* vtab)
{
    if (FileByteSource::identityOf(vtab->file->path()) == vtab->file->identity())
        return;
    auto fresh = std::make_shared<AdtTableFile>(vtab->file->path());
    const auto& was = vtab->file->fields();
    const auto& is = fresh->fields();
    bool same = was.size() == is.size();
    for (size_t i = 0; same && i < was.size(); ++i)
        same = was[i].name == is[i].name && was[i].type == is[i].type &&
               was[i].length == is[i].length && was[i].decimals == is[i].decimals;
    if (!same)
        throw DatabaseError(QStringLiteral("The fields of the table file %1 have changed while "
                                           "the program had it open: connect again")
                                .arg(vtab->file->path()));
    vtab->file = std::move(fresh);
}

int xOpen(sqlite3_vtab* base, sqlite3_vtab_cursor** out)
{
    auto* vtab = static_cast<Vtab*>(base);
    try {
        // A read that begins while another goes on reads the file that one reads.
        if (vtab->cursors == 0)
            recheck(vtab);
    } catch (const AppError& e) {
        setError(vtab, e.message());
        return SQLITE_ERROR;
    }
    auto* c = new Cursor;
    c->file = vtab->file;
    *out = c;
    ++vtab->cursors;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* c)
{
    --vtabOf(c)->cursors;
    delete static_cast<Cursor*>(c);
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* c = static_cast<Cursor*>(base);
    const uint32_t count = c->file->recordCount();
    c->record = 0;
    c->end = count;
    if (idxNum == kByRowid) {
        c->end = 0;
        if (argc >= 1 && sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
            const sqlite3_int64 rowid = sqlite3_value_int64(argv[0]);
            if (rowid >= 1 && rowid <= sqlite3_int64(count)) {
                c->record = uint32_t(rowid - 1);
                c->end = c->record + 1;
            }
        }
    }
    try {
        settle(c);
    } catch (const AppError& e) {
        setError(base->pVtab, e.message());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* base)
{
    auto* c = static_cast<Cursor*>(base);
    ++c->record;
    try {
        settle(c);
    } catch (const AppError& e) {
        setError(base->pVtab, e.message());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* c)
{
    return static_cast<Cursor*>(c)->eof ? 1 : 0;
}

int xColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column)
{
    auto* c = static_cast<Cursor*>(base);
    try {
        c->file->requireReadable(column);
        AdtSqlValue::resultValue(ctx, *c->file, column, recordOf(c));
    } catch (const AppError& e) {
        const QByteArray message = e.message().toUtf8();
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
    }
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid)
{
    *rowid = sqlite3_int64(static_cast<Cursor*>(c)->record) + 1;
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    return m;
}

const sqlite3_module kModule = makeModule();

} // namespace

void AdtVirtualTable::registerModule(sqlite3* db)
{
    if (sqlite3_create_module_v2(db, "adt", &kModule, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

QString AdtVirtualTable::createStatement(const QString& schema, const QString& name,
                                         const QString& path)
{
    QString literal = path;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("CREATE VIRTUAL TABLE %1.%2 USING adt('%3')")
        .arg(SqliteUtil::quoted(schema), SqliteUtil::quoted(name), literal);
}
