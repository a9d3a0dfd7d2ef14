// A year's claims measure table in the companion folder: written from a code list, read back
// into criteria, made on first use from the program's own lists.

#include "ClaimsMeasureTable.h"

#include "AppError.h"
#include "ClaimsSourceReader.h"
#include "SqliteUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Column order is the order of the values written in write and of v[] in read: Measure ID at 0 to
// Traditional MIPS at 10.
const char* const kColumns[] = {
    "Measure ID", "Data Element", "Coding System", "Code",    "Modifier",        "Place Of Service",
    "Age",        "Gender",       "Title",         "Inverse", "Traditional MIPS"};
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));

// completeBaseName drops only the last suffix: "2017ClaimsMeasures.adt" -> table
// "2017ClaimsMeasures".
QString tableName(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

// Quoted, since the names contain spaces.
QString columnList()
{
    QStringList names;
    for (const char* c : kColumns)
        names << SqliteUtil::quoted(QLatin1String(c));
    return names.join(QStringLiteral(", "));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("Y") : QStringLiteral("N");
}

} // namespace

namespace ClaimsMeasureTable {

// 2018 -> "2018ClaimsMeasures.adt", the name pqrsYear gives as that year's measure table.
QString fileName(int year)
{
    return QStringLiteral("%1ClaimsMeasures.adt").arg(year);
}

// Builds the criteria first, writes the raw rows into a new SQLite file beside path, then moves it
// onto path; every failure throws AppError and leaves path as it was.
void write(const QString& path, int year, const QList<ClaimsSourceRow>& rows,
           const QList<ClaimsMeasureFacts>& facts, bool overwrite)
{
    // A list that does not build into criteria is refused before anything is written.
    const ClaimsCodeList list = ClaimsCodeListBuilder::build(year, rows, facts, path);
    if (!overwrite && QFileInfo::exists(path))
        throw AppError(QStringLiteral("%1: the file exists already").arg(path));
    const QString table = tableName(path);
    if (table.isEmpty())
        throw AppError(QStringLiteral("%1: no table name in the file name").arg(path));
    // Staged in the target's folder, so the final rename moves it within that folder; it is
    // deleted when staged goes out of scope unless auto-removal is turned off.
    QTemporaryFile staged(path + QStringLiteral(".XXXXXX"));
    if (!staged.open())
        throw AppError(QStringLiteral("%1: %2").arg(path, staged.errorString()));
    // Closed so only SQLite writes it; QTemporaryFile keeps the file until it is destroyed.
    staged.close();
    {
        SqliteUtil::Database db(staged.fileName(), SqliteUtil::Database::Mode::ReadWrite);
        QStringList defs;
        for (const char* c : kColumns)
            defs << SqliteUtil::quoted(QLatin1String(c)) +
                        QStringLiteral(" TEXT NOT NULL DEFAULT ''");
        // CREATE TABLE and BEGIN run in one exec, so every insert below falls inside one
        // transaction, committed after the loop.
        db.exec(QStringLiteral("CREATE TABLE %1 (%2); BEGIN;")
                    .arg(SqliteUtil::quoted(table), defs.join(QStringLiteral(", "))));
        {
            // The statement has its own block, so it is destroyed before COMMIT and close.
            SqliteUtil::Prepared insert(
                db.handle(),
                QStringLiteral("INSERT INTO %1 (%2) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                               "?10, ?11)")
                    .arg(SqliteUtil::quoted(table), columnList()),
                QFileInfo(path).fileName());
            QHash<QString, const ClaimsMeasure*> measureOf;
            for (const ClaimsMeasure& m : list.measures)
                measureOf.insert(m.id, &m);
            // The raw cells are written as they came, not the built criteria; the measure's facts
            // are repeated on each row so read can rebuild them.
            for (const ClaimsSourceRow& r : rows) {
                const QString id = ClaimsCodeListBuilder::canonicalMeasureId(r.measureId);
                // left(3) takes the base, so "024.01" finds measure "024".
                const ClaimsMeasure* m = measureOf.value(id.left(3));
                const QString values[kColumnCount] = {r.measureId,
                                                      r.element,
                                                      r.codingSystem,
                                                      r.code,
                                                      r.modifier,
                                                      r.placeOfService,
                                                      r.age,
                                                      r.gender,
                                                      m ? m->title : QString(),
                                                      yesNo(m && m->inverse),
                                                      yesNo(!m || m->traditionalMips)};
                // SQLite parameters count from 1.
                for (int i = 0; i < kColumnCount; ++i)
                    insert.bindText(i + 1, values[i]);
                insert.execute();
            }
        }
        db.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    // rename(2) replaces an existing file in one step; without overwrite a file that appeared
    // meanwhile is kept.
    if (!overwrite && QFileInfo::exists(path))
        throw AppError(QStringLiteral("%1: the file exists already").arg(path));
    if (std::rename(QFile::encodeName(staged.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        throw AppError(QStringLiteral("%1: cannot move the new table into place").arg(path));
    // Auto-removal is turned off only after the move, so any throw above deletes the staged file.
    staged.setAutoRemove(false);
}

// Rows come back in rowid order and are numbered from 1, so build's errors name a row of the
// table; each measure's facts come from its first row.
ClaimsCodeList read(const QString& path, int year)
{
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("%1: the claims measure table is missing").arg(path));
    SqliteUtil::Database db(path, SqliteUtil::Database::Mode::ReadOnly);
    SqliteUtil::Statement select;
    select.reset(SqliteUtil::prepare(db.handle(),
                                     QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                         .arg(columnList(), SqliteUtil::quoted(tableName(path))),
                                     path + QStringLiteral(": ")));
    QList<ClaimsSourceRow> rows;
    QList<ClaimsMeasureFacts> facts;
    QHash<QString, int> factsOf;
    int line = 0;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        QString v[kColumnCount];
        for (int i = 0; i < kColumnCount; ++i)
            v[i] = SqliteUtil::column(select.get(), i).toString();
        rows << ClaimsSourceRow{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], ++line};
        const QString id = ClaimsCodeListBuilder::canonicalMeasureId(v[0]).left(3);
        // Only a base's first row sets its facts; later rows' Title, Inverse and Traditional MIPS
        // are not read.
        if (!id.isEmpty() && !factsOf.contains(id)) {
            factsOf.insert(id, int(facts.size()));
            facts << ClaimsMeasureFacts{id, v[8], v[9] == QLatin1String("Y"),
                                        v[10] != QLatin1String("N")};
        }
    }
    // The loop also stops on an error, reported here with SQLite's message.
    if (rc != SQLITE_DONE)
        throw AppError(QStringLiteral("%1: %2").arg(path, SqliteUtil::lastError(db.handle())));
    return ClaimsCodeListBuilder::build(year, rows, facts, path);
}

// Returns the number of source rows written.
int import(const QString& listPath, const QString& factsPath, const QString& tablePath, int year,
           bool overwrite)
{
    const QList<ClaimsSourceRow> rows = ClaimsSourceReader::read(listPath);
    // With no facts file, facts stay empty, so build keeps each measure's defaults.
    const QList<ClaimsMeasureFacts> facts = factsPath.isEmpty()
                                                ? QList<ClaimsMeasureFacts>()
                                                : ClaimsCodeListBuilder::readFacts(factsPath);
    write(tablePath, year, rows, facts, overwrite);
    return int(rows.size());
}

} // namespace ClaimsMeasureTable

// Candidates are checked in order: beside the executable, then the install share folder, then the
// source path when built with it.
QString defaultClaimsListsDir()
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QDir app(QCoreApplication::applicationDirPath());
        candidates << app.filePath(QStringLiteral("measures/cms-claims"))
                   << app.filePath(QStringLiteral("../share/kestrowan-pqrs/measures/cms-claims"));
    }
#ifdef PQRS_SOURCE_CLAIMS_LISTS
    candidates << QStringLiteral(PQRS_SOURCE_CLAIMS_LISTS);
#endif
    for (const QString& c : candidates)
        if (QFileInfo(c).isDir())
            return QDir::cleanPath(c);
    // When none is a folder, the first candidate is returned; with no application object and no
    // source path that is an empty string.
    return candidates.value(0);
}

// An existing file is returned untouched, with outcome left at its default; otherwise the year's
// bundled list is imported into the companion folder.
ClaimsTableStatus ensureClaimsMeasureTable(const QString& companionDir, int year,
                                           const QString& listsDir)
{
    ClaimsTableStatus status;
    status.path = QDir(companionDir).filePath(ClaimsMeasureTable::fileName(year));
    if (QFileInfo::exists(status.path))
        return status;
    const QString list =
        QDir(listsDir).filePath(QStringLiteral("%1-claims-single-source.csv").arg(year));
    // Years before 2017 have no claims list, and later years need their CSV in listsDir.
    if (year < 2017 || !QFileInfo(list).isFile())
        throw AppError(
            QStringLiteral("No claims code list for %1: the program carries the lists of 2017 "
                           "to 2025. Import CMS's Claims Single Source file of %1 (CSV or .xlsx) "
                           "with: pqrs-import-measures --claims-year %1 FILE \"%2\"")
                .arg(year)
                .arg(QDir::toNativeSeparators(status.path)));
    const QString facts =
        QDir(listsDir).filePath(QStringLiteral("%1-claims-measures.csv").arg(year));
    // overwrite is false, so a table that appears meanwhile makes write throw rather than replace
    // it.
    ClaimsMeasureTable::import(list, QFileInfo(facts).isFile() ? facts : QString(), status.path,
                               year, false);
    status.outcome = ClaimsTableStatus::Outcome::Written;
    status.message = QStringLiteral("Wrote the %1 claims measure table %2 from the program's "
                                    "code list %3")
                         .arg(year)
                         .arg(ClaimsMeasureTable::fileName(year), QDir::toNativeSeparators(list));
    return status;
}
