#pragma once

// What the files of Query share: its private state and a few helpers. Internal to data/.

#include "Query.h"

#include "RowStore.h"
#include "SqliteUtil.h"

#include <QDate>
#include <QStringList>
#include <QVariant>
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
    // the current one at storeBase + current.
    RowStore store;
    int columns = 0;
    // The table each field comes from, for messages.
    QStringList tables;
    int storeBase = 0;
    int current = 0;
    // The statement may have more rows; false once it has returned its last.
    bool live = false;
    // The statement the rows come from.
    sqlite3_stmt* running = nullptr;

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

    void updateSlots()
    {
        if (slotsFor == params.size())
            return;
        stmtSlots = slotsOf(stmtParams);
        countSlots = slotsOf(countParams);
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
