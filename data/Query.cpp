// A query: its text and parameters, opening it and the cursor over its rows.

#include "Query.h"

#include "AppError.h"
#include "Connection.h"
#include "QueryPrivate.h"
#include "Script.h"
#include "SqliteUtil.h"

#include <QDir>
#include <sqlite3.h>

using namespace SqliteUtil;
using namespace QueryInternals;

Query::Query(const QString& name, Connection* conn, QObject* parent)
    : DataSet(name, conn, parent), d(new Private)
{
}

Query::~Query() = default;

void Query::setSql(const QString& text)
{
    // The open cursor belongs to the old text, so it is closed first; dropping both statements
    // makes prepare() and the count compile the new text instead of reusing the old ones.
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
    // The parameter is found or added by name, ignoring case; declaring a type does not mark it as
    // set, so the query still fails at open until a value is given.
    d->param(name).type = type;
}

void Query::setParamText(const QString& name, const QString& value)
{
    Param& p = d->param(name);
    p.value = value;
    // The value is stored as given; convertParams() turns it into the declared type only when the
    // query opens.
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

void Query::prepare()
{
    Connection* conn = connection();
    conn->connect();
    // A compiled statement is reused until the connection's schema epoch moves past the one it was
    // prepared under.
    if (d->stmt && d->epoch == conn->schemaEpoch())
        return;
    // running is cleared before the statement is finalized, so it never points at a freed
    // statement.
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
        // SQLite returns OK with no statement for text holding only whitespace or comments.
        if (rc == SQLITE_OK)
            fail(QStringLiteral("The query text is empty"));
        const QString message = lastError(conn->handle());
        const QString missing = QStringLiteral("no such table: ");
        try {
            // Each failed attempt may attach one more free table and retry. For example, a text
            // naming two such tables fails on the first, attaches it, fails on the second,
            // attaches it, and compiles on the third attempt.
            if (message.startsWith(missing) && conn->attachFreeTable(message.mid(missing.size())))
                continue;
        } catch (const DatabaseError& e) {
            fail(e.message());
        }
        fail(QStringLiteral("%1 (%2)").arg(message, QDir::toNativeSeparators(conn->connectPath())));
    }
    // The loop ends without a statement only when all 32 attempts attached a table and the text
    // still failed.
    if (!d->stmt)
        fail(QStringLiteral("The query names too many tables"));
    d->epoch = conn->schemaEpoch();

    sqlite3_stmt* stmt = d->stmt.get();
    d->stmtParams = parameterNames(stmt);
    // A value of -1 forces updateSlots() to map this statement's parameter names onto params
    // again.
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
    // Rows now come from the freshly compiled statement.
    d->running = stmt;
    d->store.clear();
    d->store.setColumns(count);
    setFields(names, kinds);
}

void Query::convertParams()
{
    d->updateSlots();
    if (d->converted.size() != d->params.size())
        d->converted.resize(d->params.size());
    sqlite3_stmt* stmt = d->stmt.get();
    for (int i = 0; i < d->stmtSlots.size(); ++i) {
        const int slot = d->stmtSlots.at(i);
        // A slot below zero means the text names a parameter that was never set or declared; an
        // unnamed "?" parameter has an empty name.
        if (slot < 0 || !d->params.at(slot).set) {
            if (d->stmtParams.at(i).isEmpty())
                fail(QStringLiteral("The query text has an unnamed parameter"));
            const char* raw = sqlite3_bind_parameter_name(stmt, i + 1);
            // The + 1 skips the parameter's prefix character, so ":from" is reported as "from".
            fail(QStringLiteral("The parameter %1 has no value").arg(QString::fromUtf8(raw + 1)));
        }
        const Param& param = d->params.at(slot);
        QVariant& value = d->converted[slot];
        // The same text as last time (a value set again from the same string) is kept as it is.
        if (!sameText(value, param.value))
            value = param.value;
        switch (param.type) {
        case ParamType::Date:
            // Text is parsed month first, so "12/31/2016" becomes 2016-12-31. A QDate value that
            // is invalid becomes an empty QVariant instead.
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
            // Only text is converted, after trimming, so " 42 " becomes 42; a value already
            // numeric is left as it is.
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
    }
}

void Query::bindParams(sqlite3_stmt* stmt, const QVector<int>& positions)
{
    // Every parameter is bound again, so the engine keeps the buffers of the last values.
    sqlite3_reset(stmt);
    // SQLite numbers parameters from 1. positions[i] is the index in converted that holds the
    // value for parameter i + 1.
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
    // Busy and locked results get a message naming the locked database instead of the engine's
    // text.
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        fail(QStringLiteral("A table of the query is locked by another user (%1)")
                 .arg(QDir::toNativeSeparators(connection()->connectPath())));
    fail(QStringLiteral("%1 (%2)").arg(message,
                                       QDir::toNativeSeparators(connection()->connectPath())));
}

bool Query::execute()
{
    d->store.clear();
    // The window of held rows starts again at result row 0.
    d->storeBase = 0;
    d->current = 0;
    d->live = true;
    if (!step())
        return false;
    // Only the first row is held; the others are stepped as they are fetched.
    d->store.append(d->running);
    return true;
}

void Query::open()
{
    if (isActive())
        return;
    prepare();
    convertParams();
    d->cachedCount = -1;
    d->running = d->stmt.get();
    bindParams(d->running, d->stmtSlots);
    const bool found = execute();
    // The query becomes active only after prepare, conversion and the first step have all
    // succeeded; a failure leaves it closed.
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
    if (d->running)
        sqlite3_reset(d->running);
    d->live = false;
    d->store.clear();
    d->cachedCount = -1;
    setActive(false);
    emit closed();
}

bool Query::fetchFirst()
{
    // The first row is still held: no need to run the query again.
    if (d->storeBase == 0 && (d->store.rows() > 0 || !d->live)) {
        d->current = 0;
        return d->store.rows() > 0;
    }
    // sqlite3_reset keeps the parameter bindings, so the statement runs again with the same
    // values.
    sqlite3_reset(d->running);
    return execute();
}

bool Query::fetchNext()
{
    // Rows that recordCount() buffered ahead are walked before the statement is stepped again.
    if (d->current + 1 < d->store.rows()) {
        ++d->current;
        return true;
    }
    if (!d->live)
        return false;
    // Past the last row the fields keep that row's values, so the held row goes only when
    // there is a new one.
    if (!step())
        return false;
    // The base moves past the rows dropped. If 3 rows were held from base 0, the new row is result
    // row 3, held at index 0.
    d->storeBase += d->store.rows();
    d->store.clear();
    d->store.append(d->running);
    d->current = 0;
    return true;
}

const QVariant& Query::currentValue(int index)
{
    static const QVariant none;
    // Past the held rows, every field reads as an empty value.
    if (d->current >= d->store.rows())
        return none;
    bool badText = false;
    const QVariant& value = d->store.value(d->current, index, &badText);
    // Text that is not valid UTF-8 stops the read, and the message names the field and the table
    // it comes from.
    if (badText)
        fail(QStringLiteral("The text of field %1 of table %2 is not valid UTF-8")
                 .arg(fieldNames().at(index), d->tables.value(index)));
    return value;
}

void Query::releaseStatements()
{
    // The statements themselves are finalized here, so the next open compiles the text afresh.
    close();
    d->running = nullptr;
    d->stmt.reset();
    d->countStmt.reset();
}

void Query::execScript()
{
    Connection* conn = connection();
    conn->connect();
    try {
        // The script runs directly on the connection, not through the prepared statement, and its
        // errors are reported through fail().
        Script::run(conn, d->sql);
    } catch (const AppError& e) {
        fail(e.message());
    }
}
