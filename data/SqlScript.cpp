// A script kept with its connection, and running it: its statements read in the engine's own
// words, a new table file staged beside its final name until every statement has succeeded,
// and the index procedure.

#include "SqlScript.h"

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

// Must match the text that staging names are built from, since isStagedFileName and
// stagedPathExtra read the same value.
const QString kStagedMark = QStringLiteral(".kestrowan-staged-");

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Splits at a separator outside quotes, brackets and parentheses; "--" comments outside quotes
// are dropped, so that a quote inside one cannot unbalance the rest.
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
        // A comment starts only outside quotes. i stops before the newline, which the next pass
        // keeps as ordinary text, so a comment is dropped even inside parentheses.
        if (c == QLatin1Char('-') && text.mid(i, 2) == QLatin1String("--")) {
            while (i + 1 < text.size() && text.at(i + 1) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('['))
            quote = QLatin1Char(']');
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == separator && depth == 0) {
            // Parts are trimmed, so whitespace-only parts come out empty and execScript skips
            // them.
            parts << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    parts << current.trimmed();
    return parts;
}

// A name without its enclosing double quotes or brackets.
QString unquoted(QString name)
{
    name = name.trimmed();
    // Strips one pair of double quotes or brackets, and only when both ends match; [Results] gives
    // Results.
    if (name.size() >= 2 &&
        ((name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) ||
         (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))))
        name = name.mid(1, name.size() - 2);
    return name;
}

// "ChartNumber Char( 50 )" as an SQLite column definition: the field types the results table
// has; the width of a Char field is what posting checks values against.
QString columnDefinition(const QString& definition)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*("[^"]+"|\[[^\]]+\]|[^\s(]+)\s+([A-Za-z_]+)\s*)"
                       R"((?:\(\s*(\d+)\s*\))?\s*(.*)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(definition);
    if (!m.hasMatch())
        throw DatabaseError(
            QStringLiteral("Cannot read the field definition '%1'").arg(definition.trimmed()));
    const QString field = unquoted(m.captured(1));
    const QString type = m.captured(2).toLower();
    // A missing width reads as 0, so Char with no width is refused just like Char(0). Integer and
    // Date ignore any width.
    const int width = m.captured(3).toInt();
    QString sqlType;
    if (type == QLatin1String("char") || type == QLatin1String("character") ||
        type == QLatin1String("cichar")) {
        if (width <= 0)
            throw DatabaseError(QStringLiteral("The field %1 has no width").arg(field));
        sqlType = QStringLiteral("CHAR(%1) COLLATE RTRIM").arg(width);
    } else if (type == QLatin1String("integer") || type == QLatin1String("int")) {
        sqlType = QStringLiteral("INTEGER");
    } else if (type == QLatin1String("date")) {
        sqlType = QStringLiteral("DATE");
    } else {
        throw DatabaseError(
            QStringLiteral("Unsupported type %1 of field %2").arg(m.captured(2), field));
    }
    // Joined and then trimmed, so an empty rest leaves no trailing space: ChartNumber Char( 50 )
    // gives the quoted name followed by CHAR(50) COLLATE RTRIM.
    return QStringList{quoted(field), sqlType, m.captured(4).trimmed()}
        .join(QLatin1Char(' '))
        .trimmed();
}

// A procedure argument: a quoted text, a number or NULL.
QVariant literal(const QString& t)
{
    // t is not trimmed here, because createIndex passes arguments that splitTopLevel has already
    // trimmed. 'O''Brien' gives O'Brien, and 1.5 is refused.
    if (t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 || t.isEmpty())
        return QVariant();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
        return t.mid(1, t.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    bool ok = false;
    const qint64 number = t.toLongLong(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("Cannot read the procedure argument %1").arg(t));
    return number;
}

// A new empty file beside finalPath under a staged name of its own; never an existing file.
QString createStagingFile(const QString& finalPath)
{
    QFile file;
    // Up to 16 random names are tried. Only an existing name leads to another try; any other
    // failure stops at once with the file error.
    for (int attempt = 0; attempt < 16; ++attempt) {
        file.setFileName(finalPath + kStagedMark +
                         QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                  QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        if (!file.exists())
            break;
    }
    throw DatabaseError(QStringLiteral("The table file cannot be created: %1 (%2)")
                            .arg(native(finalPath), file.errorString()));
}

// The table files a script creates, each staged on a handle of its own until the script is done;
// whatever is still staged when it goes is removed.
class Runner
{
public:
    explicit Runner(Connection* conn) : m_conn(conn) {}
    ~Runner()
    {
        // Closing comes before deleting, so each handle has let go of its file; a null handle is a
        // no-op for sqlite3_close_v2.
        for (Staged& t : m_staged) {
            sqlite3_close_v2(t.db);
            // An empty stagingPath means commit() has already renamed that file into place.
            if (!t.stagingPath.isEmpty())
                for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                    QFile::remove(t.stagingPath + QLatin1String(suffix));
        }
    }

    void statement(const QString& text)
    {
        // The greedy (.*) reaches the last ')', keeping widths such as Char(50) inside capture 2.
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
            createTableFile(Connection::baseTableName(unquoted(m.captured(1))), columns);
        } else if ((m = procedure.match(text)).hasMatch()) {
            createIndex(m.captured(1), splitTopLevel(m.captured(2), QLatin1Char(',')));
        } else {
            // Shows the statement's first 40 characters, with whitespace collapsed.
            throw DatabaseError(QStringLiteral("A script runs only Create Table and EXECUTE "
                                               "PROCEDURE statements: %1")
                                    .arg(text.simplified().left(40)));
        }
    }

    void commit()
    {
        // All transactions are committed and their handles closed before any rename, so a failing
        // COMMIT leaves every file staged for the destructor to delete.
        for (Staged& t : m_staged) {
            exec(t.db, QStringLiteral("COMMIT"), native(t.finalPath) + QStringLiteral(": "));
            sqlite3_close_v2(t.db);
            t.db = nullptr;
        }
        for (Staged& t : m_staged) {
            // A file of that name the connection still has attached (removed behind its back)
            // must not take the new one's rows: the next dataset attaches the new file.
            m_conn->releaseTable(t.name);
            QFile::setPermissions(t.stagingPath, QFile::ReadOwner | QFile::WriteOwner);
            // Never replaces a file that appeared meanwhile.
            if (!QFile::rename(t.stagingPath, t.finalPath))
                throw DatabaseError(QStringLiteral("The table file cannot be created: %1")
                                        .arg(native(t.finalPath)));
            // Cleared so the destructor skips this entry if a later table's rename throws.
            t.stagingPath.clear();
            m_conn->markCreated(t.finalPath);
        }
    }

private:
    struct Staged
    {
        QString name;
        QString finalPath;
        QString stagingPath;
        sqlite3* db = nullptr;
    };

    // Matches names case-insensitively, which is used both for the duplicate check and to find the
    // table an index belongs to.
    Staged* staged(const QString& name)
    {
        for (Staged& t : m_staged)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
        return nullptr;
    }

    void createTableFile(const QString& name, const QStringList& columns)
    {
        // Checked before any file exists, so this refusal leaves nothing to clean up.
        if (m_conn->isDictionary())
            throw DatabaseError(QStringLiteral("The data dictionary takes no new tables: %1")
                                    .arg(native(m_conn->connectPath())));
        Staged t{name, m_conn->tableFilePath(name), QString()};
        // Refused when the final file already exists or this script has already staged that name.
        if (QFileInfo::exists(t.finalPath) || staged(name))
            throw DatabaseError(
                QStringLiteral("The table file already exists: %1").arg(native(t.finalPath)));
        t.stagingPath = createStagingFile(t.finalPath);
        QFile::setPermissions(t.stagingPath, QFile::ReadOwner | QFile::WriteOwner);
        // Opened without SQLITE_OPEN_CREATE, because createStagingFile has already made the empty
        // file, which SQLite takes as a new database.
        const int rc = sqlite3_open_v2(QFile::encodeName(t.stagingPath).constData(), &t.db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        // Added before rc is checked, so the destructor still closes the handle and deletes the
        // file when the open fails.
        m_staged << t;
        const QString prefix = native(t.finalPath) + QStringLiteral(": ");
        if (rc != SQLITE_OK)
            throw DatabaseError(prefix + lastError(t.db));
        // Runs only after a successful open.
        configure(t.db);
        // application_id is written before BEGIN. The table, and any index added later, stay in
        // the open transaction until commit().
        exec(t.db,
             QStringLiteral("PRAGMA application_id = %1; BEGIN; CREATE TABLE %2 (%3)")
                 .arg(Connection::CreatedTableMark)
                 .arg(quoted(name), columns.join(QStringLiteral(", "))),
             prefix);
    }

    // sp_CreateIndex90( table, index file, tag, 'Field1;Field2', condition, options, page size,
    // collation ): an index of a table the script creates (options: 1 unique, 8 descending).
    void createIndex(const QString& name, const QStringList& arguments)
    {
        if (name.compare(QLatin1String("sp_CreateIndex90"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("sp_CreateIndex"), Qt::CaseInsensitive) != 0)
            throw DatabaseError(QStringLiteral("Unknown procedure %1").arg(name));
        // Index 5, the options, is read, so fewer than six arguments are refused.
        if (arguments.size() < 6)
            throw DatabaseError(QStringLiteral("%1 needs at least six arguments").arg(name));
        QVariantList args;
        // Every argument must read as quoted text, an integer or NULL, including those not used
        // here.
        for (const QString& a : arguments)
            args << literal(a);
        // A NULL table or tag becomes empty and is refused below; NULL options read as 0.
        const QString table = Connection::baseTableName(unquoted(args.at(0).toString()));
        const QString tag = args.at(2).toString().trimmed();
        const QString key = args.at(3).toString();
        const qint64 options = args.at(5).toLongLong();
        if (table.isEmpty() || tag.isEmpty())
            throw DatabaseError(QStringLiteral("%1 needs a table and a tag name").arg(name));
        // A NULL or blank condition counts as none.
        if (!args.at(4).toString().trimmed().isEmpty())
            throw DatabaseError(QStringLiteral("Index conditions are not supported: %1").arg(tag));
        QStringList fields;
        // 'Last;First' gives two fields; an empty piece such as in 'A;;B' is refused.
        for (const QString& field : key.split(QLatin1Char(';'))) {
            if (field.trimmed().isEmpty())
                throw DatabaseError(
                    QStringLiteral("The key '%1' of index %2 names an empty field").arg(key, tag));
            // For example, options 9 gives a unique index with every field descending.
            fields << quoted(unquoted(field)) +
                          ((options & 8) ? QStringLiteral(" DESC") : QString());
        }
        // An index goes with the new table file it belongs to; the script writes no other file.
        Staged* t = staged(table);
        // The index's table must be one this script stages, which is why it has to come after that
        // table's CREATE TABLE.
        if (!t)
            throw DatabaseError(
                QStringLiteral("The index %1 is on the table %2, which the script does not create")
                    .arg(tag, table));
        // Runs in the table's open transaction, so the index reaches the file only with a
        // successful commit().
        exec(t->db,
             QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                 .arg((options & 1) ? QStringLiteral("UNIQUE ") : QString(), quoted(tag),
                      quoted(table), fields.join(QStringLiteral(", "))),
             native(t->finalPath) + QStringLiteral(": "));
    }

    Connection* m_conn;
    QList<Staged> m_staged;
};

} // namespace

// The object name is used as the prefix of every error execScript throws after connecting.
SqlScript::SqlScript(const QString& name, Connection* conn, QObject* parent)
    : QObject(parent), m_connection(conn)
{
    setObjectName(name);
}

void SqlScript::setSql(const QString& text)
{
    // Only stored here; the text is not read until execScript.
    m_sql = text;
}

QString SqlScript::sql() const
{
    return m_sql;
}

void SqlScript::execScript()
{
    // An error while connecting carries the engine's message alone.
    m_connection->connect();
    try {
        // The runner lives only inside the try, so on any error it is destroyed, deleting the
        // staged files, before the handler rethrows.
        Runner runner(m_connection);
        // Statements run in order. Empty parts from ';;', a trailing ';' or a piece holding only a
        // comment are skipped.
        for (const QString& statement : splitTopLevel(m_sql, QLatin1Char(';')))
            if (!statement.isEmpty())
                runner.statement(statement);
        runner.commit();
    } catch (const AppError& e) {
        // For a script named results, an existing file gives "results: The table file already
        // exists: ..." with the native path.
        throw DatabaseError(objectName() + QStringLiteral(": ") + e.message());
    }
}

int SqlScript::stagedPathExtra()
{
    // The 18-character mark plus 16 hex digits makes a staged path 34 longer than its final path.
    return int(kStagedMark.size()) + 16;
}

bool SqlScript::isStagedFileName(const QString& tableFileName, const QString& name)
{
    // Matches lowercase digits only, as createStagingFile writes them; the optional suffix covers
    // SQLite's side files.
    static const QRegularExpression random(QStringLiteral("^[0-9a-f]{16}(-journal|-wal|-shm)?$"));
    const QString prefix = tableFileName + kStagedMark;
    return name.startsWith(prefix) && random.match(QStringView(name).mid(prefix.size())).hasMatch();
}
