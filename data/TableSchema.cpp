// A table's file, schema and statements: the table found by name, the index its index field
// list needs, and the statements that read and count its rows.

#include "Table.h"

#include "AppError.h"
#include "Connection.h"
#include "SqliteUtil.h"
#include "TablePrivate.h"

#include <QDir>
#include <QRegularExpression>
#include <sqlite3.h>

using namespace SqliteUtil;
using namespace TableInternals;

namespace {
// A CHAR(n) or VARCHAR(n) declared type gives n; 0 for anything else.
int charWidth(const QString& declaredType)
{
    // Matches CHAR, CHARACTER, VARCHAR or NVARCHAR at the start of the type, in any case, followed
    // by a width in parentheses. For example "varchar( 30 ) not null" gives 30 and "TEXT" gives 0.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:N?VAR)?CHAR(?:ACTER)?\s*\(\s*(\d+)\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(declaredType);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}
} // namespace

// attachTable() resolves the table's file from this name.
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

// On an open table the new order is first checked against the table's indexes, with a
// DatabaseError turned into the table's own failure; only then is it stored and orderChanged
// emitted. A closed table stores the order unchecked.
void Table::setIndexFieldNames(const QString& fields)
{
    if (isActive()) {
        checkBrowseMode();
        try {
            requireIndex(fields);
        } catch (const DatabaseError& e) {
            fail(e.message());
        }
        d->indexFieldNames = fields;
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

// Returns 0 for an unknown field, for a field beyond the widths read at attach, and for a type
// that is not a character type.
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
    // Receives the table's name inside its attached file.
    QString inside;
    d->db = conn->handle();
    const QString path = conn->tableFilePath(d->tableName);
    conn->attachTableFile(path, &d->schema, &inside);
    d->location = QDir::toNativeSeparators(path);
    d->sqlName = quoted(d->schema) + QLatin1Char('.') + quoted(inside);
    d->innerName = inside;
    // Only a genuine table's copy lives in memory.
    const char* file = sqlite3_db_filename(d->db, d->schema.toUtf8().constData());
    d->genuine = !file || !*file;

    Statement info(SqliteUtil::prepare(
        d->db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1, ?2)"),
        d->location + QStringLiteral(": ")));
    bind(info.get(), 1, inside);
    bind(info.get(), 2, d->schema);
    m_fieldNames.clear();
    m_kinds.clear();
    m_fieldCache.clear();
    d->widths.clear();
    // One row per column in declared order, so m_fieldNames, widths and m_kinds line up index by
    // index.
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
        const QString type = column(info.get(), 1).toString();
        m_fieldNames << column(info.get(), 0).toString();
        d->widths << charWidth(type);
        // A type that is exactly DATE (trimmed, in any case) is Date, any type containing INT is
        // Integer, and everything else is Text.
        m_kinds << (type.trimmed().compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0
                        ? FieldKind::Date
                    : type.contains(QLatin1String("INT"), Qt::CaseInsensitive) ? FieldKind::Integer
                                                                               : FieldKind::Text);
    }
    // m_row gets one slot per field.
    m_row.resize(m_fieldNames.size());
}

// Throws DatabaseError unless some index that is not partial has the wanted fields, in order, as
// its leading key columns. Fields "Code;Name" are met by an index on (Code, Name, Date) but not by
// one on (Name, Code) or on (Code) alone.
void Table::requireIndex(const QString& fields)
{
    const QStringList wanted = splitFields(fields);
    if (d->genuine) {
        // A genuine table's own indexes are not read: the fields named are all it needs.
        for (const QString& field : wanted)
            if (findField(field) < 0)
                throw DatabaseError(
                    QStringLiteral("Field not found: %1 (the table %2)").arg(field, d->location));
        return;
    }
    // No fields means no ordering is required, so any table qualifies.
    if (wanted.isEmpty())
        return;
    const QString prefix = d->location + QStringLiteral(": ");
    // A partial index covers only some rows, so it cannot give the order of all of them.
    Statement list(SqliteUtil::prepare(
        d->db, QStringLiteral("SELECT name FROM pragma_index_list(?1, ?2) WHERE partial = 0"),
        prefix));
    bind(list.get(), 1, d->innerName);
    bind(list.get(), 2, d->schema);
    // key = 1 leaves out the rowid and the auxiliary columns of the index, and seqno keeps the key
    // columns in index order.
    Statement xinfo(SqliteUtil::prepare(
        d->db,
        QStringLiteral("SELECT name FROM pragma_index_xinfo(?1, ?2) WHERE key = 1 ORDER BY seqno"),
        prefix));
    while (sqlite3_step(list.get()) == SQLITE_ROW) {
        // One prepared statement serves every index, so it is reset before each rebind.
        sqlite3_reset(xinfo.get());
        bind(xinfo.get(), 1, column(list.get(), 0));
        bind(xinfo.get(), 2, d->schema);
        // An expression index (a column without a name) orders by something else.
        int matched = 0;
        // Counts the leading key columns that equal the wanted names, ignoring case. It stops at
        // the first mismatch, at the end of the index's keys, or once all the wanted names have
        // matched.
        while (matched < wanted.size() && sqlite3_step(xinfo.get()) == SQLITE_ROW &&
               column(xinfo.get(), 0).toString().compare(wanted.at(matched), Qt::CaseInsensitive) ==
                   0)
            ++matched;
        if (matched == wanted.size())
            return;
    }
    throw DatabaseError(QStringLiteral("The table %1 has no index on the fields %2")
                            .arg(d->location, wanted.join(QLatin1Char(';'))));
}

void Table::buildStatements()
{
    QStringList columns;
    const QStringList names = fieldNames();
    for (const QString& column : names)
        columns << quoted(column);
    const QString from = QStringLiteral(" FROM ") + d->sqlName;
    // The rowid comes first, so field i is column i + 1.
    d->byRowid.reset(prepareStatement(QStringLiteral("SELECT _rowid_, ") +
                                      columns.join(QStringLiteral(", ")) + from +
                                      QStringLiteral(" WHERE _rowid_ = ?1")));
    d->count.reset(prepareStatement(QStringLiteral("SELECT count(*)") + from));
    // Writing statements are prepared when first needed: a read-only table never needs them.
    d->insert.reset();
    d->update.reset();
    d->remove.reset();
}

void Table::dropStatements()
{
    // A pending row can no longer be read once byRowid is gone.
    d->rowPending = false;
    for (Statement* s :
         {&d->count, &d->byRowid, &d->insert, &d->update, &d->remove, &d->rowInsert, &d->lock})
        s->reset();
}

// Errors are prefixed with the object's name and the table's location.
sqlite3_stmt* Table::prepareStatement(const QString& sql) const
{
    return SqliteUtil::prepare(d->db, sql,
                               QStringLiteral("%1: %2: ").arg(objectName(), d->location));
}

// Makes one numbered parameter per field, in the given order, so fields (A, B) give INSERT INTO
// the table with columns A and B and VALUES (?1, ?2).
sqlite3_stmt* Table::prepareInsert(const QStringList& fields) const
{
    QStringList columns, params;
    for (int i = 0; i < fields.size(); ++i) {
        columns << quoted(fields.at(i));
        params << QStringLiteral("?%1").arg(i + 1);
    }
    return prepareStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(d->sqlName, columns.join(QStringLiteral(", ")),
                                     params.join(QStringLiteral(", "))));
}
