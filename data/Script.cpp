#include "Script.h"

#include "AppError.h"
#include "Connection.h"
#include "SqliteUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QVariant>
#include <sqlite3.h>

using namespace SqliteUtil;

namespace {

const QString kStagedMark = QStringLiteral(".kestrowan-staged-");

struct StagedTable
{
    QString name;
    QString finalPath;
    QString stagingPath;
    sqlite3* db = nullptr;
};

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString unquoted(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 &&
        ((name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) ||
         (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))))
        name = name.mid(1, name.size() - 2);
    return name;
}

QString baseName(const QString& name)
{
    QString base = unquoted(name);
    if (base.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        base.chop(4);
    return base;
}

// Splits at a separator outside quotes, brackets and parentheses.
QStringList splitTopLevel(const QString& text, QChar separator)
{
    QStringList parts;
    QString current;
    QChar quote;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == separator && depth == 0) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    parts << current;
    return parts;
}

QString columnDefinition(const QString& definition)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*("[^"]+"|\[[^\]]+\]|[^\s(]+)\s+([A-Za-z_]+)\s*)"
                       R"((?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*(.*)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(definition);
    if (!m.hasMatch())
        throw DatabaseError(
            QStringLiteral("Cannot read the field definition '%1'").arg(definition.trimmed()));
    const QString field = unquoted(m.captured(1));
    const QString type = m.captured(2).toLower();
    const QString width = m.captured(3);
    const QString scale = m.captured(4);
    const QString rest = m.captured(5).trimmed();
    QString sqlType;
    if (type == QLatin1String("char") || type == QLatin1String("character") ||
        type == QLatin1String("cichar") || type == QLatin1String("nchar") ||
        type == QLatin1String("varchar") || type == QLatin1String("nvarchar")) {
        if (width.isEmpty() || width.toInt() <= 0)
            throw DatabaseError(QStringLiteral("The field %1 has no width").arg(field));
        // The declared width is what posting checks values against.
        sqlType =
            QStringLiteral("%1(%2) COLLATE RTRIM")
                .arg(type.startsWith(QLatin1String("var")) || type.startsWith(QLatin1String("nvar"))
                         ? QStringLiteral("VARCHAR")
                         : QStringLiteral("CHAR"),
                     width);
    } else if (type == QLatin1String("integer") || type == QLatin1String("int") ||
               type == QLatin1String("shortint") || type == QLatin1String("short") ||
               type == QLatin1String("autoinc")) {
        sqlType = QStringLiteral("INTEGER");
    } else if (type == QLatin1String("date")) {
        sqlType = QStringLiteral("DATE");
    } else if (type == QLatin1String("time")) {
        sqlType = QStringLiteral("TIME");
    } else if (type == QLatin1String("timestamp") || type == QLatin1String("modtime")) {
        sqlType = QStringLiteral("TIMESTAMP");
    } else if (type == QLatin1String("double") || type == QLatin1String("money") ||
               type == QLatin1String("curdouble")) {
        sqlType = QStringLiteral("REAL");
    } else if (type == QLatin1String("numeric")) {
        sqlType = scale.isEmpty() ? QStringLiteral("NUMERIC")
                                  : QStringLiteral("NUMERIC(%1,%2)").arg(width, scale);
    } else if (type == QLatin1String("logical")) {
        sqlType = QStringLiteral("BOOLEAN");
    } else if (type == QLatin1String("memo") || type == QLatin1String("nmemo")) {
        sqlType = QStringLiteral("TEXT COLLATE RTRIM");
    } else if (type == QLatin1String("blob") || type == QLatin1String("binary") ||
               type == QLatin1String("image")) {
        sqlType = QStringLiteral("BLOB");
    } else {
        throw DatabaseError(
            QStringLiteral("Unsupported type %1 of field %2").arg(m.captured(2), field));
    }
    QString column = quoted(field) + QLatin1Char(' ') + sqlType;
    if (!rest.isEmpty())
        column += QLatin1Char(' ') + rest;
    return column;
}

QVariant literal(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 || t.isEmpty())
        return QVariant();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
        return t.mid(1, t.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    bool ok = false;
    const qint64 number = t.toLongLong(&ok);
    if (ok)
        return number;
    throw DatabaseError(QStringLiteral("Cannot read the procedure argument %1").arg(t));
}

void stepToEnd(sqlite3* db, sqlite3_stmt* stmt, const QString& context)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const QString message = lastError(db);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw DatabaseError(
                QStringLiteral("A table file is locked by another user (%1)").arg(context));
        throw DatabaseError(QStringLiteral("%1 (%2)").arg(message, context));
    }
}

// A statement on the connection's own handle; free tables it names are attached first.
void execOnConnection(Connection* conn, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const QString context = native(conn->connectPath());
    for (int attempt = 0; attempt < 32; ++attempt) {
        sqlite3_stmt* stmt = nullptr;
        const int rc =
            sqlite3_prepare_v2(conn->handle(), utf8.constData(), int(utf8.size()), &stmt, nullptr);
        if (rc == SQLITE_OK) {
            Statement owner;
            owner.reset(stmt);
            if (stmt)
                stepToEnd(conn->handle(), stmt, context);
            return;
        }
        sqlite3_finalize(stmt);
        const QString message = lastError(conn->handle());
        const QString missing = QStringLiteral("no such table: ");
        if (message.startsWith(missing) && conn->attachFreeTable(message.mid(missing.size())))
            continue;
        throw DatabaseError(QStringLiteral("%1 (%2)").arg(message, context));
    }
    throw DatabaseError(QStringLiteral("The statement names too many tables (%1)").arg(context));
}

void removeWithSideFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

class Runner
{
public:
    explicit Runner(Connection* conn) : m_conn(conn) {}
    ~Runner()
    {
        for (StagedTable& t : m_staged) {
            sqlite3_close_v2(t.db);
            if (!t.stagingPath.isEmpty())
                removeWithSideFiles(t.stagingPath);
        }
    }

    void statement(const QString& text)
    {
        static const QRegularExpression createTable(
            QStringLiteral(R"(^\s*CREATE\s+TABLE\s+("[^"]+"|\[[^\]]+\]|[^\s(]+)\s*\((.*)\)\s*$)"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression procedure(
            QStringLiteral(R"(^\s*EXECUTE\s+PROCEDURE\s+(\w+)\s*\((.*)\)\s*$)"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);

        QRegularExpressionMatch m = createTable.match(text);
        if (m.hasMatch()) {
            QStringList columns;
            for (const QString& definition : splitTopLevel(m.captured(2), QLatin1Char(',')))
                columns << columnDefinition(definition);
            createTableFile(baseName(m.captured(1)), columns);
            return;
        }
        m = procedure.match(text);
        if (m.hasMatch()) {
            runProcedure(m.captured(1), splitTopLevel(m.captured(2), QLatin1Char(',')));
            return;
        }
        execOnConnection(m_conn, text);
    }

    void commit()
    {
        for (StagedTable& t : m_staged) {
            exec(t.db, QStringLiteral("COMMIT"), native(t.finalPath) + QStringLiteral(": "));
            sqlite3_close_v2(t.db);
            t.db = nullptr;
        }
        for (StagedTable& t : m_staged) {
            // A file of that name the connection still has attached (removed behind its back)
            // must not take the new one's rows: the next dataset attaches the new file.
            m_conn->releaseTable(t.name);
            QFile::setPermissions(t.stagingPath, QFile::ReadOwner | QFile::WriteOwner);
            // Never replaces a file that appeared meanwhile.
            if (!QFile::rename(t.stagingPath, t.finalPath))
                throw DatabaseError(QStringLiteral("The table file cannot be created: %1")
                                        .arg(native(t.finalPath)));
            t.stagingPath.clear();
            m_conn->markCreated(t.finalPath);
        }
        m_staged.clear();
    }

private:
    StagedTable* staged(const QString& name)
    {
        for (StagedTable& t : m_staged) {
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
        }
        return nullptr;
    }

    void createTableFile(const QString& name, const QStringList& columns)
    {
        const QString sql = QStringLiteral("CREATE TABLE %1 (%2)")
                                .arg(quoted(name), columns.join(QStringLiteral(", ")));
        if (m_conn->isDictionary()) {
            execOnConnection(m_conn, sql);
            return;
        }
        const QString finalPath = m_conn->tableFilePath(name);
        if (QFileInfo::exists(finalPath) || staged(name))
            throw DatabaseError(
                QStringLiteral("The table file already exists: %1").arg(native(finalPath)));

        StagedTable t;
        t.name = name;
        t.finalPath = finalPath;
        t.stagingPath = createStagingFile(finalPath);
        QFile::setPermissions(t.stagingPath, QFile::ReadOwner | QFile::WriteOwner);
        const int rc = sqlite3_open_v2(QFile::encodeName(t.stagingPath).constData(), &t.db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        m_staged << t;
        if (t.db)
            configure(t.db);
        const QString prefix = native(finalPath) + QStringLiteral(": ");
        if (rc != SQLITE_OK)
            throw DatabaseError(prefix + lastError(t.db));
        exec(t.db,
             QStringLiteral("PRAGMA application_id = %1; BEGIN; %2")
                 .arg(Connection::CreatedTableMark)
                 .arg(sql),
             prefix);
    }

    // A new empty file beside finalPath under a staged name of its own; never an existing file.
    static QString createStagingFile(const QString& finalPath)
    {
        QFile file;
        for (int attempt = 0; attempt < 16; ++attempt) {
            file.setFileName(finalPath + kStagedMark +
                             QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16,
                                                      16, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return file.fileName();
            if (file.exists())
                continue;
            break;
        }
        throw DatabaseError(QStringLiteral("The table file cannot be created: %1 (%2)")
                                .arg(native(finalPath), file.errorString()));
    }

    void runProcedure(const QString& name, const QStringList& arguments)
    {
        if (name.compare(QLatin1String("sp_CreateIndex90"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("sp_CreateIndex"), Qt::CaseInsensitive) != 0)
            throw DatabaseError(QStringLiteral("Unknown procedure %1").arg(name));
        if (arguments.size() < 6)
            throw DatabaseError(QStringLiteral("%1 needs at least six arguments").arg(name));
        QVariantList args;
        for (const QString& a : arguments)
            args << literal(a);
        const QString table = baseName(args.at(0).toString());
        const QString tag = args.at(2).toString().trimmed();
        const QString key = args.at(3).toString();
        const QString condition = args.at(4).toString().trimmed();
        const qint64 options = args.at(5).toLongLong();
        if (table.isEmpty() || tag.isEmpty())
            throw DatabaseError(QStringLiteral("%1 needs a table and a tag name").arg(name));
        if (!condition.isEmpty())
            throw DatabaseError(QStringLiteral("Index conditions are not supported: %1").arg(tag));
        QStringList fields;
        for (const QString& field : key.split(QLatin1Char(';'))) {
            if (field.trimmed().isEmpty())
                throw DatabaseError(
                    QStringLiteral("The key '%1' of index %2 names an empty field").arg(key, tag));
            fields << quoted(unquoted(field)) +
                          ((options & 8) ? QStringLiteral(" DESC") : QString());
        }
        const QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                .arg((options & 1) ? QStringLiteral("UNIQUE ") : QString(),
                                     quoted(tag), quoted(table), fields.join(QStringLiteral(", ")));

        if (StagedTable* t = staged(table)) {
            exec(t->db, sql, native(t->finalPath) + QStringLiteral(": "));
            return;
        }
        if (m_conn->isDictionary())
            throw DatabaseError(QStringLiteral("The data dictionary is read only: %1")
                                    .arg(native(m_conn->connectPath())));
        const QString path = m_conn->tableFilePath(table);
        QString schema, inside;
        m_conn->attachTableFile(path, &schema, &inside);
        exec(m_conn->handle(),
             QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
                 .arg((options & 1) ? QStringLiteral("UNIQUE ") : QString(), quoted(schema),
                      quoted(tag), quoted(inside), fields.join(QStringLiteral(", "))),
             native(path) + QStringLiteral(": "));
    }

    Connection* m_conn;
    QList<StagedTable> m_staged;
};

} // namespace

namespace Script {

QStringList split(const QString& text)
{
    // Comments first, so that a quote inside a comment cannot unbalance the rest.
    QString cleaned;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quote.isNull() && c == QLatin1Char('-') && i + 1 < text.size() &&
            text.at(i + 1) == QLatin1Char('-')) {
            while (i < text.size() && text.at(i) != QLatin1Char('\n'))
                ++i;
            cleaned += QLatin1Char('\n');
            continue;
        }
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        }
        cleaned += c;
    }
    QStringList statements;
    for (const QString& part : splitTopLevel(cleaned, QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    }
    return statements;
}

void run(Connection* conn, const QString& text)
{
    Runner runner(conn);
    for (const QString& statement : split(text))
        runner.statement(statement);
    runner.commit();
}

int stagedPathExtra()
{
    return int(kStagedMark.size()) + 16;
}

bool isStagedFileName(const QString& tableFileName, const QString& name)
{
    static const QRegularExpression random(QStringLiteral("^[0-9a-f]{16}(-journal|-wal|-shm)?$"));
    const QString prefix = tableFileName + kStagedMark;
    return name.startsWith(prefix) && random.match(QStringView(name).mid(prefix.size())).hasMatch();
}

} // namespace Script
