#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "DataSource.h"
#include "FlatStringMap.h"
#include "KeyDirectory.h"
#include "RowStore.h"
#include "SqliteUtil.h"
#include "Speedups.h"

#include <QDir>
#include <QElapsedTimer>
#include <chrono>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>

using namespace SqliteUtil;

namespace {
// While grouped commits are on (a run), posted rows are committed in groups: a commit per row
// would cost more than the row. A group is committed at the first post once it is
// kGroupMilliseconds old (or, rarely, kBatchRows large), at a flush and when the table closes,
// always in the caller's own call, so that a commit that fails reaches the caller. Age decides
// for a run of posts: each commit writes every index page its rows touched, and rows land all
// over the indexes, so small groups write the same pages again and again.
constexpr int kBatchRows = 50000;
constexpr qint64 kGroupMilliseconds = 1000;
// A detail table of the dictionary this small remembers the first row of each range it has
// shown: code lists are looked up again and again by the same few values.
constexpr qint64 kRememberedTableRows = 20000;
constexpr size_t kRememberedRanges = 50000;

// The value a range is bound with, as a key; empty for a value that is not kept.
std::string rangeKey(const QVariant& value)
{
    std::string key;
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        key.reserve(1 + size_t(text.size()) * sizeof(QChar));
        key += 't';
        key.append(reinterpret_cast<const char*>(text.constData()),
                   size_t(text.size()) * sizeof(QChar));
        break;
    }
    case QMetaType::LongLong:
    case QMetaType::Int: {
        const qint64 number = value.toLongLong();
        key += 'i';
        key.append(reinterpret_cast<const char*>(&number), sizeof(number));
        break;
    }
    case QMetaType::QDate: {
        const qint64 day = value.toDate().toJulianDay();
        key += 'd';
        key.append(reinterpret_cast<const char*>(&day), sizeof(day));
        break;
    }
    default:
        break;
    }
    return key;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.typeId() == b.typeId() && a == b;
}

QStringList splitFields(const QString& fields)
{
    QStringList result;
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = f.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}
} // namespace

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

    sqlite3* db = nullptr;
    bool ownDb = false;
    QString sqlName;   // quoted, schema-qualified
    QString innerName; // as named in its database
    QString location;  // names the table in messages
    QString filePath;  // absolute, of a free table
    QStringList columns;
    QVector<int> widths;
    QVector<int> kinds;        // FieldKind per field
    QVector<int> orderIndexes; // positions of the order columns among the fields
    IndexChoice index;

    Statement cursor, seek, count, byRowid, byRowidAny, last, insert, update, remove;
    Statement begin, commit;
    std::map<int, Statement> find;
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

    // The first row of each range shown, by rangeKey(), while the file's data version is
    // rangeVersion (rowid -1: an empty range).
    struct RangeStart
    {
        qint64 rowid = -1;
        std::shared_ptr<RowStore> row;
    };
    bool remembersRanges = false;
    FlatStringMap<RangeStart> ranges;
    unsigned int rangeVersion = 0;

    // Finds by the whole key answered from memory while a group of posted rows is open: this
    // connection then holds the file's write lock, and the directory is checked against the
    // file's data version when each group begins.
    bool keysUsable = false;
    QVector<int> keyFields; // positions of the index's key fields, in key order
    KeyDirectory keys;
    // Room for the key of a find or a post, kept from one to the next.
    std::string keyBuffer;

    // The open transaction that holds the rows posted since the last commit, opened at
    // batchStarted on the clock; only while groupedCommits is on does it outlive a post.
    bool groupedCommits = false;
    bool batchOpen = false;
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

Table::Table(const QString& name, Connection* conn, QObject* parent)
    : DataSet(name, conn, parent), d(new Private)
{
}

Table::~Table()
{
    releaseStatements();
}

void Table::setTableName(const QString& name)
{
    if (isActive())
        fail(QStringLiteral("The table name cannot change while the table is open"));
    d->tableName = name;
}

QString Table::tableName() const
{
    return d->tableName;
}

void Table::setIndexFieldNames(const QString& fields)
{
    if (isActive()) {
        catchUp();
        checkBrowseMode();
        IndexChoice choice;
        try {
            choice = chooseIndex(fields);
        } catch (const DatabaseError& e) {
            fail(e.message());
        }
        d->indexFieldNames = fields;
        buildStatements(choice);
        // The current row stays; moving on continues in the new order.
        d->reposition = hasRow();
        emit orderChanged();
        return;
    }
    d->indexFieldNames = fields;
}

QString Table::indexFieldNames() const
{
    return d->indexFieldNames;
}

int Table::fieldWidth(const QString& field) const
{
    const int index = findField(field);
    return index >= 0 && index < d->widths.size() ? d->widths.at(index) : 0;
}

void Table::attachTable()
{
    Connection* conn = connection();
    const QString sqlLookup = QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    QString inside;
    if (conn->isDictionary()) {
        d->db = conn->handle();
        d->ownDb = false;
        d->location = QStringLiteral("%1 in %2")
                          .arg(d->tableName, QDir::toNativeSeparators(conn->connectPath()));
        Statement lookup;
        lookup.reset(SqliteUtil::prepare(d->db, sqlLookup, d->location + QStringLiteral(": ")));
        bind(lookup.get(), 1, d->tableName);
        if (sqlite3_step(lookup.get()) == SQLITE_ROW)
            inside = column(lookup.get(), 0).toString();
        if (inside.isEmpty())
            throw DatabaseError(
                QStringLiteral("The table %1 does not exist in the data dictionary %2")
                    .arg(d->tableName, QDir::toNativeSeparators(conn->connectPath())));
    } else {
        const QString path = conn->tableFilePath(d->tableName);
        d->db = conn->openFreeTable(path, &inside);
        d->ownDb = true;
        d->filePath = QFileInfo(path).absoluteFilePath();
        d->location = QDir::toNativeSeparators(path);
    }
    d->sqlName = QStringLiteral("main.") + quoted(inside);
    d->innerName = inside;

    Statement info;
    info.reset(SqliteUtil::prepare(d->db,
                                   QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"),
                                   d->location + QStringLiteral(": ")));
    bind(info.get(), 1, inside);
    QStringList names;
    QVector<FieldKind> kinds;
    d->widths.clear();
    d->kinds.clear();
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
        const QString type = column(info.get(), 1).toString();
        names << column(info.get(), 0).toString();
        d->widths << charWidth(type);
        kinds << (isDateType(type)      ? FieldKind::Date
                  : isIntegerType(type) ? FieldKind::Integer
                                        : FieldKind::Text);
    }
    d->columns = names;
    for (FieldKind kind : kinds)
        d->kinds << int(kind);
    setFields(names, kinds);
}

Table::IndexChoice Table::chooseIndex(const QString& fields)
{
    IndexChoice choice;
    const QStringList wanted = splitFields(fields);
    if (wanted.isEmpty())
        return choice;
    const QString inside = d->innerName;
    const QString prefix = d->location + QStringLiteral(": ");

    Statement list;
    list.reset(SqliteUtil::prepare(
        d->db, QStringLiteral("SELECT name FROM pragma_index_list(?1) WHERE partial = 0"), prefix));
    bind(list.get(), 1, inside);
    QStringList indexes;
    while (sqlite3_step(list.get()) == SQLITE_ROW)
        indexes << column(list.get(), 0).toString();

    Statement xinfo;
    xinfo.reset(SqliteUtil::prepare(
        d->db,
        QStringLiteral(
            "SELECT name, coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno"),
        prefix));
    IndexChoice best;
    bool found = false;
    for (const QString& index : indexes) {
        sqlite3_reset(xinfo.get());
        bind(xinfo.get(), 1, index);
        QStringList columns, terms;
        bool usable = true;
        while (sqlite3_step(xinfo.get()) == SQLITE_ROW) {
            const QVariant name = column(xinfo.get(), 0);
            if (name.isNull())
                usable = false; // an expression index orders by something else
            columns << name.toString();
            terms << quoted(name.toString()) + QStringLiteral(" COLLATE ") +
                         column(xinfo.get(), 1).toString();
        }
        if (!usable || columns.size() < wanted.size())
            continue;
        bool matches = true;
        for (int i = 0; i < wanted.size() && matches; ++i)
            matches = columns.at(i).compare(wanted.at(i), Qt::CaseInsensitive) == 0;
        if (!matches)
            continue;
        // An index of exactly these fields is preferred to a longer one.
        if (!found || columns.size() < best.orderColumns.size()) {
            best.orderColumns = columns;
            best.orderTerms = terms;
            best.keyColumns = columns.mid(0, wanted.size());
            found = true;
        }
    }
    if (!found)
        throw DatabaseError(QStringLiteral("The table %1 has no index on the fields %2")
                                .arg(d->location, wanted.join(QLatin1Char(';'))));
    return best;
}

QString Table::rangeClause() const
{
    if (!d->master || d->index.keyColumns.isEmpty())
        return QStringLiteral("?1 IS ?1");
    return quoted(d->index.keyColumns.first()) + QStringLiteral(" = ?1");
}

void Table::prepareReads(const IndexChoice& choice)
{
    // Fields not read so far come as NULL in their places: the engine need not copy them.
    if (d->wanted.size() != size_t(d->columns.size()))
        d->wanted.assign(size_t(d->columns.size()), 0);
    QStringList select;
    for (int i = 0; i < d->columns.size(); ++i)
        select << (d->wanted[size_t(i)] ? quoted(d->columns.at(i)) : QStringLiteral("NULL"));
    const QString selectList =
        QStringLiteral("SELECT _rowid_, ") + select.join(QStringLiteral(", "));
    const QString from = QStringLiteral(" FROM ") + d->sqlName;
    const QString range = rangeClause();
    QStringList order = choice.orderTerms;
    order << QStringLiteral("_rowid_");
    QStringList orderDesc;
    for (const QString& term : order)
        orderDesc << term + QStringLiteral(" DESC");
    const QString orderBy = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));

    QStringList rowTerms, rowParams;
    for (int i = 0; i < choice.orderColumns.size(); ++i) {
        rowTerms << choice.orderTerms.at(i);
        rowParams << QStringLiteral("?%1").arg(i + 2);
    }
    rowTerms << QStringLiteral("_rowid_");
    rowParams << QStringLiteral("?%1").arg(choice.orderColumns.size() + 2);

    const QString prefix = d->location + QStringLiteral(": ");
    auto prep = [&](Statement& s, const QString& text) {
        s.reset(SqliteUtil::prepare(d->db, text, prefix));
    };
    try {
        prep(d->cursor, selectList + from + QStringLiteral(" WHERE ") + range + orderBy);
        prep(d->seek, selectList + from + QStringLiteral(" WHERE ") + range +
                          QStringLiteral(" AND (%1) > (%2)")
                              .arg(rowTerms.join(QStringLiteral(", ")),
                                   rowParams.join(QStringLiteral(", "))) +
                          orderBy);
        prep(d->byRowid, selectList + from + QStringLiteral(" WHERE ") + range +
                             QStringLiteral(" AND _rowid_ = ?2"));
        prep(d->byRowidAny, selectList + from + QStringLiteral(" WHERE _rowid_ = ?1"));
        prep(d->last, selectList + from + QStringLiteral(" WHERE ") + range +
                          QStringLiteral(" ORDER BY ") + orderDesc.join(QStringLiteral(", ")) +
                          QStringLiteral(" LIMIT 1"));
    } catch (const DatabaseError& e) {
        fail(e.message());
    }
}

void Table::buildStatements(const IndexChoice& choice)
{
    releaseCursor();
    d->index = choice;
    d->orderIndexes.clear();
    for (const QString& column : choice.orderColumns)
        d->orderIndexes << findField(column);
    prepareReads(choice);
    const QString from = QStringLiteral(" FROM ") + d->sqlName;
    const QString range = rangeClause();
    QStringList order = choice.orderTerms;
    order << QStringLiteral("_rowid_");
    const QString orderBy = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    const QString prefix = d->location + QStringLiteral(": ");
    auto prep = [&](Statement& s, const QString& text) {
        s.reset(SqliteUtil::prepare(d->db, text, prefix));
    };
    try {
        prep(d->count,
             QStringLiteral("SELECT count(*)") + from + QStringLiteral(" WHERE ") + range);
        d->find.clear();
        for (int n = 1; n <= choice.keyColumns.size(); ++n) {
            QStringList terms;
            for (int i = 0; i < n; ++i)
                terms << QStringLiteral("%1 = ?%2").arg(quoted(choice.keyColumns.at(i))).arg(i + 2);
            prep(d->find[n], QStringLiteral("SELECT _rowid_") + from + QStringLiteral(" WHERE ") +
                                 range + QStringLiteral(" AND ") +
                                 terms.join(QStringLiteral(" AND ")) + orderBy +
                                 QStringLiteral(" LIMIT 1"));
        }
    } catch (const DatabaseError& e) {
        fail(e.message());
    }
    d->keys.clear();
    d->keysUsable = Speedups::on(Speedups::KeyDirectory) && !d->master && !choice.keyColumns.isEmpty() &&
                    choice.keyColumns.size() == choice.orderColumns.size();
    d->keyFields.clear();
    for (int i = 0; i < choice.keyColumns.size() && d->keysUsable; ++i) {
        const int field = findField(choice.keyColumns.at(i));
        d->keyFields << field;
        const QString& term = choice.orderTerms.at(i);
        d->keysUsable = field >= 0 && d->widths.at(field) > 0 &&
                        (term.endsWith(QLatin1String(" COLLATE RTRIM"), Qt::CaseInsensitive) ||
                         term.endsWith(QLatin1String(" COLLATE BINARY"), Qt::CaseInsensitive));
    }
    // Writing statements are prepared when first needed: a read-only table never needs them.
    d->insert.reset();
    d->update.reset();
    d->remove.reset();
}

void Table::dropStatements()
{
    d->active = nullptr;
    d->rowPending = false;
    for (Statement* s : {&d->cursor, &d->seek, &d->count, &d->byRowid, &d->byRowidAny, &d->last,
                         &d->insert, &d->update, &d->remove, &d->begin, &d->commit})
        s->reset();
    d->find.clear();
}

void Table::open()
{
    if (isActive())
        return;
    Connection* conn = connection();
    conn->connect();
    try {
        attachTable();
        buildStatements(chooseIndex(d->indexFieldNames));
        d->ranges.clear();
        d->remembersRanges = false;
        if (!d->ownDb) {
            Statement all;
            all.reset(SqliteUtil::prepare(d->db,
                                          QStringLiteral("SELECT count(*) FROM ") + d->sqlName,
                                          d->location + QStringLiteral(": ")));
            d->remembersRanges = Speedups::on(Speedups::RangeMemory) &&
                                 sqlite3_step(all.get()) == SQLITE_ROW &&
                                 sqlite3_column_int64(all.get(), 0) <= kRememberedTableRows;
        }
    } catch (const DatabaseError& e) {
        releaseStatements();
        const QString prefix = objectName() + QStringLiteral(": ");
        throw DatabaseError(e.message().startsWith(prefix) ? e.message() : prefix + e.message());
    }
    setActive(true);
    d->mode = Private::Browse;
    d->valueUnknown = false;
    d->landingPending = false;
    d->rangeValue = masterValue();
    try {
        landOn(fetchFirst());
    } catch (...) {
        releaseStatements();
        throw;
    }
    emit opened();
    emit currentRowChanged();
}

void Table::close()
{
    if (!isActive())
        return;
    // A group that cannot be committed keeps the table open with its rows.
    commitBatch();
    releaseStatements();
    emit closed();
}

void Table::flush()
{
    commitBatch();
}

void Table::setGroupedCommits(bool on)
{
    d->groupedCommits = on;
}

void Table::setClock(std::function<qint64()> milliseconds)
{
    d->clock = std::move(milliseconds);
}

qint64 Table::now() const
{
    if (d->clock)
        return d->clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Table::beginBatch()
{
    if (d->batchOpen &&
        (d->batchRows >= kBatchRows || now() - d->batchStarted >= kGroupMilliseconds))
        commitBatch();
    if (d->batchOpen || !d->ownDb)
        return;
    if (!d->begin) {
        try {
            // The write lock from the start: the key directory is checked against the file then.
            d->begin.reset(SqliteUtil::prepare(d->db, QStringLiteral("BEGIN IMMEDIATE"),
                                               d->location + QStringLiteral(": ")));
            d->commit.reset(SqliteUtil::prepare(d->db, QStringLiteral("COMMIT"),
                                                d->location + QStringLiteral(": ")));
        } catch (const DatabaseError& e) {
            fail(e.message());
        }
    }
    sqlite3_stmt* stmt = d->begin.get();
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failStep(rc);
    // Another program has written the file since the directory was last in step with it.
    if (d->keys.isValid() && dataVersion() != d->keys.version)
        d->keys.clear();
    d->batchOpen = true;
    d->batchRows = 0;
    d->batchStarted = now();
    Connection::setPendingWrites(d->filePath, [this] { commitBatch(); });
}

void Table::rollbackBatch()
{
    if (!d->batchOpen)
        return;
    if (!sqlite3_get_autocommit(d->db))
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    d->batchOpen = false;
    d->keys.clear();
    Connection::clearPendingWrites(d->filePath);
}

void Table::commitBatch()
{
    if (!d->batchOpen)
        return;
    sqlite3_stmt* stmt = d->commit.get();
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    // A commit refused for a lock leaves the transaction open to be tried again; any other
    // failure has ended it.
    if (rc == SQLITE_DONE && d->keys.isValid())
        d->keys.version = dataVersion(); // our own commit moves the version on
    else if (rc != SQLITE_DONE)
        d->keys.clear();
    if (rc == SQLITE_DONE || sqlite3_get_autocommit(d->db)) {
        d->batchOpen = false;
        Connection::clearPendingWrites(d->filePath);
    }
    if (rc != SQLITE_DONE)
        failStep(rc);
}

unsigned int Table::dataVersion() const
{
    unsigned int version = 0;
    sqlite3_file_control(d->db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

void Table::releaseStatements()
{
    d->mode = Private::Browse;
    d->keys.clear();
    if (d->batchOpen) {
        // Here only when the table goes without a close (destruction, disconnection): the last
        // try; the engine rolls back what it cannot commit.
        sqlite3_stmt* stmt = d->commit.get();
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        d->batchOpen = false;
        d->keys.clear();
        Connection::clearPendingWrites(d->filePath);
    }
    dropStatements();
    if (d->ownDb && d->db)
        sqlite3_close_v2(d->db);
    d->db = nullptr;
    d->ownDb = false;
    d->rowid = -1;
    setActive(false);
}

sqlite3* Table::lockForDeletion(const QString& path, int waitMilliseconds,
                                const std::function<void()>& pump)
{
    // Only a table file can hold the engine's locks; anything else goes as it is.
    if (!QFileInfo(path).isFile())
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return db;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            // Not a table file the engine can lock (not a database at all): nothing to wait for.
            sqlite3_close_v2(db);
            return nullptr;
        }
        if (waited.elapsed() >= waitMilliseconds) {
            sqlite3_close_v2(db);
            fail(QStringLiteral("The table file is locked by another program and cannot be "
                                "deleted: %1")
                     .arg(QDir::toNativeSeparators(path)));
        }
        if (pump)
            pump();
        QThread::msleep(10);
    }
}

void Table::deleteTable(int waitMilliseconds, const std::function<void()>& pump)
{
    if (isActive())
        fail(QStringLiteral("The table must be closed before it is deleted: %1").arg(d->tableName));
    Connection* conn = connection();
    conn->connect();
    if (conn->isDictionary())
        fail(QStringLiteral("The tables of the data dictionary cannot be deleted: %1")
                 .arg(QDir::toNativeSeparators(conn->connectPath())));
    const QString path = conn->tableFilePath(d->tableName);
    const QString native = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path))
        fail(QStringLiteral("The table file does not exist: %1").arg(native));
    try {
        // Rows another table of this program has posted to the file go with it, not after it.
        Connection::commitPendingWrites(path);
        conn->releaseTable(d->tableName);
    } catch (const DatabaseError& e) {
        fail(e.message());
    }
    // Held while the file goes: a program that has it open sees its transaction refused
    // rather than lost with the file.
    sqlite3* lock = lockForDeletion(path, waitMilliseconds, pump);
    const bool removed = QFile::remove(path);
    sqlite3_close_v2(lock);
    if (!removed)
        fail(QStringLiteral("The table file cannot be deleted: %1").arg(native));
    QString indexFile = path;
    indexFile.chop(4);
    QFile::remove(indexFile + QStringLiteral(".adi"));
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

void Table::bindRange(sqlite3_stmt* stmt) const
{
    sqlite3_reset(stmt);
    bind(stmt, 1, d->rangeValue);
}

bool Table::rangeIsEmpty() const
{
    return d->master && !d->index.keyColumns.isEmpty() && d->rangeValue.isNull();
}

bool Table::stepToRow(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failStep(rc);
    return false;
}

void Table::standOnFoundRow(sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    landOn(true);
    d->reposition = true;
    emit currentRowChanged();
}

void Table::failBadText(int index) const
{
    fail(QStringLiteral("The text of field %1 of table %2 is not valid UTF-8")
             .arg(fieldNames().at(index), d->innerName));
}

void Table::failStep(int rc) const
{
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        fail(QStringLiteral("The table is locked by another user: %1").arg(d->location));
    fail(QStringLiteral("%1 (%2)").arg(lastError(d->db), d->location));
}

bool Table::stepInto(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        captureRow(stmt);
        return true;
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failStep(rc);
    return false;
}

void Table::captureRow(sqlite3_stmt* stmt)
{
    d->rowid = sqlite3_column_int64(stmt, 0);
    const int columns = int(rowValues().size());
    if (!d->raw || d->raw.use_count() > 1)
        d->raw = std::make_shared<RowStore>();
    if (d->wanted.size() != size_t(columns))
        d->wanted.assign(size_t(columns), 0);
    d->raw->setColumns(columns);
    d->raw->clear();
    d->raw->append(stmt, 1, d->wanted.data());
    d->decoded.assign(size_t(columns), 0);
    d->rawCurrent = true;
    d->rowPending = false;
}

void Table::readFieldsToo(int index)
{
    // Every field from now on is taken with each row; the remembered first rows lack them. A
    // walk goes on after the current row.
    if (index < 0)
        d->wanted.assign(d->wanted.size(), 1);
    else
        d->wanted[size_t(index)] = 1;
    releaseCursor();
    prepareReads(d->index);
    d->ranges.clear();
    d->rowPending = true;
    settleRow();
}

void Table::settleRow()
{
    if (!d->rowPending)
        return;
    d->rowPending = false;
    sqlite3_stmt* stmt = d->byRowidAny.get();
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, d->rowid);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        captureRow(stmt);
    } else {
        // Gone since it was found: its fields read as empty.
        for (QVariant& v : rowValues())
            v = QVariant();
        d->rawCurrent = false;
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failStep(rc);
}

void Table::materialize()
{
    settleRow();
    if (!d->rawCurrent)
        return;
    for (int i = 0; i < int(d->wanted.size()); ++i) {
        if (!d->decoded[size_t(i)] && !d->raw->held(0, i)) {
            readFieldsToo(-1);
            break;
        }
    }
    if (!d->rawCurrent)
        return;
    QVector<QVariant>& row = rowValues();
    for (int i = 0; i < row.size(); ++i) {
        if (!d->decoded[size_t(i)]) {
            bool badText = false;
            row[i] = d->raw->value(0, i, &badText);
            if (badText)
                failBadText(i);
        }
    }
    d->rawCurrent = false;
}

const QVariant& Table::currentValue(int index)
{
    if (d->rowPending)
        settleRow();
    if (d->rawCurrent && !d->decoded[size_t(index)] && !d->raw->held(0, index))
        readFieldsToo(index);
    if (d->rawCurrent && !d->decoded[size_t(index)]) {
        // Kept once decoded: a field is often read more than once per row.
        bool badText = false;
        rowValues()[index] = d->raw->value(0, index, &badText);
        if (badText)
            failBadText(index);
        d->decoded[size_t(index)] = 1;
    }
    return rowValues().at(index);
}

void Table::landOn(bool found)
{
    setHasRow(found);
    setEof(!found);
    if (!found) {
        d->rowid = -1;
        d->rowPending = false;
    }
}

void Table::releaseCursor()
{
    // An unfinished read would hold the file's transaction open and delay our own writes.
    if (d->active)
        sqlite3_reset(d->active);
    d->active = nullptr;
    if (hasRow())
        d->reposition = true;
}

bool Table::fetchFirst()
{
    checkBrowseMode();
    releaseCursor();
    d->reposition = false;
    if (rangeIsEmpty())
        return false;
    bindRange(d->cursor.get());
    d->active = d->cursor.get();
    const bool found = stepInto(d->active);
    if (!found) {
        d->active = nullptr;
        d->rowid = -1;
    }
    return found;
}

bool Table::positionAfterCurrent()
{
    d->reposition = false;
    if (rangeIsEmpty())
        return false;
    bool hasNull = false;
    for (int i : d->orderIndexes)
        hasNull = hasNull || i < 0 || currentValue(i).isNull();
    const qint64 current = d->rowid;
    if (hasNull) {
        // Row values with nulls do not compare; walk to the row instead.
        bindRange(d->cursor.get());
        d->active = d->cursor.get();
        while (stepInto(d->active)) {
            if (d->rowid == current)
                return stepInto(d->active);
        }
        return false;
    }
    sqlite3_stmt* seek = d->seek.get();
    bindRange(seek);
    int param = 2;
    for (int i : d->orderIndexes)
        bind(seek, param++, currentValue(i));
    sqlite3_bind_int64(seek, param, current);
    d->active = seek;
    return stepInto(seek);
}

bool Table::fetchNext()
{
    checkBrowseMode();
    bool found;
    if (d->reposition)
        found = positionAfterCurrent();
    else
        found = d->active ? stepInto(d->active) : false;
    if (!found)
        d->active = nullptr;
    return found;
}

bool Table::findKey(const QVariantList& values)
{
    requireActive();
    catchUp();
    checkBrowseMode();
    if (d->index.keyColumns.isEmpty())
        fail(QStringLiteral("The table has no index fields to find by: %1").arg(d->location));
    if (values.isEmpty() || values.size() > d->index.keyColumns.size())
        fail(QStringLiteral("A find needs one to %1 values for the index fields %2 of %3")
                 .arg(d->index.keyColumns.size())
                 .arg(d->indexFieldNames, d->location));
    if (rangeIsEmpty())
        return false;
    if (d->batchOpen && d->keysUsable && values.size() == d->index.keyColumns.size()) {
        std::string& key = d->keyBuffer;
        if (KeyDirectory::keyOf(values, key)) {
            if (!d->keys.isValid() && d->keys.build(d->db, d->sqlName, d->index.keyColumns))
                d->keys.version = dataVersion();
            if (d->keys.isValid()) {
                const qint64 rowid = d->keys.find(key);
                if (rowid < 0)
                    return false;
                releaseCursor();
                d->rowid = rowid;
                d->rowPending = true;
                d->rawCurrent = false;
                standOnFoundRow(nullptr);
                return true;
            }
        }
    }
    sqlite3_stmt* stmt = d->find[values.size()].get();
    bindRange(stmt);
    for (int i = 0; i < values.size(); ++i)
        bind(stmt, i + 2, values.at(i));
    // The current row stays intact unless the key is found.
    if (!stepToRow(stmt))
        return false;
    releaseCursor();
    d->rowid = sqlite3_column_int64(stmt, 0);
    d->rowPending = true;
    d->rawCurrent = false;
    standOnFoundRow(stmt);
    return true;
}

void Table::checkBrowseMode()
{
    if (d->mode != Private::Browse)
        post();
}

void Table::append()
{
    requireActive();
    catchUp();
    checkBrowseMode();
    // The row stood on comes back on cancel as it is now, undecoded or not read yet.
    d->saved = rowValues();
    d->savedHasRow = hasRow();
    d->savedRowid = d->rowid;
    d->savedRaw = d->raw;
    d->savedRawCurrent = d->rawCurrent;
    d->savedDecoded = d->decoded;
    d->savedPending = d->rowPending;
    d->rawCurrent = false;
    d->rowPending = false;
    QVector<QVariant>& row = rowValues();
    for (QVariant& v : row)
        v = QVariant();
    // A new row of a detail belongs to the master's current row.
    if (d->master && !d->index.keyColumns.isEmpty() && !d->rangeValue.isNull())
        row[findField(d->index.keyColumns.first())] = d->rangeValue;
    d->mode = Private::Insert;
    setHasRow(true);
    emit currentRowChanged();
}

void Table::edit()
{
    requireActive();
    catchUp();
    if (d->mode != Private::Browse)
        return;
    if (!hasRow())
        fail(QStringLiteral("There is no current row to edit in %1").arg(d->location));
    materialize();
    d->saved = rowValues();
    d->savedHasRow = true;
    d->savedRowid = d->rowid;
    d->savedRaw.reset();
    d->savedRawCurrent = false;
    d->savedPending = false;
    d->mode = Private::Edit;
}

void Table::setFieldValue(const QString& field, const QVariant& value)
{
    requireActive();
    if (d->mode == Private::Browse)
        fail(QStringLiteral("The table is not being edited or appended to: %1").arg(d->location));
    rowValues()[fieldIndex(field)] = value;
}

bool Table::isEditing() const
{
    return d->mode != Private::Browse;
}

void Table::post()
{
    requireActive();
    if (d->mode == Private::Browse)
        return;
    const QStringList fields = fieldNames();
    const QVector<QVariant>& row = rowValues();
    // Every value is checked before anything is written, so a bad one leaves no half row.
    QVector<QVariant> values(row.size());
    for (int i = 0; i < row.size(); ++i) {
        const QVariant& v = row.at(i);
        const QString& field = fields.at(i);
        if (v.isNull())
            continue;
        const bool isText = v.typeId() == QMetaType::QString;
        if (d->widths.at(i) > 0) {
            const QString stored = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
                                                                  : rightTrimmed(v.toString());
            if (stored.size() > d->widths.at(i))
                fail(QStringLiteral("The value for field %1 has %2 characters; the field holds %3 "
                                    "(%4)")
                         .arg(field)
                         .arg(stored.size())
                         .arg(d->widths.at(i))
                         .arg(d->location));
            values[i] = stored;
        } else if (d->kinds.at(i) == int(FieldKind::Integer)) {
            if (isText && v.toString().trimmed().isEmpty())
                continue;
            bool ok = false;
            const qint64 number =
                isText ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
            if (!ok || v.typeId() == QMetaType::QDate)
                failConversion(QStringLiteral("'%1' is not a valid integer for field %2")
                                   .arg(v.toString(), field));
            values[i] = number;
        } else if (d->kinds.at(i) == int(FieldKind::Date)) {
            QDate date;
            if (v.typeId() == QMetaType::QDate) {
                date = v.toDate();
            } else {
                const QString text = v.toString().trimmed();
                if (text.isEmpty())
                    continue;
                date = parseIsoDate(text);
                if (!date.isValid())
                    date = QDate::fromString(text, QStringLiteral("M/d/yyyy"));
                if (!date.isValid())
                    failConversion(
                        QStringLiteral("'%1' is not a valid date for field %2").arg(text, field));
            }
            if (date.isValid())
                values[i] = date.toString(Qt::ISODate);
        } else {
            values[i] = v;
        }
    }

    const bool appended = d->mode == Private::Insert;
    releaseCursor();
    Statement& statement = appended ? d->insert : d->update;
    try {
        if (!statement) {
            QStringList columns, params, sets;
            for (int i = 0; i < d->columns.size(); ++i) {
                columns << quoted(d->columns.at(i));
                params << QStringLiteral("?%1").arg(i + 1);
                sets << QStringLiteral("%1 = ?%2").arg(quoted(d->columns.at(i))).arg(i + 1);
            }
            const QString prefix = d->location + QStringLiteral(": ");
            statement.reset(SqliteUtil::prepare(
                d->db,
                appended ? QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(d->sqlName, columns.join(QStringLiteral(", ")),
                                    params.join(QStringLiteral(", ")))
                         : QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_ = ?%3")
                               .arg(d->sqlName, sets.join(QStringLiteral(", ")))
                               .arg(d->columns.size() + 1),
                prefix));
        }
    } catch (const DatabaseError& e) {
        fail(e.message());
    }
    beginBatch();
    sqlite3_stmt* stmt = statement.get();
    sqlite3_reset(stmt);
    for (int i = 0; i < values.size(); ++i)
        bind(stmt, i + 1, values.at(i));
    if (!appended)
        sqlite3_bind_int64(stmt, values.size() + 1, d->rowid);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
        if (d->groupedCommits)
            failStep(rc);
        try {
            failStep(rc);
        } catch (...) {
            rollbackBatch();
            throw;
        }
    }
    ++d->batchRows;
    d->ranges.clear();
    if (!d->groupedCommits) {
        // The row is on disk before post returns; one that cannot be committed is not written
        // at all, and the table stays in its edit for the caller to post again or cancel.
        try {
            commitBatch();
        } catch (...) {
            rollbackBatch();
            throw;
        }
    }

    const qint64 rowid = appended ? sqlite3_last_insert_rowid(d->db) : d->rowid;
    if (d->keys.isValid()) {
        QVariantList keyValues;
        bool findable = true;
        for (int field : d->keyFields) {
            const QVariant& value = values.at(field);
            findable = findable && !value.isNull();
            keyValues << value;
        }
        std::string& key = d->keyBuffer;
        // A changed row may have been the first of its old key: the directory is read again.
        if (!appended || (findable && !KeyDirectory::keyOf(keyValues, key)))
            d->keys.clear();
        else if (findable)
            d->keys.add(key, rowid);
    }
    d->mode = Private::Browse;
    d->savedRaw.reset();
    // The row as stored is read back when a field of it is read.
    d->rowid = rowid;
    d->rowPending = true;
    d->rawCurrent = false;
    landOn(true);
    d->reposition = true;
    emit rowPosted(rowid, appended);
    emit currentRowChanged();
}

void Table::cancel()
{
    if (d->mode == Private::Browse)
        return;
    rowValues() = d->saved;
    d->rowid = d->savedRowid;
    d->raw = d->savedRaw;
    d->rawCurrent = d->savedRawCurrent;
    d->decoded = d->savedDecoded;
    d->rowPending = d->savedPending;
    d->savedRaw.reset();
    setHasRow(d->savedHasRow);
    d->mode = Private::Browse;
    emit currentRowChanged();
}

void Table::deleteRow()
{
    requireActive();
    catchUp();
    if (d->mode == Private::Insert) {
        cancel();
        return;
    }
    cancel();
    if (!hasRow())
        fail(QStringLiteral("There is no current row to delete in %1").arg(d->location));
    // Its index values place the row that follows it.
    settleRow();
    releaseCursor();
    if (!d->remove) {
        try {
            d->remove.reset(SqliteUtil::prepare(
                d->db, QStringLiteral("DELETE FROM %1 WHERE _rowid_ = ?1").arg(d->sqlName),
                d->location + QStringLiteral(": ")));
        } catch (const DatabaseError& e) {
            fail(e.message());
        }
    }
    const qint64 rowid = d->rowid;
    sqlite3_stmt* stmt = d->remove.get();
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, rowid);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failStep(rc);
    d->ranges.clear();
    d->keys.clear();

    // Stand on the row that followed, or on the new last row.
    bool found = positionAfterCurrent();
    if (!found) {
        d->active = nullptr;
        if (!rangeIsEmpty()) {
            sqlite3_stmt* last = d->last.get();
            bindRange(last);
            found = stepInto(last);
            sqlite3_reset(last);
            d->reposition = found;
        }
    }
    landOn(found);
    emit rowDeleted(rowid);
    emit currentRowChanged();
}

int Table::recordCount()
{
    requireActive();
    catchUp();
    if (rangeIsEmpty())
        return 0;
    sqlite3_stmt* stmt = d->count.get();
    bindRange(stmt);
    const int rc = sqlite3_step(stmt);
    const qint64 count = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW)
        failStep(rc);
    return int(count);
}

qint64 Table::currentRowId()
{
    catchUp();
    if (!isActive() || !hasRow() || d->mode == Private::Insert)
        return -1;
    return d->rowid;
}

bool Table::gotoRowId(qint64 rowId)
{
    requireActive();
    catchUp();
    checkBrowseMode();
    if (rangeIsEmpty())
        return false;
    sqlite3_stmt* stmt = d->byRowid.get();
    bindRange(stmt);
    sqlite3_bind_int64(stmt, 2, rowId);
    if (!stepToRow(stmt))
        return false;
    releaseCursor();
    captureRow(stmt);
    standOnFoundRow(stmt);
    return true;
}

void Table::setMasterSource(DataSource* master, const QString& masterField)
{
    for (const QMetaObject::Connection& link : d->masterLinks)
        QObject::disconnect(link);
    d->masterLinks.clear();
    d->master = master;
    d->masterField = masterField;
    if (master && master->dataSet()) {
        DataSet* ds = master->dataSet();
        d->masterLinks << QObject::connect(ds, &DataSet::currentRowChanged, this,
                                           [this] { masterRowChanged(); });
        d->masterLinks << QObject::connect(ds, &DataSet::closed, this,
                                           [this] { masterRowChanged(); });
    }
    if (isActive()) {
        buildStatements(d->index);
        d->valueUnknown = false;
        d->landingPending = false;
        d->rangeValue = masterValue();
        landOn(fetchFirst());
        emit currentRowChanged();
    }
}

QVariant Table::masterValue()
{
    if (!d->master || !d->master->dataSet())
        return QVariant();
    DataSet* ds = d->master->dataSet();
    if (!ds->isActive() || ds->isEmpty())
        return QVariant();
    const QVariant value = ds->fieldValue(d->masterField);
    if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return QVariant();
    return value;
}

void Table::masterRowChanged()
{
    if (!isActive())
        return;
    if (d->mode != Private::Browse) {
        // The row being edited is posted before the table moves, as it was asked to.
        const bool told = isBehind();
        d->valueUnknown = true;
        followMaster(told);
        return;
    }
    const DataSet* master = d->master ? d->master->dataSet() : nullptr;
    if (master && master->isBehind()) {
        // Reading the master's value would make it take its place now.
        const bool told = d->valueUnknown || d->landingPending;
        d->valueUnknown = true;
        if (!told)
            emit currentRowChanged();
        return;
    }
    const QVariant value = masterValue();
    if (sameValue(value, d->rangeValue))
        return;
    d->rangeValue = value;
    const bool told = d->valueUnknown || d->landingPending;
    d->valueUnknown = false;
    d->landingPending = true;
    if (!told)
        emit currentRowChanged();
}

void Table::followMaster(bool told)
{
    // With the value known, the master has not moved since: it would have said so.
    if (d->valueUnknown) {
        d->valueUnknown = false;
        const QVariant value = masterValue();
        if (!sameValue(value, d->rangeValue)) {
            d->rangeValue = value;
            d->landingPending = true;
        }
    }
    if (!d->landingPending)
        return;
    checkBrowseMode();
    d->landingPending = false;
    landOn(fetchRangeStart());
    if (!told)
        emit currentRowChanged();
}

void Table::catchUp()
{
    if ((d->valueUnknown || d->landingPending) && isActive())
        followMaster(true);
}

bool Table::isBehind() const
{
    return d->valueUnknown || d->landingPending;
}

bool Table::rangesRemembered()
{
    if (!d->remembersRanges || !d->master || d->index.keyColumns.isEmpty())
        return false;
    // The version tells whether anything was committed to the file since the ranges were read,
    // but only while a read transaction holds the file still.
    if (sqlite3_txn_state(d->db, "main") < SQLITE_TXN_READ)
        return false;
    unsigned int version = 0;
    if (sqlite3_file_control(d->db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return false;
    if (version != d->rangeVersion || d->ranges.size() >= kRememberedRanges) {
        d->ranges.clear();
        d->rangeVersion = version;
    }
    return true;
}

bool Table::fetchRangeStart()
{
    if (rangeIsEmpty() || !rangesRemembered())
        return fetchFirst();
    std::string key = rangeKey(d->rangeValue);
    if (key.empty())
        return fetchFirst();
    const Private::RangeStart* known = d->ranges.find(key);
    if (!known) {
        const bool found = fetchFirst();
        Private::RangeStart& start = *d->ranges.insert(key, Private::RangeStart()).first;
        if (found) {
            start.rowid = d->rowid;
            start.row = d->raw;
        }
        return found;
    }
    releaseCursor();
    d->reposition = false;
    const Private::RangeStart& start = *known;
    if (start.rowid < 0) {
        d->rowid = -1;
        return false;
    }
    // The cursor starts again from this row when the detail moves on.
    d->rowid = start.rowid;
    d->raw = start.row;
    d->decoded.assign(size_t(rowValues().size()), 0);
    d->rawCurrent = true;
    d->reposition = true;
    return true;
}
