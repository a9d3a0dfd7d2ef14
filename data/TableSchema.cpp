// A table's file, schema and statements: the table found by name, the index chosen for an index
// field list, and the statements that find, read and count its rows.

#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "SqliteUtil.h"
#include "TablePrivate.h"

#include <QDir>
#include <QFileInfo>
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
        checkBrowseMode();
        IndexChoice choice;
        try {
            choice = chooseIndex(fields);
        } catch (const DatabaseError& e) {
            fail(e.message());
        }
        d->indexFieldNames = fields;
        buildStatements(choice);
        // The current row stays.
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
    // The practice's tables are only ever read, by a run, straight from their files.
    if (conn->isDictionary())
        throw DatabaseError(
            QStringLiteral("The tables of the data dictionary are not opened as tables: %1")
                .arg(QDir::toNativeSeparators(conn->connectPath())));
    QString inside;
    d->db = conn->handle();
    const QString path = conn->tableFilePath(d->tableName);
    conn->attachTableFile(path, &d->schema, &inside);
    d->location = QDir::toNativeSeparators(path);
    d->sqlName = quoted(d->schema) + QLatin1Char('.') + quoted(inside);
    d->innerName = inside;
    // Only a genuine table's copy lives in memory.
    const char* file = sqlite3_db_filename(d->db, d->schema.toUtf8().constData());
    d->builtOrder = !file || !*file;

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
        if (!found || columns.size() < best.orderTerms.size()) {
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
        choice.keyColumns << name;
        choice.orderTerms << quoted(name) + QStringLiteral(" COLLATE ") +
                                 QString::fromUtf8(collation);
    }
    return choice;
}

void Table::buildStatements(const IndexChoice& choice)
{
    d->index = choice;
    QStringList columns;
    for (const QString& column : std::as_const(d->columns))
        columns << quoted(column);
    const QString from = QStringLiteral(" FROM ") + d->sqlName;
    QStringList order = choice.orderTerms;
    order << QStringLiteral("_rowid_");
    const QString orderBy = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    const QString prefix = d->location + QStringLiteral(": ");
    auto prep = [&](Statement& s, const QString& text) {
        s.reset(SqliteUtil::prepare(d->db, text, prefix));
    };
    try {
        prep(d->byRowid, QStringLiteral("SELECT _rowid_, ") + columns.join(QStringLiteral(", ")) +
                             from + QStringLiteral(" WHERE _rowid_ = ?1"));
        prep(d->count, QStringLiteral("SELECT count(*)") + from);
        d->find.clear();
        for (int n = 1; n <= choice.keyColumns.size(); ++n) {
            QStringList terms;
            for (int i = 0; i < n; ++i)
                terms << QStringLiteral("%1 = ?%2").arg(quoted(choice.keyColumns.at(i))).arg(i + 1);
            prep(d->find[n], QStringLiteral("SELECT _rowid_") + from + QStringLiteral(" WHERE ") +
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
    d->rowPending = false;
    for (Statement* s :
         {&d->count, &d->byRowid, &d->insert, &d->update, &d->remove, &d->rowInsert, &d->lock})
        s->reset();
    d->find.clear();
}
