#include "AdtVirtualTable.h"

#include "AdtColumnIndex.h"
#include "AdtFormat.h"
#include "AdtPlan.h"
#include "AdtRecords.h"
#include "AdtSqlValue.h"
#include "AdtTableFile.h"
#include "AppError.h"
#include "ByteSource.h"

#include <QDate>
#include <atomic>
#include <map>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

using namespace AdtPlan;

namespace {

// Moved on by recheckFiles().
std::atomic<unsigned> g_recheck{0};

struct Vtab : sqlite3_vtab
{
    std::unique_ptr<AdtTableFile> file;
    unsigned checked = 0;                      // g_recheck when the file was last looked at
    int cursors = 0;                           // open on this table
    std::shared_ptr<const AdtRecords> records; // read at the first cursor's filter
    // The equalities asked for, by their plan's idxStr ("3,5": the columns); each index is
    // built on first use.
    struct Lookup
    {
        std::vector<int> columns;
        std::unique_ptr<AdtEqIndex> index;
    };
    std::map<std::string, Lookup, std::less<>> equal;
    std::string key, part; // room for a lookup's key, kept from one to the next
    std::vector<std::unique_ptr<AdtRangeIndex>> ranges;
};

struct Cursor : sqlite3_vtab_cursor
{
    // A scan walks record numbers; a lookup walks a list of them; a range walks index entries.
    uint32_t record = 0;
    bool listed = false; // walking the records listAt to listEnd
    const uint32_t* listAt = nullptr;
    const uint32_t* listEnd = nullptr;
    uint32_t one = 0; // the record of a rowid plan
    const AdtRangeIndex::Entry* entry = nullptr;
    const AdtRangeIndex::Entry* entryEnd = nullptr;
    bool ranged = false; // walking entry to entryEnd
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

const AdtRecords& recordsOf(Vtab* vtab)
{
    if (!vtab->records)
        vtab->records = AdtRecords::of(*vtab->file);
    return *vtab->records;
}

// A range bound as the index keys it: the day number of an ISO date text for a Date column, the
// value of a whole number for an integer column; false when the bound has no such form (the
// cursor then scans, and SQLite's own test decides).
bool rangeKey(uint16_t type, sqlite3_value* v, int64_t& key)
{
    if (type == Adt::Date) {
        if (sqlite3_value_type(v) != SQLITE_TEXT || sqlite3_value_bytes(v) < 10)
            return false;
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), 10);
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return false;
        // A bound with a time of day after its date lies between two days: the date's own day
        // number serves as a bound that takes too much, never too little.
        key = date.toJulianDay();
        return true;
    }
    if (sqlite3_value_numeric_type(v) != SQLITE_INTEGER)
        return false;
    key = sqlite3_value_int64(v);
    return true;
}

void settle(Cursor* c)
{
    const AdtRecords& records = *vtabOf(c)->records;
    if (c->ranged) {
        if (c->entry >= c->entryEnd)
            c->eof = true;
        else
            c->record = c->entry->record;
        return;
    }
    if (c->listed) {
        if (c->listAt >= c->listEnd)
            c->eof = true;
        else
            c->record = *c->listAt;
        return;
    }
    while (c->record < records.count() && AdtTableFile::isDeleted(records.record(c->record)))
        ++c->record;
    c->eof = c->record >= records.count();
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
    vtab->checked = g_recheck.load();
    try {
        vtab->file = std::make_unique<AdtTableFile>(path);
    } catch (const AppError& e) {
        *err = sqlite3_mprintf("%s", e.message().toUtf8().constData());
        return SQLITE_ERROR;
    }
    QStringList columns;
    for (const AdtField& f : vtab->file->fields())
        columns << AdtSqlValue::quotedIdentifier(f.name) + QLatin1Char(' ') +
                       AdtSqlValue::declaredType(f);
    const QByteArray schema =
        QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(QLatin1String(", "))).toUtf8();
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s: %s", argv[3], sqlite3_errmsg(db));
        return rc;
    }
    vtab->ranges.resize(vtab->file->fields().size());
    *out = vtab.release();
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vtab)
{
    delete static_cast<Vtab*>(vtab);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab* base, sqlite3_index_info* info)
{
    auto* vtab = static_cast<Vtab*>(base);
    AdtPlan::choose(vtab->file->fields(), vtab->file->recordCount(), info);
    return SQLITE_OK;
}

// Reads the file anew when it has changed since it was opened; only while no cursor walks the
// records and indexes that go with it.
void recheck(Vtab* vtab)
{
    const unsigned now = g_recheck.load();
    if (vtab->cursors > 0 || vtab->checked == now)
        return;
    if (FileByteSource::identityOf(vtab->file->path()) == vtab->file->identity()) {
        vtab->checked = now;
        return;
    }
    auto fresh = std::make_unique<AdtTableFile>(vtab->file->path());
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
    // Looked at again until it can be read: a failure above stays the answer of every read.
    vtab->checked = now;
    vtab->file = std::move(fresh);
    vtab->records.reset();
    vtab->equal.clear();
    for (auto& index : vtab->ranges)
        index.reset();
}

int xOpen(sqlite3_vtab* base, sqlite3_vtab_cursor** out)
{
    auto* vtab = static_cast<Vtab*>(base);
    try {
        recheck(vtab);
    } catch (const AppError& e) {
        setError(vtab, e.message());
        return SQLITE_ERROR;
    }
    *out = new Cursor;
    ++vtab->cursors;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* c)
{
    --vtabOf(c)->cursors;
    delete static_cast<Cursor*>(c);
    return SQLITE_OK;
}

// Every condition stays SQLite's to test (no constraint is omitted), so a plan may hand it more
// rows than match, never fewer.
int xFilter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc,
            sqlite3_value** argv)
{
    auto* c = static_cast<Cursor*>(base);
    Vtab* vtab = vtabOf(c);
    c->record = 0;
    c->listed = false;
    c->listAt = c->listEnd = nullptr;
    c->entry = c->entryEnd = nullptr;
    c->ranged = false;
    c->eof = false;
    try {
        recordsOf(vtab);
        const int column = (idxNum & 0xFFFF) - 1;
        if (idxNum & Rowid) {
            c->listed = true;
            if (argc >= 1 && sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
                const sqlite3_int64 rowid = sqlite3_value_int64(argv[0]);
                if (rowid >= 1 && rowid <= sqlite3_int64(vtab->records->count()) &&
                    !AdtTableFile::isDeleted(vtab->records->record(uint32_t(rowid - 1)))) {
                    c->one = uint32_t(rowid - 1);
                    c->listAt = &c->one;
                    c->listEnd = c->listAt + 1;
                }
            }
        } else if (idxNum & Equal) {
            const std::string_view name = idxStr ? idxStr : "";
            auto it = vtab->equal.find(name);
            if (it == vtab->equal.end()) {
                Vtab::Lookup lookup;
                for (const QString& n : QString::fromLatin1(name.data(), qsizetype(name.size()))
                                            .split(QLatin1Char(','), Qt::SkipEmptyParts))
                    lookup.columns.push_back(n.toInt());
                if (lookup.columns.empty())
                    lookup.columns = {column};
                it = vtab->equal.emplace(std::string(name), std::move(lookup)).first;
            }
            Vtab::Lookup& lookup = it->second;
            c->listed = true;
            std::string& key = vtab->key;
            key.clear();
            bool usable = argc == int(lookup.columns.size());
            for (size_t k = 0; k < lookup.columns.size() && usable; ++k) {
                usable = AdtSqlValue::parameterKey(
                    vtab->file->fields()[size_t(lookup.columns[k])].type, argv[k], vtab->part);
                AdtSqlValue::appendKeyPart(key, vtab->part);
            }
            if (usable) {
                if (!lookup.index)
                    lookup.index =
                        std::make_unique<AdtEqIndex>(*vtab->file, *vtab->records, lookup.columns);
                lookup.index->find(key, c->listAt, c->listEnd);
            }
        } else if (idxNum & Range) {
            const uint16_t type = vtab->file->fields()[size_t(column)].type;
            int64_t low = INT64_MIN, high = INT64_MAX;
            int arg = 0;
            bool usable = true;
            if (idxNum & HasLow) {
                usable = arg < argc && rangeKey(type, argv[arg++], low);
                if (usable && (idxNum & LowStrict) && type != Adt::Date)
                    low = low == INT64_MAX ? low : low + 1;
            }
            if (usable && (idxNum & HasHigh)) {
                usable = arg < argc && rangeKey(type, argv[arg++], high);
                if (usable && (idxNum & HighStrict) && type != Adt::Date)
                    high = high == INT64_MIN ? high : high - 1;
            }
            // A bound with no key form leaves the whole index to walk: the plan promised the
            // column's order, and a row whose field is NULL meets no bound.
            if (!usable) {
                low = INT64_MIN;
                high = INT64_MAX;
            }
            {
                std::unique_ptr<AdtRangeIndex>& index = vtab->ranges[size_t(column)];
                if (!index)
                    index = std::make_unique<AdtRangeIndex>(*vtab->file, *vtab->records, column);
                c->ranged = true;
                c->entry = index->lowerBound(low);
                c->entryEnd = index->upperBound(high);
                if (c->entryEnd < c->entry)
                    c->entryEnd = c->entry;
            }
        }
        settle(c);
    } catch (const AppError& e) {
        setError(vtab, e.message());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* base)
{
    auto* c = static_cast<Cursor*>(base);
    if (c->ranged)
        ++c->entry;
    else if (c->listed)
        ++c->listAt;
    else
        ++c->record;
    settle(c);
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* c)
{
    return static_cast<Cursor*>(c)->eof ? 1 : 0;
}

int xColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column)
{
    auto* c = static_cast<Cursor*>(base);
    Vtab* vtab = vtabOf(c);
    try {
        vtab->file->requireReadable(column);
        AdtSqlValue::resultValue(ctx, *vtab->file, column, vtab->records->record(c->record));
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

void AdtVirtualTable::recheckFiles()
{
    ++g_recheck;
}

QString AdtVirtualTable::createStatement(const QString& schema, const QString& name,
                                         const QString& path)
{
    QString literal = path;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("CREATE VIRTUAL TABLE %1.%2 USING adt('%3')")
        .arg(AdtSqlValue::quotedIdentifier(schema), AdtSqlValue::quotedIdentifier(name), literal);
}
