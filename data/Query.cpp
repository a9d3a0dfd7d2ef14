#include "Query.h"

#include "AppError.h"
#include "Connection.h"
#include "FlatStringMap.h"
#include "ReadAhead.h"
#include "RowStore.h"
#include "Script.h"
#include "SqliteUtil.h"
#include "Speedups.h"

#include <QDir>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

using namespace SqliteUtil;

namespace {
struct Param
{
    QString key;   // lower case
    QString given; // as last asked for, sharing the caller's string data
    Query::ParamType type = Query::ParamType::Text;
    QVariant value;
    bool set = false;
};

QString strippedForCount(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    return text;
}

// Month first, as the date range texts are written; ISO accepted too.
QDate parseParamDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (const char* format : {"M/d/yyyy", "MM/dd/yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(trimmed, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    return QDate();
}

// A count reads the rest of the rows into memory so that they are not fetched twice; beyond
// these bounds the engine counts instead and the rows stream.
constexpr int kBufferedRows = 20000;
constexpr size_t kBufferedBytes = 8u << 20;
// Bounds of the results kept by parameter values, for texts over data that cannot change.
constexpr int kCachedResults = 50000;
constexpr size_t kCachedBytes = 32u << 20;
constexpr int kJudgedAfter = 5000;
// Results read with every field before the fields a caller reads are taken as known.
constexpr int kLearningRuns = 64;

} // namespace

struct Query::Private
{
    QString sql;
    QVector<Param> params;
    Statement stmt;
    Statement countStmt;
    // Parameter names by position in each statement, lower case.
    QStringList stmtParams;
    QStringList countParams;
    // The same as positions in params (-1: none of that name), for as many params as
    // slotsFor; rebuilt when a parameter is added.
    QVector<int> stmtSlots;
    QVector<int> countSlots;
    int slotsFor = -1;
    // Each parameter's value as the statements are bound with it, set by convertParams().
    QVector<QVariant> converted;
    int epoch = -1;
    int countEpoch = -1;
    int cachedCount = -1;

    // The rows fetched and still held: result rows storeBase .. storeBase + store.rows() - 1,
    // the current one at storeBase + current. Shared with the cache when it is a whole result.
    std::shared_ptr<RowStore> store = std::make_shared<RowStore>();
    int columns = 0;
    // The table each field comes from, for messages.
    QStringList tables;
    // Whole results by the values of the parameters they were read with, while the data they
    // come from cannot have changed (see cacheUsable()).
    FlatStringMap<std::shared_ptr<RowStore>> cache;
    size_t cacheBytes = 0;
    unsigned int cacheVersion = 0;
    std::string key; // of the parameter values bound last
    // The kept result used or kept last, by its key: a query is often opened again with the
    // same values, and this spares the look-up.
    std::string lastKey;
    std::shared_ptr<RowStore> lastStore;
    // Whether results are kept by key at all: a text asked with new values nearly every time
    // (the same-day lookup) only pays for keeping them, so it keeps its last result alone.
    bool keepsByKey = true;
    int keptByKey = 0;
    int foundByKey = 0;
    // A store no longer kept, for the next result to be read into.
    std::shared_ptr<RowStore> spare;
    int storeBase = 0;
    int current = 0;
    // The statement may have more rows; false once it has returned its last.
    bool live = false;
    bool readAhead = false;
    // The statement the rows come from: stmt, or narrow.
    sqlite3_stmt* running = nullptr;
    // The fields of the result the caller has read so far.
    std::vector<char> fieldsRead;
    // The same text with only the fields read (the others NULL in their places), for results
    // read while their data is held still: a lookup that reads one field of a "Select *" need
    // not have the engine copy the others. Built after kLearningRuns results read in full,
    // when the engine walks it as it walks the text itself; dropped when another field is read.
    Statement narrow;
    QStringList narrowParams;
    QVector<int> narrowSlots;
    std::vector<char> narrowHeld;
    int fullRuns = 0;
    bool narrowTried = false;
    // The data version the narrow rows were read at (see cacheUsable()).
    unsigned int narrowVersion = 0;
    // While the rows are read on another thread: the statement itself then stays on its first
    // row, so that this handle keeps its read transaction to the end of the rows.
    std::unique_ptr<ReadAhead> ahead;

    RowStore& writableStore()
    {
        if (!store || store.use_count() > 1) {
            if (spare && spare.use_count() == 1) {
                store = std::move(spare);
                store->clear();
                store->setColumns(columns);
                return *store;
            }
            store = std::make_shared<RowStore>();
            store->setColumns(columns);
            store->reserve(1, size_t(columns) * 16);
        }
        return *store;
    }

    void clearCache()
    {
        cache.clear();
        cacheBytes = 0;
        lastStore.reset();
    }

    void keepLast()
    {
        if (lastStore && lastStore != store && lastStore.use_count() == 1)
            spare = std::move(lastStore);
        lastKey = key;
        lastStore = store;
    }

    Param& param(const QString& name)
    {
        // The logic sets the same few parameters for every row, mostly by the same string data.
        for (Param& p : params) {
            if (p.given.constData() == name.constData() && p.given.size() == name.size())
                return p;
        }
        for (Param& p : params) {
            if (p.key.compare(name, Qt::CaseInsensitive) == 0) {
                p.given = name;
                return p;
            }
        }
        params.append(Param());
        params.last().key = name.toLower();
        params.last().given = name;
        return params.last();
    }

    QVector<int> slotsOf(const QStringList& names) const
    {
        QVector<int> positions;
        positions.reserve(names.size());
        for (const QString& name : names) {
            int found = -1;
            for (int i = 0; i < params.size() && found < 0 && !name.isEmpty(); ++i) {
                if (params.at(i).key == name)
                    found = i;
            }
            positions << found;
        }
        return positions;
    }

    // The fields held by the rows of the running statement; null for all.
    const char* heldFields() const
    {
        return narrow && running == narrow.get() ? narrowHeld.data() : nullptr;
    }

    void dropNarrow()
    {
        if (narrow && running == narrow.get())
            running = stmt.get();
        narrow.reset();
        narrowTried = false;
        fullRuns = 0;
    }

    void updateSlots()
    {
        if (slotsFor == params.size())
            return;
        stmtSlots = slotsOf(stmtParams);
        countSlots = slotsOf(countParams);
        narrowSlots = slotsOf(narrowParams);
        slotsFor = params.size();
    }
};

namespace {
// Both hold the same string data: a copy of the other, unchanged.
bool sameText(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString)
        return false;
    const QString& x = *static_cast<const QString*>(a.constData());
    const QString& y = *static_cast<const QString*>(b.constData());
    return x.constData() == y.constData() && x.size() == y.size() && x.isNull() == y.isNull();
}

QStringList parameterNames(sqlite3_stmt* stmt)
{
    QStringList names;
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt, i);
        names << (raw ? QString::fromUtf8(raw + 1).toLower() : QString());
    }
    return names;
}
} // namespace

Query::Query(const QString& name, Connection* conn, QObject* parent)
    : DataSet(name, conn, parent), d(new Private)
{
}

Query::~Query() = default;

void Query::setSql(const QString& text)
{
    close();
    d->sql = text;
    d->stmt.reset();
    d->countStmt.reset();
}

QString Query::sql() const
{
    return d->sql;
}

void Query::declareParam(const QString& name, ParamType type)
{
    d->param(name).type = type;
}

void Query::setParamText(const QString& name, const QString& value)
{
    Param& p = d->param(name);
    p.value = value;
    p.set = true;
}

void Query::setParamDate(const QString& name, const QDate& value)
{
    Param& p = d->param(name);
    p.value = value;
    p.set = true;
}

void Query::setParamInteger(const QString& name, qint64 value)
{
    Param& p = d->param(name);
    p.value = value;
    p.set = true;
}

void Query::setReadAhead(bool on)
{
    d->readAhead = on;
}

void Query::prepare()
{
    Connection* conn = connection();
    conn->connect();
    if (d->stmt && d->epoch == conn->schemaEpoch())
        return;
    d->dropNarrow();
    d->running = nullptr;
    d->stmt.reset();
    d->countStmt.reset();
    const QByteArray utf8 = d->sql.toUtf8();
    // A folder's free tables are attached when a text first names them.
    for (int attempt = 0; attempt < 32; ++attempt) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(conn->handle(), utf8.constData(), int(utf8.size()),
                                          SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc == SQLITE_OK && stmt) {
            d->stmt.reset(stmt);
            break;
        }
        sqlite3_finalize(stmt);
        if (rc == SQLITE_OK)
            fail(QStringLiteral("The query text is empty"));
        const QString message = lastError(conn->handle());
        const QString missing = QStringLiteral("no such table: ");
        try {
            if (message.startsWith(missing) && conn->attachFreeTable(message.mid(missing.size())))
                continue;
        } catch (const DatabaseError& e) {
            fail(e.message());
        }
        fail(QStringLiteral("%1 (%2)").arg(message, QDir::toNativeSeparators(conn->connectPath())));
    }
    if (!d->stmt)
        fail(QStringLiteral("The query names too many tables"));
    d->epoch = conn->schemaEpoch();

    sqlite3_stmt* stmt = d->stmt.get();
    d->stmtParams = parameterNames(stmt);
    d->slotsFor = -1;
    const int count = sqlite3_column_count(stmt);
    QStringList names;
    QVector<FieldKind> kinds;
    for (int i = 0; i < count; ++i) {
        names << QString::fromUtf8(sqlite3_column_name(stmt, i));
        const QString type = QString::fromUtf8(sqlite3_column_decltype(stmt, i));
        kinds << (isDateType(type)      ? FieldKind::Date
                  : isIntegerType(type) ? FieldKind::Integer
                                        : FieldKind::Text);
    }
    d->columns = count;
    d->tables.clear();
    for (int i = 0; i < count; ++i)
        d->tables << QString::fromUtf8(sqlite3_column_table_name(stmt, i));
    d->running = stmt;
    d->fieldsRead.assign(size_t(count), 0);
    d->store.reset();
    d->spare.reset();
    d->writableStore();
    d->clearCache();
    d->keepsByKey = true;
    d->keptByKey = 0;
    d->foundByKey = 0;
    setFields(names, kinds);
}

void Query::convertParams()
{
    d->updateSlots();
    if (d->converted.size() != d->params.size())
        d->converted.resize(d->params.size());
    d->key.clear();
    sqlite3_stmt* stmt = d->stmt.get();
    for (int i = 0; i < d->stmtSlots.size(); ++i) {
        const int slot = d->stmtSlots.at(i);
        if (slot < 0 || !d->params.at(slot).set) {
            if (d->stmtParams.at(i).isEmpty())
                fail(QStringLiteral("The query text has an unnamed parameter"));
            const char* raw = sqlite3_bind_parameter_name(stmt, i + 1);
            fail(QStringLiteral("The parameter %1 has no value").arg(QString::fromUtf8(raw + 1)));
        }
        const Param& param = d->params.at(slot);
        QVariant& value = d->converted[slot];
        // The same text as last time (a value set again from the same string) is kept as it is.
        if (!sameText(value, param.value))
            value = param.value;
        switch (param.type) {
        case ParamType::Date:
            if (value.typeId() != QMetaType::QDate) {
                const QDate date = parseParamDate(value.toString());
                if (!date.isValid())
                    failConversion(
                        QStringLiteral("'%1' is not a valid date for parameter %2")
                            .arg(value.toString(),
                                 QString::fromUtf8(sqlite3_bind_parameter_name(stmt, i + 1) + 1)));
                value = date;
            } else if (!value.toDate().isValid()) {
                value = QVariant();
            }
            break;
        case ParamType::Integer:
            if (value.typeId() == QMetaType::QString) {
                bool ok = false;
                const qint64 number = value.toString().trimmed().toLongLong(&ok);
                if (!ok)
                    failConversion(
                        QStringLiteral("'%1' is not a valid integer for parameter %2")
                            .arg(value.toString(),
                                 QString::fromUtf8(sqlite3_bind_parameter_name(stmt, i + 1) + 1)));
                value = number;
            }
            break;
        case ParamType::Text:
            break;
        }
        // Each value as it is bound, tagged with its type and closed by a separator; a text
        // binds without its trailing blanks.
        const int type = value.typeId();
        if (type == QMetaType::QString) {
            const QString& text = *static_cast<const QString*>(value.constData());
            if (text.isNull()) {
                d->key += 'n';
            } else {
                const qsizetype size = lengthBeforeTrailingBlanks(text);
                d->key += 't';
                d->key.append(reinterpret_cast<const char*>(text.constData()),
                              size_t(size) * sizeof(QChar));
            }
        } else if (value.isNull()) {
            d->key += 'n';
        } else if (type == QMetaType::QDate) {
            const qint64 day = value.toDate().toJulianDay();
            d->key += 'd';
            d->key.append(reinterpret_cast<const char*>(&day), sizeof(day));
        } else {
            const QByteArray part =
                QByteArray::number(value.typeId()) + ':' + value.toString().toUtf8();
            d->key.append(part.constData(), size_t(part.size()));
        }
        d->key += '\x1f';
    }
}

void Query::bindParams(sqlite3_stmt* stmt, const QVector<int>& positions)
{
    // Every parameter is bound again, so the engine keeps the buffers of the last values.
    sqlite3_reset(stmt);
    for (int i = 0; i < positions.size(); ++i)
        bind(stmt, i + 1, d->converted.at(positions.at(i)));
}

bool Query::step()
{
    sqlite3_stmt* stmt = d->running;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Releases the engine's read lock at the end of the rows.
    sqlite3_reset(stmt);
    d->live = false;
    if (rc == SQLITE_DONE)
        return false;
    failStep(rc, lastError(connection()->handle()));
}

void Query::failStep(int rc, const QString& message) const
{
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        fail(QStringLiteral("A table of the query is locked by another user (%1)")
                 .arg(QDir::toNativeSeparators(connection()->connectPath())));
    fail(QStringLiteral("%1 (%2)").arg(message,
                                       QDir::toNativeSeparators(connection()->connectPath())));
}

bool Query::startReadAhead()
{
    if (!Speedups::on(Speedups::ReadAhead))
        return false;
    sqlite3* db = connection()->openReader();
    if (!db)
        return false;
    const QByteArray utf8 = d->sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), 0, &stmt, nullptr) !=
            SQLITE_OK ||
        !stmt || sqlite3_column_count(stmt) != d->columns) {
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
        return false;
    }
    // The same text, so the parameters stand at the same positions.
    bindParams(stmt, d->stmtSlots);
    d->ahead = std::make_unique<ReadAhead>(db, stmt, d->columns);
    return true;
}

bool Query::takeReadAhead()
{
    RowStore& store = d->writableStore();
    const int passed = store.rows();
    const ReadAhead::Result result = d->ahead->next(store);
    if (result == ReadAhead::Result::Rows) {
        d->storeBase += passed;
        d->current = 0;
        return true;
    }
    const int rc = d->ahead->errorCode();
    const QString message = d->ahead->errorMessage();
    d->ahead.reset();
    sqlite3_reset(d->stmt.get());
    d->live = false;
    if (result == ReadAhead::Result::Error)
        failStep(rc, message);
    return false;
}

bool Query::execute()
{
    // Rows another table of this program has posted to an attached file are read too.
    connection()->commitPendingWritesOfAttached();
    d->ahead.reset();
    RowStore& store = d->writableStore();
    store.clear();
    d->storeBase = 0;
    d->current = 0;
    d->live = true;
    if (!step()) {
        remember();
        return false;
    }
    if (d->readAhead && startReadAhead()) {
        if (takeReadAhead())
            return true;
        remember();
        return false;
    }
    store.append(d->running, 0, d->heldFields());
    return true;
}

bool Query::readsOnlyFieldsRead() const
{
    return d->heldFields() != nullptr;
}

bool Query::useNarrow()
{
    if (!Speedups::on(Speedups::NarrowReads) || d->readAhead || !cacheUsable())
        return false;
    if (!d->narrow) {
        if (d->narrowTried || ++d->fullRuns < kLearningRuns)
            return false;
        d->narrowTried = true;
        buildNarrow();
        if (!d->narrow)
            return false;
    }
    d->narrowVersion = d->cacheVersion;
    return true;
}

void Query::buildNarrow()
{
    const QStringList names = fieldNames();
    QStringList select;
    std::vector<char> held(size_t(names.size()), 0);
    for (int i = 0; i < names.size(); ++i) {
        // A name given twice could not be told apart outside the text.
        for (int j = 0; j < i; ++j) {
            if (names.at(j).compare(names.at(i), Qt::CaseInsensitive) == 0)
                return;
        }
        held[size_t(i)] = d->fieldsRead[size_t(i)];
        select << (held[size_t(i)] ? quoted(names.at(i)) : QStringLiteral("NULL"));
    }
    sqlite3* db = connection()->handle();
    const QString text = QStringLiteral("SELECT %1 FROM (\n%2\n)")
                             .arg(select.join(QStringLiteral(", ")), strippedForCount(d->sql));
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK ||
        !stmt || sqlite3_column_count(stmt) != d->columns) {
        sqlite3_finalize(stmt);
        return;
    }
    // Rows in the same order only from the same walk of the same indexes: a text that could be
    // answered from an index alone would come in that index's order.
    const QString plan = queryPlan(db, text);
    if (plan.isEmpty() || plan != queryPlan(db, strippedForCount(d->sql))) {
        sqlite3_finalize(stmt);
        return;
    }
    d->narrow.reset(stmt);
    d->narrowHeld = std::move(held);
    d->narrowParams = parameterNames(stmt);
    d->slotsFor = -1;
    d->updateSlots();
}

bool Query::sameDataAsNarrowRows()
{
    Connection* conn = connection();
    if (conn->readsOnlyCopies())
        return true;
    unsigned int version = 0;
    return conn->isDictionary() &&
           sqlite3_file_control(conn->handle(), "main", SQLITE_FCNTL_DATA_VERSION, &version) ==
               SQLITE_OK &&
           version == d->narrowVersion;
}

void Query::readInFull()
{
    // Every field from now on; the kept results lack this one.
    d->dropNarrow();
    d->clearCache();
    sqlite3_stmt* full = d->stmt.get();
    const int base = d->storeBase;
    const int upto = d->storeBase + d->store->rows();
    const bool live = d->live;
    d->live = false;
    if (d->running != full)
        sqlite3_reset(d->running);
    d->running = full;
    // The rows held are read again, up to where the walk stands.
    bindParams(full, d->stmtSlots);
    auto rows = std::make_shared<RowStore>();
    rows->setColumns(d->columns);
    for (int row = 0; row < upto; ++row) {
        const int rc = sqlite3_step(full);
        if (rc == SQLITE_ROW && (row > 0 || sameDataAsNarrowRows())) {
            if (row >= base)
                rows->append(full);
            continue;
        }
        const QString message = lastError(connection()->handle());
        sqlite3_reset(full);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            failStep(rc, message);
        fail(QStringLiteral("The data of the query changed while it was open; it must be "
                            "opened again"));
    }
    if (live)
        d->live = true;
    else
        sqlite3_reset(full);
    d->store = std::move(rows);
}

bool Query::cacheUsable()
{
    sqlite3_stmt* stmt = d->stmt.get();
    if (!stmt || !sqlite3_stmt_readonly(stmt))
        return false;
    Connection* conn = connection();
    if (conn->readsOnlyCopies())
        return true;
    // The practice data can change under another program, but not while this connection holds
    // a read transaction (the walk of the transactions holds one); the data version tells
    // whether anything was committed since the results were read.
    if (!conn->isDictionary())
        return false;
    sqlite3* db = conn->handle();
    if (sqlite3_txn_state(db, "main") < SQLITE_TXN_READ)
        return false;
    unsigned int version = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return false;
    if (version != d->cacheVersion) {
        d->clearCache();
        d->cacheVersion = version;
    }
    return true;
}

void Query::remember()
{
    if (!Speedups::on(Speedups::ResultCache))
        return;
    if (d->live || d->storeBase != 0 || !cacheUsable())
        return;
    if (d->keepsByKey) {
        if (d->cache.size() >= kCachedResults || d->cacheBytes >= kCachedBytes)
            d->clearCache();
        d->cacheBytes += d->store->footprint() + d->key.size();
        *d->cache.insert(d->key, nullptr).first = d->store;
        // Judged once enough results were kept: at most one in four asked again by its values.
        if (++d->keptByKey == kJudgedAfter && d->foundByKey * 4 < d->keptByKey) {
            d->keepsByKey = false;
            d->clearCache();
        }
    }
    d->keepLast();
}

void Query::open()
{
    if (isActive())
        return;
    prepare();
    convertParams();
    d->cachedCount = -1;
    bool found;
    // cacheUsable() first: it empties a cache that is out of date.
    std::shared_ptr<RowStore> cached;
    if ((d->lastStore || !d->cache.empty()) && cacheUsable()) {
        if (d->lastStore && d->key == d->lastKey) {
            cached = d->lastStore;
        } else if (const std::shared_ptr<RowStore>* kept = d->cache.find(d->key)) {
            cached = *kept;
            ++d->foundByKey;
            d->lastKey = d->key;
            d->lastStore = cached;
        }
    }
    if (cached) {
        d->store = std::move(cached);
        d->storeBase = 0;
        d->current = 0;
        d->live = false;
        d->cachedCount = d->store->rows();
        found = d->cachedCount > 0;
    } else {
        const bool narrow = useNarrow();
        d->running = narrow ? d->narrow.get() : d->stmt.get();
        bindParams(d->running, narrow ? d->narrowSlots : d->stmtSlots);
        found = execute();
    }
    setActive(true);
    setHasRow(found);
    setEof(!found);
    emit opened();
    emit currentRowChanged();
}

void Query::close()
{
    if (!isActive())
        return;
    d->ahead.reset();
    if (d->running)
        sqlite3_reset(d->running);
    d->live = false;
    if (d->store.use_count() > 1)
        d->store.reset();
    else if (d->store)
        d->store->clear();
    d->cachedCount = -1;
    setActive(false);
    emit closed();
}

bool Query::fetchFirst()
{
    // The first row is still held: no need to run the query again.
    if (d->storeBase == 0 && (d->store->rows() > 0 || !d->live)) {
        d->current = 0;
        return d->store->rows() > 0;
    }
    sqlite3_reset(d->running);
    return execute();
}

bool Query::fetchNext()
{
    if (d->current + 1 < d->store->rows()) {
        ++d->current;
        return true;
    }
    if (!d->live)
        return false;
    if (d->ahead) {
        if (takeReadAhead())
            return true;
        remember();
        return false;
    }
    // Past the last row the fields keep that row's values, so the held row goes only when
    // there is a new one.
    if (!step()) {
        remember();
        return false;
    }
    d->storeBase += d->store->rows();
    RowStore& store = d->writableStore();
    store.clear();
    store.append(d->running, 0, d->heldFields());
    d->current = 0;
    return true;
}

const QVariant& Query::currentValue(int index)
{
    static const QVariant none;
    if (!d->store || d->current >= d->store->rows())
        return none;
    d->fieldsRead[size_t(index)] = 1;
    if (!d->store->held(d->current, index))
        readInFull();
    bool badText = false;
    const QVariant& value = d->store->value(d->current, index, &badText);
    if (badText)
        fail(QStringLiteral("The text of field %1 of table %2 is not valid UTF-8")
                 .arg(fieldNames().at(index), d->tables.value(index)));
    return value;
}

void Query::releaseStatements()
{
    close();
    d->dropNarrow();
    d->running = nullptr;
    d->stmt.reset();
    d->countStmt.reset();
}

int Query::recordCount()
{
    requireActive();
    if (d->cachedCount >= 0)
        return d->cachedCount;
    // The other handle holds the rows not read yet: the engine counts them all.
    if (d->ahead) {
        d->cachedCount = engineCount();
        return d->cachedCount;
    }
    // Small results are read to their end and held; the rows already passed stay too.
    while (d->live && d->store->rows() < kBufferedRows && d->store->bytes() < kBufferedBytes) {
        if (step())
            d->writableStore().append(d->running, 0, d->heldFields());
        else
            remember();
    }
    d->cachedCount = d->live ? engineCount() : d->storeBase + d->store->rows();
    return d->cachedCount;
}

int Query::engineCount()
{
    Connection* conn = connection();
    if (!d->countStmt || d->countEpoch != conn->schemaEpoch()) {
        d->countStmt.reset();
        const QByteArray text =
            QStringLiteral("SELECT count(*) FROM (\n%1\n)").arg(strippedForCount(d->sql)).toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(conn->handle(), text.constData(), int(text.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        d->countStmt.reset(stmt);
        d->countParams = stmt ? parameterNames(stmt) : QStringList();
        d->countEpoch = conn->schemaEpoch();
        d->slotsFor = -1;
        d->updateSlots();
    }
    qint64 count = 0;
    if (d->countStmt) {
        sqlite3_stmt* stmt = d->countStmt.get();
        bindParams(stmt, d->countSlots);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) {
            const QString message = lastError(conn->handle());
            sqlite3_reset(stmt);
            fail(message);
        }
        count = sqlite3_column_int64(stmt, 0);
        sqlite3_reset(stmt);
    } else {
        // Not a plain select: count by walking a second cursor, leaving this one in place.
        sqlite3_stmt* stmt = SqliteUtil::prepare(conn->handle(), d->sql, QString());
        Statement walker;
        walker.reset(stmt);
        // The same text as the statement itself, so its parameter names apply.
        bindParams(stmt, d->stmtSlots);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            ++count;
        if (rc != SQLITE_DONE)
            fail(lastError(conn->handle()));
    }
    return int(count);
}

void Query::execScript()
{
    Connection* conn = connection();
    conn->connect();
    try {
        Script::run(conn, d->sql);
    } catch (const AppError& e) {
        fail(e.message());
    }
}
