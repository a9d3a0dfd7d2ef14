// Running a script: a new table file staged beside its final name until every statement has
// succeeded, and the index procedure.

#include "Script.h"

#include "AppError.h"
#include "Connection.h"
#include "ScriptSyntax.h"
#include "SqliteUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QVariant>
#include <sqlite3.h>

using namespace SqliteUtil;
using namespace ScriptSyntax;

namespace {

// Placed between a table's file name and sixteen hex digits to name its staging file.
// isStagedFileName and stagedPathExtra rely on this exact text, so changing it changes which
// leftover files a later run recognises.
const QString kStagedMark = QStringLiteral(".kestrowan-staged-");

// One table the script creates. The name is compared case-insensitively, stagingPath is cleared
// once the file has been renamed, and db holds the open transaction with the table and its indexes
// until commit().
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

// Deletes the file and any rollback journal, WAL or shared-memory file SQLite left beside it; a
// name that does not exist is skipped.
void removeWithSideFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Collects the tables of one run. statement() stages them, commit() publishes them, and the
// destructor closes every handle and deletes each staging file not yet renamed, so a throw at any
// point cleans up whatever is still staged.
class Runner
{
public:
    explicit Runner(Connection* conn) : m_conn(conn) {}
    ~Runner()
    {
        for (StagedTable& t : m_staged) {
            // sqlite3_close_v2 on a null handle does nothing, which covers entries whose open
            // failed and entries commit() already closed.
            sqlite3_close_v2(t.db);
            // An empty stagingPath marks a file commit() has already moved to its final name,
            // which must not be deleted.
            if (!t.stagingPath.isEmpty())
                removeWithSideFiles(t.stagingPath);
        }
    }

    void statement(const QString& text)
    {
        // The name is a double-quoted, bracketed or bare token. The greedy (.*) runs from the
        // first '(' to the last ')', so widths such as Char(50) stay inside capture 2.
        static const QRegularExpression createTable(
            QStringLiteral(R"(^\s*CREATE\s+TABLE\s+("[^"]+"|\[[^\]]+\]|[^\s(]+)\s*\((.*)\)\s*$)"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression procedure(
            QStringLiteral(R"(^\s*EXECUTE\s+PROCEDURE\s+(\w+)\s*\((.*)\)\s*$)"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);

        // For example, CREATE TABLE "Results.adt" (ChartNumber Char(50), Visit Date) stages the
        // table Results with two columns, each converted by columnDefinition.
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
        // The message shows the statement's first 40 characters, with runs of whitespace collapsed
        // to single spaces.
        throw DatabaseError(
            QStringLiteral("A script runs only Create Table and EXECUTE PROCEDURE statements: %1")
                .arg(text.simplified().left(40)));
    }

    // Every staged transaction is committed and its handle closed before any file is renamed. A
    // COMMIT that fails therefore leaves all files still staged, and the destructor deletes them.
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
            // Sets owner read and write only on the finished file, just before it takes its final
            // name.
            QFile::setPermissions(t.stagingPath, QFile::ReadOwner | QFile::WriteOwner);
            // Never replaces a file that appeared meanwhile.
            if (!QFile::rename(t.stagingPath, t.finalPath))
                throw DatabaseError(QStringLiteral("The table file cannot be created: %1")
                                        .arg(native(t.finalPath)));
            // Cleared so that if a later table's rename throws, the destructor does not treat this
            // entry as staged.
            t.stagingPath.clear();
            m_conn->markCreated(t.finalPath);
        }
        // Emptied so the destructor, which runs next, has nothing left to close or delete.
        m_staged.clear();
    }

private:
    // Matches names case-insensitively, so Results and RESULTS count as one table, both for the
    // duplicate check and for finding an index's table.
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
        // Checked before any file is made, so a refusal here leaves nothing on disk.
        if (m_conn->isDictionary())
            throw DatabaseError(QStringLiteral("The data dictionary takes no new tables: %1")
                                    .arg(native(m_conn->connectPath())));
        const QString finalPath = m_conn->tableFilePath(name);
        // Refused when the final file already exists and also when this script has already staged
        // a table of that name.
        if (QFileInfo::exists(finalPath) || staged(name))
            throw DatabaseError(
                QStringLiteral("The table file already exists: %1").arg(native(finalPath)));

        StagedTable t;
        t.name = name;
        t.finalPath = finalPath;
        t.stagingPath = createStagingFile(finalPath);
        QFile::setPermissions(t.stagingPath, QFile::ReadOwner | QFile::WriteOwner);
        // Opened without SQLITE_OPEN_CREATE, so the file must already exist, which
        // createStagingFile ensures. SQLite treats the empty file as a new database.
        const int rc = sqlite3_open_v2(QFile::encodeName(t.stagingPath).constData(), &t.db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        // Recorded before rc is checked, so the destructor closes the handle and deletes the
        // staging file even when the open fails.
        m_staged << t;
        if (t.db)
            configure(t.db);
        const QString prefix = native(finalPath) + QStringLiteral(": ");
        if (rc != SQLITE_OK)
            throw DatabaseError(prefix + lastError(t.db));
        // application_id is set before BEGIN. The CREATE TABLE and every later index on this
        // handle stay inside the transaction BEGIN opens until commit() sends COMMIT.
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
        // Tries up to 16 names. An existing name draws a new random suffix, while any other open
        // failure stops at once; both paths end in the error below, which carries the last file
        // error.
        for (int attempt = 0; attempt < 16; ++attempt) {
            // generate64 is written as 16 lowercase hex digits padded with zeros, the exact form
            // isStagedFileName matches.
            file.setFileName(finalPath + kStagedMark +
                             QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16,
                                                      16, QLatin1Char('0')));
            // NewOnly fails rather than open an existing file, so no file already present is ever
            // truncated or reused.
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
        // At least six arguments are needed because index 5, the options, is read.
        if (arguments.size() < 6)
            throw DatabaseError(QStringLiteral("%1 needs at least six arguments").arg(name));
        QVariantList args;
        // Every argument is read, including those not used below, so any argument that is not
        // quoted text, an integer or NULL refuses the statement.
        for (const QString& a : arguments)
            args << literal(a);
        // The arguments are used by position: 0 is the table, 2 the tag, 3 the key, 4 the
        // condition and 5 the options. A NULL table or tag becomes empty and is refused; a NULL
        // condition counts as none and NULL options as 0.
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
        // A key of 'Last;First' gives two fields. An empty piece, as in 'A;;B' or a trailing ';',
        // is refused.
        for (const QString& field : key.split(QLatin1Char(';'))) {
            if (field.trimmed().isEmpty())
                throw DatabaseError(
                    QStringLiteral("The key '%1' of index %2 names an empty field").arg(key, tag));
            // Bit 8 makes every field descending and bit 1 makes the index unique. For example,
            // options 9 gives CREATE UNIQUE INDEX with each field DESC.
            fields << quoted(unquoted(field)) +
                          ((options & 8) ? QStringLiteral(" DESC") : QString());
        }
        const QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                .arg((options & 1) ? QStringLiteral("UNIQUE ") : QString(),
                                     quoted(tag), quoted(table), fields.join(QStringLiteral(", ")));

        // An index goes with the new table file it belongs to; the script writes no other file.
        StagedTable* t = staged(table);
        if (!t)
            throw DatabaseError(
                QStringLiteral("The index %1 is on the table %2, which the script does not create")
                    .arg(tag, table));
        // Runs on the table's staged handle inside its open transaction, so the index reaches the
        // file only if commit() succeeds.
        exec(t->db, sql, native(t->finalPath) + QStringLiteral(": "));
    }

    Connection* m_conn;
    QList<StagedTable> m_staged;
};

} // namespace

namespace Script {

// Statements run in the order written, so an index must come after the CREATE TABLE of its table.
// Any throw skips commit(), and the runner's destructor deletes the staged files.
void run(Connection* conn, const QString& text)
{
    Runner runner(conn);
    for (const QString& statement : split(text))
        runner.statement(statement);
    runner.commit();
}

int stagedPathExtra()
{
    // The mark has 18 characters and the random part 16 digits, so a staged path is 34 longer than
    // its final path.
    return int(kStagedMark.size()) + 16;
}

bool isStagedFileName(const QString& tableFileName, const QString& name)
{
    // Matches lowercase digits only, as createStagingFile writes them; the optional suffix covers
    // SQLite's side files.
    static const QRegularExpression random(QStringLiteral("^[0-9a-f]{16}(-journal|-wal|-shm)?$"));
    const QString prefix = tableFileName + kStagedMark;
    // For example, with tableFileName results.adt, the mark, 16 hex digits and -wal matches, while
    // the same name with uppercase digits does not.
    return name.startsWith(prefix) && random.match(QStringView(name).mid(prefix.size())).hasMatch();
}

} // namespace Script
