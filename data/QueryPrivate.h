#pragma once

// What the files of Query share: its private state and a few helpers. Internal to data/.

#include "Query.h"

#include "FlatStringMap.h"
#include "RowStore.h"
#include "SqliteUtil.h"

#include <QDate>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace QueryInternals {
struct Param
{
    QString key;   // lower case
    QString given; // as last asked for, sharing the caller's string data
    Query::ParamType type = Query::ParamType::Text;
    QVariant value;
    bool set = false;
};

inline QString strippedForCount(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    return text;
}

// Month first, as the date range texts are written; ISO accepted too.
inline QDate parseParamDate(const QString& text)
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
inline constexpr int kBufferedRows = 20000;
inline constexpr size_t kBufferedBytes = 8u << 20;
// Bounds of the results kept by parameter values, for texts over data that cannot change.
inline constexpr int kCachedResults = 50000;
inline constexpr size_t kCachedBytes = 32u << 20;
inline constexpr int kJudgedAfter = 5000;
// Results read with every field before the fields a caller reads are taken as known.
inline constexpr int kLearningRuns = 64;

} // namespace QueryInternals

struct Query::Private
{
    QString sql;
    QVector<QueryInternals::Param> params;
    SqliteUtil::Statement stmt;
    SqliteUtil::Statement countStmt;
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
    // The statement the rows come from: stmt, or narrow.
    sqlite3_stmt* running = nullptr;
    // The fields of the result the caller has read so far.
    std::vector<char> fieldsRead;
    // The same text with only the fields read (the others NULL in their places), for results
    // read while their data is held still: a lookup that reads one field of a "Select *" need
    // not have the engine copy the others. Built after QueryInternals::kLearningRuns results read
    // in full, when the engine walks it as it walks the text itself; dropped when another field is
    // read.
    SqliteUtil::Statement narrow;
    QStringList narrowParams;
    QVector<int> narrowSlots;
    std::vector<char> narrowHeld;
    int fullRuns = 0;
    bool narrowTried = false;
    // The data version the narrow rows were read at (see cacheUsable()).
    unsigned int narrowVersion = 0;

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

    QueryInternals::Param& param(const QString& name)
    {
        // The logic sets the same few parameters for every row, mostly by the same string data.
        for (QueryInternals::Param& p : params) {
            if (p.given.constData() == name.constData() && p.given.size() == name.size())
                return p;
        }
        for (QueryInternals::Param& p : params) {
            if (p.key.compare(name, Qt::CaseInsensitive) == 0) {
                p.given = name;
                return p;
            }
        }
        params.append(QueryInternals::Param());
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

namespace QueryInternals {
// Both hold the same string data: a copy of the other, unchanged.
inline bool sameText(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString)
        return false;
    const QString& x = *static_cast<const QString*>(a.constData());
    const QString& y = *static_cast<const QString*>(b.constData());
    return x.constData() == y.constData() && x.size() == y.size() && x.isNull() == y.isNull();
}

inline QStringList parameterNames(sqlite3_stmt* stmt)
{
    QStringList names;
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt, i);
        names << (raw ? QString::fromUtf8(raw + 1).toLower() : QString());
    }
    return names;
}
} // namespace QueryInternals
