/*
 * Collects measure code rows in a staged SQLite database, whose indexes do part of the checking,
 * then publishes the result. The constructor creates a table named after the file and opens a
 * transaction. add() validates each row and inserts it through one prepared statement. commit()
 * ends the transaction and then either commits the staged SQLite file or, for Adt, copies the rows
 * into an AdtTableWriter saved at the final path. addCsv and importCsv drive this from a code
 * list.
 */
#include "MeasureTableWriter.h"

#include "AdtTableWriter.h"
#include "AppError.h"
#include "MeasureCsvReader.h"
#include "SqliteUtil.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace {

// Inner quotes are doubled so that any file name forms a valid identifier: my"t becomes "my""t".
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// The genuine table's field widths and the Character type code.
constexpr int kAdtCodingSystemWidth = 10;
constexpr int kAdtCodeWidth = 20;
constexpr uint16_t kAdtCharacter = 4;

// Thrown by add() for a row the table refuses, so that importCsv can name the line.
class RowError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace

MeasureTableWriter::MeasureTableWriter(const QString& tablePath, bool overwrite,
                                       PracticeFormat format)
    : m_staged(tablePath, overwrite), m_format(format), m_overwrite(overwrite)
{
    // completeBaseName drops only the last suffix, so codes.v2.adt gives the table codes.v2.
    const QString table = QFileInfo(tablePath).completeBaseName();
    m_table = table;
    if (table.isEmpty())
        throw AppError(QStringLiteral("%1: no table name in the file name").arg(tablePath));
    m_db = std::make_unique<SqliteUtil::Database>(m_staged.tempPath());
    m_db->exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"));
    const QString t = quoted(table);
    // The script ends with BEGIN, so every insert from add() runs in one transaction that commit()
    // closes. The RTRIM collation makes the unique index treat values that differ only by trailing
    // spaces as equal.
    m_db->exec(QStringLiteral(R"(CREATE TABLE %1 (
          "Measure" TEXT COLLATE RTRIM NOT NULL,
          "PQRS Topic" TEXT COLLATE RTRIM NOT NULL DEFAULT '',
          "Coding System" TEXT COLLATE RTRIM NOT NULL,
          "Code" TEXT COLLATE RTRIM NOT NULL);
        CREATE INDEX "CODING SYSTEM;CODE" ON %1 ("Coding System", "Code");
        CREATE UNIQUE INDEX "MEASURE;CODING SYSTEM;CODE" ON %1 ("Measure", "Coding System", "Code");
        BEGIN;)")
                   .arg(t));
    m_insert = std::make_unique<SqliteUtil::Prepared>(
        m_db->handle(),
        QStringLiteral(R"(INSERT INTO %1 ("Measure", "PQRS Topic", "Coding System", "Code")
                          VALUES (?1, ?2, ?3, ?4))")
            .arg(t),
        QFileInfo(tablePath).fileName());
}

MeasureTableWriter::~MeasureTableWriter() = default;

void MeasureTableWriter::add(const MeasureCode& row)
{
    // Trimmed here as well because add() can be called directly, not only through addCsv. The
    // checks repeat the reader's, plus the Adt widths of 10 and 20.
    const MeasureCode r{row.measure.trimmed(), row.topic.trimmed(), row.codingSystem.trimmed(),
                        row.code.trimmed()};
    if (r.measure.isEmpty() || r.codingSystem.isEmpty() || r.code.isEmpty())
        throw RowError(QStringLiteral("empty Measure, Coding System or Code"));
    if (r.measure.size() > MeasureCsvReader::maxMeasureLength ||
        r.topic.size() > MeasureCsvReader::maxTopicLength)
        throw RowError(QStringLiteral("Measure or PQRS Topic longer than 50 characters"));
    if (m_format == PracticeFormat::Adt &&
        (r.codingSystem.size() > kAdtCodingSystemWidth || r.code.size() > kAdtCodeWidth))
        throw RowError(QStringLiteral("Coding System longer than %1 or Code longer than %2 "
                                      "characters")
                           .arg(kAdtCodingSystemWidth)
                           .arg(kAdtCodeWidth));
    // The unique index answers whether the row is new; a failed insert leaves the table as
    // it was.
    m_insert->bindText(1, r.measure);
    m_insert->bindText(2, r.topic);
    m_insert->bindText(3, r.codingSystem);
    m_insert->bindText(4, r.code);
    // A unique-index violation becomes a RowError naming the repeated row, and any other database
    // error is rethrown unchanged. m_rows counts only rows that were inserted.
    try {
        m_insert->execute();
    } catch (const DatabaseError&) {
        if (sqlite3_extended_errcode(m_db->handle()) == SQLITE_CONSTRAINT_UNIQUE)
            throw RowError(QStringLiteral("measure %1 lists %2 code %3 twice")
                               .arg(r.measure, r.codingSystem, r.code));
        throw;
    }
    ++m_rows;
}

void MeasureTableWriter::commit()
{
    m_db->exec(QStringLiteral("COMMIT"));
    // The insert statement is released before the table is read back and the database is closed.
    m_insert.reset();
    if (m_format == PracticeFormat::Adt) {
        // The staged SQLite file served to check the rows; the table file is written from it,
        // in the order the rows came, and the staged file goes with this writer.
        AdtTableWriter table;
        table.addField(QStringLiteral("Measure"), kAdtCharacter,
                       MeasureCsvReader::maxMeasureLength);
        table.addField(QStringLiteral("PQRS Topic"), kAdtCharacter,
                       MeasureCsvReader::maxTopicLength);
        table.addField(QStringLiteral("Coding System"), kAdtCharacter, kAdtCodingSystemWidth);
        table.addField(QStringLiteral("Code"), kAdtCharacter, kAdtCodeWidth);
        // Ordering by rowid reproduces the order in which add() received the rows.
        SqliteUtil::Statement rows;
        rows.reset(SqliteUtil::prepare(
            m_db->handle(),
            QStringLiteral(R"(SELECT "Measure", "PQRS Topic", "Coding System", "Code" FROM %1
                              ORDER BY rowid)")
                .arg(quoted(m_table)),
            m_staged.finalPath() + QStringLiteral(": ")));
        while (sqlite3_step(rows.get()) == SQLITE_ROW) {
            QList<QVariant> values;
            for (int i = 0; i < 4; ++i)
                values << SqliteUtil::column(rows.get(), i);
            table.addRecord(values);
        }
        // The staged SQLite file is never committed in this branch, so only the table file written
        // by save appears at the final path.
        rows.reset();
        m_db->close();
        table.save(m_staged.finalPath(), m_overwrite);
        return;
    }
    m_db->close();
    m_staged.commit();
}

int MeasureTableWriter::addCsv(const QString& csvPath)
{
    MeasureCsvReader reader(csvPath);
    const int before = m_rows;
    MeasureCode row;
    // A RowError is rethrown through reader.fail with the line where the record starts. Errors
    // from the reader itself or the database pass through unchanged.
    while (reader.next(row)) {
        try {
            add(row);
        } catch (const RowError& e) {
            reader.fail(reader.lineNumber(), e.message());
        }
    }
    // The count is taken before and after, so a writer fed several lists returns each list's own
    // count.
    return m_rows - before;
}

int MeasureTableWriter::importCsv(const QString& csvPath, const QString& tablePath, bool overwrite,
                                  PracticeFormat format)
{
    // If addCsv or commit throws, writer is destroyed without a completed commit.
    MeasureTableWriter writer(tablePath, overwrite, format);
    writer.addCsv(csvPath);
    writer.commit();
    return writer.rowCount();
}
