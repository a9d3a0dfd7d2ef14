/*
 * Reads a results file's table through SQLite on a worker thread while the calling thread keeps
 * calling pump. readResultsFile starts readRows with std::async and polls the future until it is
 * ready. readRows opens its own read-only connection and selects rowid plus the requested fields
 * from the table named after the file. It collects the rows with trailing blanks removed and sorts
 * them by chart number, then measure. Any failure closes the connection and throws DatabaseError
 * on the worker, and get() rethrows it to the caller.
 */
#include "ResultsFileReader.h"

#include "AppError.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <future>
#include <sqlite3.h>

namespace {
constexpr int kPumpMilliseconds = 20;

// The view points into SQLite's column buffer, which the next sqlite3_step invalidates. A null
// pointer (SQL NULL) gives a null view. All-blank text gives a non-null empty view over "", so
// empty and null stay distinct. Example: "AB  " with size 4 becomes "AB" with size 2.
QByteArrayView withoutTrailingBlanks(const unsigned char* text, int size)
{
    if (!text)
        return {};
    const char* chars = reinterpret_cast<const char*>(text);
    while (size > 0 && chars[size - 1] == ' ')
        --size;
    return QByteArrayView(size > 0 ? chars : "", size);
}

// Doubles embedded quotes, so My"Tab becomes "My""Tab".
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace('"', QStringLiteral("\"\"")) +
           QLatin1Char('"');
}
} // namespace

namespace {
ResultRows readRows(const QString& path, const QStringList& fields, const QString& prefix)
{
    Q_ASSERT(fields.size() <= ResultRows::ColumnCount);
    sqlite3* db = nullptr;
    // Uses SQLite's message once a handle exists, since sqlite3_open_v2 can return a handle even
    // when it fails. It never returns, so the steps after each call run only on success.
    const auto fail = [&](const QString& what) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : what;
        sqlite3_close_v2(db);
        throw DatabaseError(prefix + QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                            message);
    };
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("the file does not exist"));
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot be opened"));
    // Waits up to 10 seconds on a locked file before a step fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 10000);
    // One pass in the file's order, through memory: the pages are read once, in sequence.
    sqlite3_exec(db, "PRAGMA mmap_size = 4294967296", nullptr, nullptr, nullptr);

    QStringList columns;
    for (const QString& field : fields)
        columns << quoted(field);
    // The table is named after the file: "results.db" gives "results", and "a.b.db" gives "a.b".
    const QString table = quoted(QFileInfo(path).completeBaseName());
    const QByteArray sql = QStringLiteral("SELECT rowid, %1 FROM %2")
                               .arg(columns.join(QStringLiteral(", ")), table)
                               .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        fail(QString());

    ResultRows rows;
    // The text takes about what the file takes; reserving it spares copying it as it grows.
    const qint64 fileSize = QFileInfo(path).size();
    // Guesses one row per 64 bytes of file, for example 100000 rows for a 6.4 MB file.
    rows.reserve(size_t(fileSize / 64), size_t(fileSize));
    int step = 0;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        ResultRows::Values values;
        // Result column c + 1 holds field c, because column 0 is the rowid.
        for (int c = 0; c < int(fields.size()); ++c) {
            // The text first, then its size: the order the engine asks for.
            const unsigned char* text = sqlite3_column_text(stmt, c + 1);
            values[size_t(c)] = withoutTrailingBlanks(text, sqlite3_column_bytes(stmt, c + 1));
        }
        rows.append(sqlite3_column_int64(stmt, 0), values);
    }
    sqlite3_finalize(stmt);
    // A complete read ends in SQLITE_DONE. Any other code, such as a busy timeout or a read error,
    // is reported with SQLite's message.
    if (step != SQLITE_DONE)
        fail(QString());
    sqlite3_close_v2(db);
    rows.sortBy(fields.indexOf(QStringLiteral("ChartNumber")),
                fields.indexOf(QStringLiteral("Measure")));
    return rows;
}
} // namespace

ResultRows readResultsFile(const QString& path, const QStringList& fields, const QString& prefix,
                           const std::function<void()>& pump)
{
    // The lambda captures by reference. The loop below does not return until the worker has
    // finished, so path, fields and prefix outlive it.
    std::future<ResultRows> reading =
        std::async(std::launch::async, [&] { return readRows(path, fields, prefix); });
    while (reading.wait_for(std::chrono::milliseconds(kPumpMilliseconds)) !=
           std::future_status::ready) {
        if (pump)
            pump();
    }
    return reading.get();
}
