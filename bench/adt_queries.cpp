// Times the matching's reads over a practice in the genuine layout (through the virtual tables)
// and over the same practice in the stand-in layout: the year's transactions query walked to its
// end, and for each of its rows the diagnosis, claim and carrier lookups and, for every tenth row,
// the same-day query read in full.
// usage: bench-adt-queries STANDIN_DICTIONARY GENUINE_PRACTICE_FOLDER

#include "AdtVirtualTable.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// Owns one prepared statement and finalizes it when it goes out of scope; a failed prepare prints
// the database's message and ends the process with status 1, so a walk only ever runs with all
// five statements ready.
struct Statement
{
    Statement(sqlite3* db, const QString& sql)
    {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }
    sqlite3_stmt* stmt = nullptr;
};

// Reads a query from the compiled-in resource under :/queries/, which main registers before any
// walk.
QString text(const char* name)
{
    QFile f(QStringLiteral(":/queries/") + QLatin1String(name));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Binds by named parameter; SQLITE_TRANSIENT has SQLite copy the bytes, so the QByteArray may be a
// temporary.
void bindText(sqlite3_stmt* s, const char* name, const QByteArray& v)
{
    sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, name), v.constData(), int(v.size()),
                      SQLITE_TRANSIENT);
}

// Returns the walk's seconds and, through its arguments, the transaction row count, the same-day
// row count and a SHA-1 over every transaction row in the order it came. Two databases can then be
// compared by counts and order.
double walk(sqlite3* db, long long& rows, long long& sameDayRows, QByteArray& digest)
{
    QElapsedTimer t;
    t.start();
    Statement trn(db, text("qryMWTRN.sql"));
    Statement sameDay(db, text("qryDateOfService.sql"));
    Statement dia(db, QStringLiteral("select [Code 3] from MWDIA where [Code 1] = ?1"));
    Statement cla(
        db, QStringLiteral("select [Insurance Carrier 1] from MWCLA where [Claim Number] = ?1"));
    Statement ins(db, QStringLiteral("select Name from MWINS where Code = ?1"));
    bindText(trn.stmt, ":dbegin", "2016-01-01");
    bindText(trn.stmt, ":dend", "2016-12-31");
    rows = sameDayRows = 0;
    QCryptographicHash order(QCryptographicHash::Sha1);
    while (sqlite3_step(trn.stmt) == SQLITE_ROW) {
        // Columns 0, 1, 3 and 4 are read; column 2 is not used.
        const QByteArray date(reinterpret_cast<const char*>(sqlite3_column_text(trn.stmt, 0)));
        const QByteArray chart(reinterpret_cast<const char*>(sqlite3_column_text(trn.stmt, 1)));
        const sqlite3_int64 claim = sqlite3_column_int64(trn.stmt, 3);
        const QByteArray dx(reinterpret_cast<const char*>(sqlite3_column_text(trn.stmt, 4)));
        // The separators keep neighbouring fields from running together in the hash, so a shifted
        // value changes the digest.
        order.addData(date + '|' + chart + '|' + QByteArray::number(claim) + '|' + dx + '\n');
        sqlite3_bind_text(dia.stmt, 1, dx.constData(), int(dx.size()), SQLITE_TRANSIENT);
        // Stepped to the end without reading a value: only the lookup's cost is measured. The
        // reset lets the statement be bound again for the next row.
        while (sqlite3_step(dia.stmt) == SQLITE_ROW) {
        }
        sqlite3_reset(dia.stmt);
        sqlite3_bind_int64(cla.stmt, 1, claim);
        QByteArray carrier;
        // The last row's carrier is kept; with no matching claim it stays empty and the carrier
        // lookup runs with an empty code.
        while (sqlite3_step(cla.stmt) == SQLITE_ROW)
            carrier = reinterpret_cast<const char*>(sqlite3_column_text(cla.stmt, 0));
        sqlite3_reset(cla.stmt);
        sqlite3_bind_text(ins.stmt, 1, carrier.constData(), int(carrier.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(ins.stmt) == SQLITE_ROW) {
        }
        sqlite3_reset(ins.stmt);
        // Counts from the first row: in a walk of 25 rows the same-day query runs for rows 0, 10
        // and 20, three times.
        if (rows++ % 10 == 0) {
            bindText(sameDay.stmt, ":chart", chart);
            bindText(sameDay.stmt, ":dat", date);
            while (sqlite3_step(sameDay.stmt) == SQLITE_ROW) {
                // Each column is fetched as text so that its conversion is timed too.
                for (int c = 0; c < sqlite3_column_count(sameDay.stmt); ++c)
                    sqlite3_column_text(sameDay.stmt, c);
                ++sameDayRows;
            }
            sqlite3_reset(sameDay.stmt);
        }
    }
    digest = order.result();
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(queries);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-adt-queries STANDIN_DICTIONARY GENUINE_FOLDER\n");
        return 2;
    }
    sqlite3* standIn = nullptr;
    sqlite3_open_v2(argv[1], &standIn, SQLITE_OPEN_READONLY, nullptr);
    sqlite3* genuine = nullptr;
    // The genuine side is an in-memory database whose four tables are virtual tables over the .ADT
    // files. The module must be registered before the create statements run.
    sqlite3_open(":memory:", &genuine);
    AdtVirtualTable::registerModule(genuine);
    for (const char* t : {"MWTRN", "MWCLA", "MWINS", "MWDIA"}) {
        const QString sql = AdtVirtualTable::createStatement(
            QStringLiteral("main"), QString::fromLatin1(t),
            QStringLiteral("%1/%2.ADT")
                .arg(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(t)));
        char* err = nullptr;
        if (sqlite3_exec(genuine, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", err);
            return 1;
        }
    }
    long long rows = 0, sameDay = 0, rows2 = 0, sameDay2 = 0;
    QByteArray order, order2;
    // The standIn database is walked first, then the genuine one, each with its own counters and
    // digest.
    const double s = walk(standIn, rows, sameDay, order);
    const double g = walk(genuine, rows2, sameDay2, order2);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The ratio is genuine over standIn, so 2.00x means the genuine layout took twice as long;
    // ru_maxrss is taken as kilobytes.
    std::printf("stand-in %.2f s, genuine %.2f s (%.2fx); %lld/%lld rows, %lld/%lld same-day rows; "
                "rows in the same order: %s; peak %ld MB\n",
                s, g, g / s, rows, rows2, sameDay, sameDay2, order == order2 ? "yes" : "NO",
                usage.ru_maxrss / 1024);
    // Exits 0 only when both row counts and the digests match, whatever the timings.
    return rows == rows2 && sameDay == sameDay2 && order == order2 ? 0 : 1;
}
