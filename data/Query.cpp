#include "Query.h"

#include "AppError.h"
#include "Connection.h"
#include "Script.h"
#include "SqliteUtil.h"

#include <QDir>
#include <QHash>
#include <sqlite3.h>

using namespace SqliteUtil;

namespace {
struct Param
{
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
} // namespace

struct Query::Private
{
    QString sql;
    QHash<QString, Param> params; // by lower-case name
    Statement stmt;
    Statement countStmt;
    int epoch = -1;
    int countEpoch = -1;
    int cachedCount = -1;
};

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
    d->params[name.toLower()].type = type;
}

void Query::setParamText(const QString& name, const QString& value)
{
    Param& p = d->params[name.toLower()];
    p.value = value;
    p.set = true;
}

void Query::setParamDate(const QString& name, const QDate& value)
{
    Param& p = d->params[name.toLower()];
    p.value = value;
    p.set = true;
}

void Query::setParamInteger(const QString& name, qint64 value)
{
    Param& p = d->params[name.toLower()];
    p.value = value;
    p.set = true;
}

void Query::prepare()
{
    Connection* conn = connection();
    conn->connect();
    if (d->stmt && d->epoch == conn->schemaEpoch())
        return;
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
    setFields(names, kinds);
}

void Query::bindParams(sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt, i);
        if (!raw)
            fail(QStringLiteral("The query text has an unnamed parameter"));
        const QString name = QString::fromUtf8(raw + 1);
        const auto it = d->params.constFind(name.toLower());
        if (it == d->params.constEnd() || !it->set)
            fail(QStringLiteral("The parameter %1 has no value").arg(name));
        QVariant value = it->value;
        switch (it->type) {
        case ParamType::Date:
            if (value.typeId() != QMetaType::QDate) {
                const QDate date = parseParamDate(value.toString());
                if (!date.isValid())
                    failConversion(QStringLiteral("'%1' is not a valid date for parameter %2")
                                       .arg(value.toString(), name));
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
                    failConversion(QStringLiteral("'%1' is not a valid integer for parameter %2")
                                       .arg(value.toString(), name));
                value = number;
            }
            break;
        case ParamType::Text:
            break;
        }
        bind(stmt, i, value);
    }
}

bool Query::step()
{
    sqlite3_stmt* stmt = d->stmt.get();
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        QVector<QVariant>& row = rowValues();
        for (int i = 0; i < row.size(); ++i)
            row[i] = column(stmt, i);
        return true;
    }
    // Releases the engine's read lock at the end of the rows.
    sqlite3_reset(stmt);
    if (rc == SQLITE_DONE)
        return false;
    const QString message = lastError(connection()->handle());
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        fail(QStringLiteral("A table of the query is locked by another user (%1)")
                 .arg(QDir::toNativeSeparators(connection()->connectPath())));
    fail(QStringLiteral("%1 (%2)").arg(message,
                                       QDir::toNativeSeparators(connection()->connectPath())));
}

void Query::open()
{
    if (isActive())
        return;
    prepare();
    bindParams(d->stmt.get());
    d->cachedCount = -1;
    const bool found = step();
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
    if (d->stmt)
        sqlite3_reset(d->stmt.get());
    d->cachedCount = -1;
    setActive(false);
    emit closed();
}

bool Query::fetchFirst()
{
    sqlite3_reset(d->stmt.get());
    return step();
}

bool Query::fetchNext()
{
    return step();
}

void Query::releaseStatements()
{
    close();
    d->stmt.reset();
    d->countStmt.reset();
}

int Query::recordCount()
{
    requireActive();
    if (d->cachedCount >= 0)
        return d->cachedCount;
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
        d->countEpoch = conn->schemaEpoch();
    }
    qint64 count = 0;
    if (d->countStmt) {
        sqlite3_stmt* stmt = d->countStmt.get();
        bindParams(stmt);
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
        bindParams(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            ++count;
        if (rc != SQLITE_DONE)
            fail(lastError(conn->handle()));
    }
    d->cachedCount = int(count);
    return d->cachedCount;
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
