// A table's file, schema and statements: the index chosen for an index field list, the
// statements that read and count its rows, and deleting the table with its files.

#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "DataSource.h"
#include "SqliteUtil.h"
#include "TablePrivate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <sqlite3.h>

using namespace SqliteUtil;
using namespace TableInternals;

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

namespace {
bool isVirtualTable(sqlite3* db, const QString& schema, const QString& name)
{
    Statement lookup;
    lookup.reset(SqliteUtil::prepare(
        db,
        QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?1")
            .arg(quoted(schema)),
        QString()));
    bind(lookup.get(), 1, name);
    return sqlite3_step(lookup.get()) == SQLITE_ROW &&
           column(lookup.get(), 0)
               .toString()
               .startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive);
}
} // namespace

void Table::attachTable()
{
    Connection* conn = connection();
    const QString sqlLookup = QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    QString inside;
    d->db = conn->handle();
    if (conn->isDictionary()) {
        d->freeTable = false;
        d->schema = QStringLiteral("main");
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
        conn->attachTableFile(path, &d->schema, &inside);
        d->freeTable = true;
        d->filePath = QFileInfo(path).absoluteFilePath();
        d->location = QDir::toNativeSeparators(path);
    }
    d->sqlName = quoted(d->schema) + QLatin1Char('.') + quoted(inside);
    d->innerName = inside;
    d->builtOrder = isVirtualTable(d->db, d->schema, inside);

    Statement info;
    info.reset(SqliteUtil::prepare(
        d->db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1, ?2)"),
        d->location + QStringLiteral(": ")));
    bind(info.get(), 1, inside);
    bind(info.get(), 2, d->schema);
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
    if (d->builtOrder)
        return orderOnFields(wanted);

    Statement list;
    list.reset(SqliteUtil::prepare(
        d->db, QStringLiteral("SELECT name FROM pragma_index_list(?1, ?2) WHERE partial = 0"),
        prefix));
    bind(list.get(), 1, inside);
    bind(list.get(), 2, d->schema);
    QStringList indexes;
    while (sqlite3_step(list.get()) == SQLITE_ROW)
        indexes << column(list.get(), 0).toString();

    Statement xinfo;
    xinfo.reset(SqliteUtil::prepare(
        d->db,
        QStringLiteral(
            "SELECT name, coll FROM pragma_index_xinfo(?1, ?2) WHERE key = 1 ORDER BY seqno"),
        prefix));
    IndexChoice best;
    bool found = false;
    for (const QString& index : indexes) {
        sqlite3_reset(xinfo.get());
        bind(xinfo.get(), 1, index);
        bind(xinfo.get(), 2, d->schema);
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

Table::IndexChoice Table::orderOnFields(const QStringList& wanted) const
{
    // A genuine table's own indexes are not read: the order is the fields', each compared as the
    // field compares, then the file's, which the table reads in that order.
    IndexChoice choice;
    const QByteArray schema = d->schema.toUtf8();
    const QByteArray table = d->innerName.toUtf8();
    for (const QString& field : wanted) {
        const int index = findField(field);
        if (index < 0)
            throw DatabaseError(
                QStringLiteral("Field not found: %1 (the table %2)").arg(field, d->location));
        const QString name = d->columns.at(index);
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(d->db, schema.constData(), table.constData(),
                                          name.toUtf8().constData(), nullptr, &collation, nullptr,
                                          nullptr, nullptr) != SQLITE_OK ||
            !collation)
            collation = "BINARY";
        choice.orderColumns << name;
        choice.keyColumns << name;
        choice.orderTerms << quoted(name) + QStringLiteral(" COLLATE ") +
                                 QString::fromUtf8(collation);
    }
    return choice;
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
                         &d->insert, &d->update, &d->remove, &d->lock})
        s->reset();
    d->find.clear();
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
        // Rows posted to the file go with it, not after it.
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
