#pragma once

// What the files of Table share: its private state and a few helpers. Internal to data/.

#include "Table.h"

#include "RowStore.h"
#include "SqliteUtil.h"

#include <QDate>
#include <QElapsedTimer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DataSource;

namespace TableInternals {
// While grouped commits are on (a run), posted rows are committed in groups: a commit per row
// would cost more than the row. A group is committed at the first post once it is
// kGroupMilliseconds old (or, rarely, kBatchRows large), at a flush and when the table closes,
// always in the caller's own call, so that a commit that fails reaches the caller. Age decides
// for a run of posts: each commit writes every index page its rows touched, and rows land all
// over the indexes, so small groups write the same pages again and again.
inline constexpr int kBatchRows = 50000;
inline constexpr qint64 kGroupMilliseconds = 1000;

inline bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.typeId() == b.typeId() && a == b;
}

inline QStringList splitFields(const QString& fields)
{
    QStringList result;
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = f.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}
} // namespace TableInternals

struct Table::IndexChoice
{
    QStringList orderTerms; // quoted column with its collation, whole index
    QStringList orderColumns;
    QStringList keyColumns; // the fields asked for, as named in the table
};

struct Table::Private
{
    QString tableName;
    QString indexFieldNames;

    sqlite3* db = nullptr;  // the connection's handle
    bool freeTable = false; // a table file of a folder, attached to the handle
    QString schema;         // where the table is attached ("main" for the dictionary)
    QString sqlName;        // quoted, schema-qualified
    QString innerName;      // as named in its database
    QString location;       // names the table in messages
    QString filePath;       // absolute, of a free table
    // A genuine table: no index of its own, its orders built on the fields asked for.
    bool builtOrder = false;
    QStringList columns;
    QVector<int> widths;
    QVector<int> kinds;        // FieldKind per field
    QVector<int> orderIndexes; // positions of the order columns among the fields
    IndexChoice index;

    SqliteUtil::Statement cursor, seek, count, byRowid, byRowidAny, last, insert, update, remove;
    // Takes the file's write lock in the connection's transaction of posted rows.
    SqliteUtil::Statement lock;
    std::map<int, SqliteUtil::Statement> find;
    sqlite3_stmt* active = nullptr;
    qint64 rowid = -1;
    bool reposition = false;

    DataSource* master = nullptr;
    QString masterField;
    QList<QMetaObject::Connection> masterLinks;
    QVariant rangeValue;
    // The master has moved since this table last took its place: to a row whose value is not
    // read yet (valueUnknown, the master itself is behind), or to rangeValue, a range not
    // landed on yet (landingPending).
    bool valueUnknown = false;
    bool landingPending = false;

    // The current row as the engine returned it while rawCurrent: a field is decoded into
    // rowValues() when first read (decoded[i]). Most fields of a row passed over are never read.
    std::shared_ptr<RowStore> raw;
    bool rawCurrent = false;
    std::vector<char> decoded;
    // The fields ever read through this table: a row is taken from the engine with these
    // alone, and read again whole by its rowid when another field is first asked for.
    std::vector<char> wanted;
    // The current row is d->rowid, not read yet: a find is mostly asked only whether a key is
    // there, and its index answers that alone.
    bool rowPending = false;

    // This table has rows in the connection's open transaction, joined at batchStarted on the
    // clock, while the connection's writeEpoch() is batchEpoch; only while groupedCommits is on
    // does it outlive a post.
    bool groupedCommits = false;
    bool batchOpen = false;
    bool beganBatch = false; // the transaction was opened for this table's group
    quint64 batchEpoch = 0;
    int batchRows = 0;
    qint64 batchStarted = 0;
    std::function<qint64()> clock;

    enum Mode { Browse, Insert, Edit } mode = Browse;
    QVector<QVariant> saved;
    bool savedHasRow = false;
    qint64 savedRowid = -1;
    // The undecoded form of the row saved by append(), restored with it.
    std::shared_ptr<RowStore> savedRaw;
    bool savedRawCurrent = false;
    std::vector<char> savedDecoded;
    bool savedPending = false;
};
