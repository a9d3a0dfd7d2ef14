#pragma once

// What the files of Table share: its private state and a few helpers. Internal to data/.

#include "Table.h"

#include "SqliteUtil.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <string>
#include <vector>

namespace TableInternals {
// While grouped commits are on (a run), posted rows are committed in groups: a commit per row
// would cost more than the row. A group is committed at the first post once it is
// kGroupMilliseconds old and holds at least as many rows as the groups committed before it in
// this run, at a flush and when the table closes, always in the caller's own call, so that a
// commit that fails reaches the caller. Each commit writes every index page its rows touched,
// and rows land all over the indexes, so a group writes most of each index: groups that grow
// with the table keep what a run writes in proportion to its rows.
inline constexpr qint64 kGroupMilliseconds = 1000;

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

struct Table::Private
{
    QString tableName;
    QString indexFieldNames;

    sqlite3* db = nullptr; // the connection's handle
    QString schema;        // where the table's file is attached
    QString sqlName;       // quoted, schema-qualified
    QString innerName;     // as named in its database
    QString location;      // names the table in messages
    // A genuine table's copy: no index of its own, its index fields need only be its fields.
    bool genuine = false;
    QVector<int> widths; // of each Char field, else 0

    SqliteUtil::Statement count, byRowid, insert, update, remove;
    // appendRow(): its insert of the fields it was last given, and the texts bound to it.
    SqliteUtil::Statement rowInsert;
    QStringList rowFields;
    std::vector<std::string> rowTexts;
    // Takes the file's write lock in the connection's transaction of posted rows.
    SqliteUtil::Statement lock;
    qint64 rowid = -1;
    // The current row is rowid, not read yet: a posted row is mostly not read back.
    bool rowPending = false;

    // This table has rows in the connection's open transaction, begun at batchStarted on the
    // clock; only while groupedCommits is on does it outlive a post.
    bool groupedCommits = false;
    bool batchOpen = false;
    int batchRows = 0;
    qint64 batchStarted = 0;
    // Rows of the groups committed since grouped commits were turned on.
    qint64 groupedRows = 0;
    std::function<qint64()> clock;

    enum Mode { Browse, Insert, Edit } mode = Browse;
    // The row stood on before append() or edit(), restored by cancel().
    struct Stood
    {
        QVector<QVariant> row;
        bool hasRow = false;
        qint64 rowid = -1;
        bool pending = false; // not read yet
    } saved;
};
