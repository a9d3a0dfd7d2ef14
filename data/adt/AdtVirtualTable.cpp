#include "AdtVirtualTable.h"

#include "AdtFormat.h"
#include "AdtTableFile.h"
#include "AdtValue.h"
#include "AppError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <climits>
#include <cmath>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kScanBlockBytes = 256 * 1024;

// The rows of each value of one column; keys are coarser than SQL's equality (text upper-cased,
// numbers in one spelling), and SQLite checks every row it gets, so a lookup may return more
// rows than match but never fewer.
using EqIndex = std::unordered_map<std::string, std::vector<uint32_t>>;

struct Vtab : sqlite3_vtab
{
    std::unique_ptr<AdtTableFile> file;
    std::vector<std::unique_ptr<EqIndex>> indexes; // per column, built on first use
};

struct Cursor : sqlite3_vtab_cursor
{
    QByteArray block; // records blockFirst .. blockFirst + blockCount - 1
    uint32_t blockFirst = 0;
    uint32_t blockCount = 0;
    uint32_t record = 0;                         // the current record, 0-based
    const std::vector<uint32_t>* rows = nullptr; // an index lookup's rows, or none for a scan
    size_t rowPos = 0;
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

bool isTextType(uint16_t type)
{
    return type == Adt::Character || type == Adt::CICharacter || type == Adt::NChar ||
           type == Adt::Memo;
}

QString declaredType(const AdtField& f)
{
    switch (f.type) {
    case Adt::Character:
    case Adt::NChar:
        return QStringLiteral("CHAR(%1) COLLATE RTRIM")
            .arg(f.type == Adt::NChar ? f.length / 2 : f.length);
    case Adt::CICharacter:
        return QStringLiteral("CHAR(%1) COLLATE NOCASE").arg(f.length);
    case Adt::Memo:
        return QStringLiteral("TEXT");
    case Adt::Date:
        return QStringLiteral("DATE");
    case Adt::Time:
        return QStringLiteral("TIME");
    case Adt::TimeStamp:
    case Adt::ModTime:
        return QStringLiteral("TIMESTAMP");
    case Adt::Integer:
    case Adt::ShortInt:
    case Adt::AutoInc:
    case Adt::LongInt:
    case Adt::RowVersion:
    case Adt::Logical:
        return QStringLiteral("INTEGER");
    case Adt::Double:
    case Adt::CurDouble:
    case Adt::Money:
    case Adt::Numeric:
        return QStringLiteral("REAL");
    case Adt::Raw:
    case Adt::Binary:
    case Adt::Image:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

QString quotedIdentifier(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// A character field's stored bytes without trailing blanks; the length, and whether they are
// plain ASCII (then they are also their own UTF-8).
int trimmedLength(const unsigned char* p, int n, bool& ascii)
{
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0))
        --n;
    unsigned char any = 0;
    for (int i = 0; i < n; ++i)
        any |= p[i];
    ascii = any < 0x80;
    return n;
}

// "YYYY-MM-DD" of a Julian day number; false outside the years 1 to 9999.
bool isoDate(int32_t jdn, char* out)
{
    // Fliegel and Van Flandern's conversion to the Gregorian calendar.
    int64_t l = int64_t(jdn) + 68569;
    const int64_t n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const int64_t j = 80 * l / 2447;
    const int64_t day = l - 2447 * j / 80;
    l = j / 11;
    const int64_t month = j + 2 - 12 * l;
    const int64_t year = 100 * (n - 49) + i + l;
    if (jdn <= 0 || year < 1 || year > 9999)
        return false;
    const int64_t parts[3] = {year, month, day};
    const int widths[3] = {4, 2, 2};
    char* p = out;
    for (int k = 0; k < 3; ++k) {
        int64_t v = parts[k];
        for (int w = widths[k] - 1; w >= 0; --w) {
            p[w] = char('0' + v % 10);
            v /= 10;
        }
        p += widths[k];
        if (k < 2)
            *p++ = '-';
    }
    return true;
}

bool isoDate(const QDate& d, char* out)
{
    return isoDate(int32_t(d.toJulianDay()), out);
}

// The value of field f of record into ctx (or the index key when key is given).
void resultValue(sqlite3_context* ctx, AdtTableFile& file, int f, const char* record)
{
    const AdtField& field = file.fields()[size_t(f)];
    const auto* p = reinterpret_cast<const unsigned char*>(record) + field.offset;
    if (field.type == Adt::Character || field.type == Adt::CICharacter) {
        bool ascii = false;
        const int n = trimmedLength(p, int(field.length), ascii);
        if (ascii) {
            sqlite3_result_text(ctx, reinterpret_cast<const char*>(p), n, SQLITE_TRANSIENT);
            return;
        }
        const QByteArray utf8 = AdtValue::ansiText(p, n).toUtf8();
        sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return;
    }
    switch (field.type) {
    case Adt::Date: {
        const int32_t day = int32_t(Adt::u32(p));
        char text[10];
        if (day == 0)
            sqlite3_result_null(ctx);
        else if (isoDate(day, text))
            sqlite3_result_text(ctx, text, 10, SQLITE_TRANSIENT);
        else
            break; // the general path reports it
        return;
    }
    case Adt::Integer: {
        const int32_t v = int32_t(Adt::u32(p));
        if (v == INT32_MIN)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int64(ctx, v);
        return;
    }
    default:
        break;
    }
    const QVariant v = file.value(record, f);
    if (!v.isValid()) {
        if (isTextType(field.type))
            sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        else
            sqlite3_result_null(ctx);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QDate: {
        char text[10];
        if (!isoDate(v.toDate(), text))
            throw ConversionError(QStringLiteral("%1: field %2 holds a date outside the years 1 "
                                                 "to 9999")
                                      .arg(file.path(), field.name));
        sqlite3_result_text(ctx, text, 10, SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QTime: {
        const QByteArray t = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        const QByteArray t =
            v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::Bool:
        sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
        return;
    case QMetaType::LongLong:
        sqlite3_result_int64(ctx, v.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_result_double(ctx, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

std::string numberKey(double d)
{
    if (d == double(qint64(d)))
        return std::to_string(qint64(d));
    return QByteArray::number(d, 'g', 17).toStdString();
}

// The index key of a field's value in a record.
std::string recordKey(AdtTableFile& file, int f, const char* record)
{
    const AdtField& field = file.fields()[size_t(f)];
    if (field.type == Adt::Character || field.type == Adt::CICharacter) {
        const auto* p = reinterpret_cast<const unsigned char*>(record) + field.offset;
        bool ascii = false;
        const int n = trimmedLength(p, int(field.length), ascii);
        if (ascii) {
            std::string key(reinterpret_cast<const char*>(p), size_t(n));
            for (char& c : key)
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
            return key;
        }
        return AdtValue::ansiText(p, n).toUpper().toStdString();
    }
    const QVariant v = file.value(record, f);
    if (!v.isValid())
        return std::string(1, '\0'); // never the key of a parameter
    switch (v.typeId()) {
    case QMetaType::QDate: {
        char text[10];
        isoDate(v.toDate(), text);
        return std::string(text, 10);
    }
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::LongLong:
        return std::to_string(v.toLongLong());
    case QMetaType::Double:
        return numberKey(v.toDouble());
    case QMetaType::QByteArray:
        return v.toByteArray().toStdString();
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    default:
        return v.toString().toUpper().toStdString();
    }
}

bool isNumericColumn(uint16_t type)
{
    switch (type) {
    case Adt::Integer:
    case Adt::ShortInt:
    case Adt::AutoInc:
    case Adt::LongInt:
    case Adt::RowVersion:
    case Adt::Logical:
    case Adt::Double:
    case Adt::CurDouble:
    case Adt::Money:
    case Adt::Numeric:
        return true;
    default:
        return false;
    }
}

// The key a parameter looks up, after the column's affinity; false when no row can match.
bool parameterKey(uint16_t type, sqlite3_value* v, std::string& key)
{
    const int kind = sqlite3_value_type(v);
    if (kind == SQLITE_NULL)
        return false;
    if (isNumericColumn(type)) {
        const int numeric = sqlite3_value_numeric_type(v);
        if (numeric == SQLITE_INTEGER) {
            key = std::to_string(sqlite3_value_int64(v));
            return true;
        }
        if (numeric == SQLITE_FLOAT) {
            key = numberKey(sqlite3_value_double(v));
            return true;
        }
        return false;
    }
    if (kind == SQLITE_BLOB && (type == Adt::Raw || type == Adt::Binary || type == Adt::Image)) {
        key.assign(static_cast<const char*>(sqlite3_value_blob(v)), size_t(sqlite3_value_bytes(v)));
        return true;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    int n = sqlite3_value_bytes(v);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    key = QString::fromUtf8(text, n).toUpper().toStdString();
    return true;
}

EqIndex& indexOf(Vtab* vtab, int column)
{
    std::unique_ptr<EqIndex>& slot = vtab->indexes[size_t(column)];
    if (slot)
        return *slot;
    auto index = std::make_unique<EqIndex>();
    AdtTableFile& file = *vtab->file;
    file.requireReadable(column);
    const uint32_t perBlock = std::max<uint32_t>(1, kScanBlockBytes / file.recordLength());
    QByteArray block;
    for (uint32_t first = 0; first < file.recordCount(); first += perBlock) {
        const uint32_t n = std::min(perBlock, file.recordCount() - first);
        file.readRecords(first, n, block);
        for (uint32_t r = 0; r < n; ++r) {
            const char* record = block.constData() + size_t(r) * file.recordLength();
            if (!AdtTableFile::isDeleted(record))
                (*index)[recordKey(file, column, record)].push_back(first + r);
        }
    }
    slot = std::move(index);
    return *slot;
}

// Moves a scan to the next live record at or after c->record.
void settleScan(Cursor* c)
{
    AdtTableFile& file = *vtabOf(c)->file;
    const uint32_t perBlock = std::max<uint32_t>(1, kScanBlockBytes / file.recordLength());
    for (;; ++c->record) {
        if (c->record >= file.recordCount()) {
            c->eof = true;
            return;
        }
        if (c->record < c->blockFirst || c->record >= c->blockFirst + c->blockCount) {
            c->blockFirst = c->record;
            c->blockCount = std::min(perBlock, file.recordCount() - c->record);
            file.readRecords(c->blockFirst, c->blockCount, c->block);
        }
        const char* rec =
            c->block.constData() + size_t(c->record - c->blockFirst) * file.recordLength();
        if (!AdtTableFile::isDeleted(rec))
            return;
    }
}

void settleLookup(Cursor* c)
{
    AdtTableFile& file = *vtabOf(c)->file;
    if (c->rowPos >= c->rows->size()) {
        c->eof = true;
        return;
    }
    c->record = (*c->rows)[c->rowPos];
    if (c->record >= c->blockFirst && c->record < c->blockFirst + c->blockCount)
        return;
    // Rows of one key come in file order: rows close to each other are read in one piece, a row
    // far from the next alone.
    const uint32_t perBlock = std::max<uint32_t>(1, kScanBlockBytes / file.recordLength());
    constexpr uint32_t kNearRecords = 8;
    uint32_t end = c->record + 1;
    for (size_t i = c->rowPos + 1; i < c->rows->size(); ++i) {
        const uint32_t next = (*c->rows)[i];
        if (next - end >= kNearRecords || next - c->record >= perBlock)
            break;
        end = next + 1;
    }
    c->blockFirst = c->record;
    c->blockCount = end - c->record;
    file.readRecords(c->blockFirst, c->blockCount, c->block);
}

const char* currentRecord(Cursor* c)
{
    return c->block.constData() +
           size_t(c->record - c->blockFirst) * vtabOf(c)->file->recordLength();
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
        vtab->file = std::make_unique<AdtTableFile>(path);
    } catch (const AppError& e) {
        *err = sqlite3_mprintf("%s", e.message().toUtf8().constData());
        return SQLITE_ERROR;
    }
    QStringList columns;
    for (const AdtField& f : vtab->file->fields())
        columns << quotedIdentifier(f.name) + QLatin1Char(' ') + declaredType(f);
    const QByteArray schema =
        QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(QLatin1String(", "))).toUtf8();
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s: %s", argv[3], sqlite3_errmsg(db));
        return rc;
    }
    vtab->indexes.resize(vtab->file->fields().size());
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
    const double rows = std::max<double>(1, vtab->file->recordCount());
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0)
            continue;
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 0;
        info->idxNum = c.iColumn + 1;
        info->estimatedCost = 10 + std::log2(rows);
        info->estimatedRows = 10;
        return SQLITE_OK;
    }
    info->idxNum = 0;
    info->estimatedCost = rows;
    info->estimatedRows = sqlite3_int64(rows);
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    *out = new Cursor;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* c)
{
    delete static_cast<Cursor*>(c);
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* c = static_cast<Cursor*>(base);
    Vtab* vtab = vtabOf(c);
    c->eof = false;
    c->blockFirst = c->blockCount = 0;
    c->record = 0;
    c->rows = nullptr;
    c->rowPos = 0;
    try {
        if (idxNum == 0) {
            settleScan(c);
            return SQLITE_OK;
        }
        const int column = idxNum - 1;
        std::string key;
        static const std::vector<uint32_t> none;
        if (argc < 1 || !parameterKey(vtab->file->fields()[size_t(column)].type, argv[0], key)) {
            c->rows = &none;
        } else {
            const EqIndex& index = indexOf(vtab, column);
            const auto it = index.find(key);
            c->rows = it == index.end() ? &none : &it->second;
        }
        settleLookup(c);
    } catch (const AppError& e) {
        setError(vtab, e.message());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* base)
{
    auto* c = static_cast<Cursor*>(base);
    try {
        if (c->rows) {
            ++c->rowPos;
            settleLookup(c);
        } else {
            ++c->record;
            settleScan(c);
        }
    } catch (const AppError& e) {
        setError(c->pVtab, e.message());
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
    AdtTableFile& file = *vtabOf(c)->file;
    try {
        file.requireReadable(column);
        resultValue(ctx, file, column, currentRecord(c));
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
        .arg(quotedIdentifier(schema), quotedIdentifier(name), literal);
}
