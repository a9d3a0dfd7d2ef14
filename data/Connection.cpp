// A connection: its path and settings, connecting to a dictionary or a folder, and the date
// check of a dictionary field.

#include "Connection.h"

#include "AppError.h"
#include "ConnectionPrivate.h"
#include "FileFormat.h"
#include "PracticeCells.h"
#include "SqliteUtil.h"

#include <QDir>
#include <atomic>
#include <chrono>
#include <exception>
#include <sqlite3.h>
#include <thread>

using namespace SqliteUtil;
using namespace ConnectionInternals;

namespace {
// The stand-in's dictionary, an SQLite file, opened read-only.
sqlite3* openStandInDictionary(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    sqlite3* db = nullptr;
    // Practice data is never written, whatever a caller asks for.
    const int rc =
        sqlite3_open_v2(dictionaryUri(path).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = lastError(db);
        sqlite3_close_v2(db);
        throw DatabaseError(
            QStringLiteral("The data dictionary cannot be opened: %1 (%2)").arg(native, message));
    }
    configureDictionary(db);
    const int check =
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    const QString message = lastError(db);
    if (check != SQLITE_OK) {
        sqlite3_close_v2(db);
        if (check == SQLITE_NOTADB)
            throw DatabaseError(
                QStringLiteral("The file is not a data dictionary: %1").arg(native));
        throw DatabaseError(
            QStringLiteral("The data dictionary cannot be read: %1 (%2)").arg(native, message));
    }
    return db;
}

// 1 for a value that is no ISO date text (CellText::isoDay()), 0 for one that is: a date of
// the calendar or not, which the readers tell when they read the value.
void otherForm(sqlite3_context* context, int, sqlite3_value** argv)
{
    const unsigned char* t = sqlite3_value_text(argv[0]);
    if (!t) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, CellText::isoDay(reinterpret_cast<const char*>(t)) < 0 ? 1 : 0);
}
} // namespace

Connection::Connection(const QString& name, QObject* parent) : QObject(parent), d(new Private)
{
    setObjectName(name);
    // Before the engine's first use: it keeps no memory statistics, which would take a lock
    // around every allocation of every statement.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(configured);
}

Connection::~Connection()
{
    disconnect();
}

void Connection::setConnectPath(const QString& path)
{
    if (isConnected())
        throw DatabaseError(
            QStringLiteral("%1: The connect path cannot change while connected").arg(objectName()));
    d->path = path;
    d->dictionary = path.endsWith(QLatin1String(".add"), Qt::CaseInsensitive);
}

QString Connection::connectPath() const
{
    return d->path;
}

bool Connection::isDictionary() const
{
    return d->dictionary;
}

bool Connection::isGenuine() const
{
    return d->genuine;
}

bool Connection::isConnected() const
{
    return d->db != nullptr;
}

void Connection::connect()
{
    if (d->db)
        return;
    const QString native = QDir::toNativeSeparators(d->path);
    sqlite3* db = nullptr;
    if (isDictionary()) {
        const QString problem = fileProblem(d->path);
        if (!problem.isEmpty())
            throw DatabaseError(QStringLiteral("The data dictionary %1: %2").arg(problem, native));
        if (detectFileFormat(d->path) == FileFormat::AdtDictionary) {
            db = openGenuineDictionary(d->path);
            d->genuine = true;
        } else {
            db = openStandInDictionary(d->path);
        }
    } else {
        const QString problem = folderProblem(d->path);
        if (!problem.isEmpty())
            throw DatabaseError(QStringLiteral("The data folder %1: %2").arg(problem, native));
        db = openMemory(QStringLiteral("The data folder"), d->path);
    }
    d->db = db;
}

void Connection::disconnect()
{
    if (!d->db)
        return;
    emit aboutToDisconnect();
    sqlite3_close_v2(d->db);
    d->db = nullptr;
    d->writer = nullptr;
    d->genuine = false;
    d->attached.clear();
}

void Connection::checkDateField(const QString& table, const QString& field,
                                const std::function<void()>& pump,
                                const std::function<void()>& meanwhile)
{
    // A check with nothing to read runs meanwhile before it returns.
    const auto nothingToCheck = [&] {
        if (meanwhile)
            meanwhile();
    };
    connect();
    // A genuine dictionary's handle holds no table: its reader decodes a Date field's days
    // itself and refuses one it cannot, naming the file and field.
    if (!isDictionary() || d->genuine)
        return nothingToCheck();
    const QString prefix = QStringLiteral("%1: ").arg(table);
    // A table or field that is not there is left for the texts that read it to report.
    Statement known(prepare(d->db,
                            QStringLiteral("SELECT type FROM pragma_table_info(?1) WHERE name = ?2 "
                                           "COLLATE NOCASE"),
                            prefix));
    bind(known.get(), 1, table);
    bind(known.get(), 2, field);
    if (sqlite3_step(known.get()) != SQLITE_ROW)
        return nothingToCheck();
    // One pass over the field, which an index mostly holds: 1 with the first value of another
    // form when there is one, else 0 (or NULL with no value). On a large practice the
    // pass takes a good part of a second, so it runs on a handle of its own on another thread
    // while the caller's events are pumped.
    const QByteArray sql =
        QStringLiteral("SELECT max(kestrowan_other_form(%1)), %1 FROM %2 WHERE %1 <> ''")
            .arg(quoted(field), QStringLiteral("main.") + quoted(table))
            .toUtf8();
    sqlite3* aside = openStandInDictionary(d->path);
    sqlite3_create_function_v2(aside, "kestrowan_other_form", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, otherForm, nullptr, nullptr, nullptr);
    int form = 0;
    QVariant found;
    QString message;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(aside, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                form = sqlite3_column_int(stmt, 0);
                found = column(stmt, 1);
            }
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            message = lastError(aside);
        sqlite3_finalize(stmt);
        done = true;
    });
    // What meanwhile throws is given again once the check has passed.
    std::exception_ptr meanwhileError;
    try {
        try {
            if (meanwhile)
                meanwhile();
        } catch (...) {
            meanwhileError = std::current_exception();
        }
        while (!done) {
            if (pump)
                pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } catch (...) {
        sqlite3_interrupt(aside);
        worker.join();
        sqlite3_close_v2(aside);
        throw;
    }
    worker.join();
    sqlite3_close_v2(aside);
    if (!message.isEmpty())
        throw DatabaseError(prefix + message);
    if (form == 1)
        throw ConversionError(QStringLiteral("%1The value '%2' of field %3 is not a date")
                                  .arg(prefix, found.toString(), field));
    if (meanwhileError)
        std::rethrow_exception(meanwhileError);
}

sqlite3* Connection::handle() const
{
    return d->db;
}
