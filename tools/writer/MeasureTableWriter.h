#pragma once

#include "MeasureCode.h"
#include "PracticeFormat.h"
#include "StagedFile.h"

#include <QString>
#include <memory>

namespace SqliteUtil {
class Database;
class Prepared;
} // namespace SqliteUtil

// Writes a measure table file X.adt: one SQLite database holding the table X (the file name
// without its extension) with the columns "Measure", "PQRS Topic", "Coding System" and "Code",
// an index on ("Coding System", "Code") for the diagnosis lookup and a unique one on
// ("Measure", "Coding System", "Code") for the procedure confirmation. A row repeated for the
// same measure would list each of its candidates twice, so it is refused. Like
// PracticeWriter, the file appears only when commit() succeeds. In the genuine layout the rows
// are checked the same way and written as a table file of that layout at commit().
class MeasureTableWriter
{
public:
    MeasureTableWriter(const QString& tablePath, bool overwrite,
                       PracticeFormat format = PracticeFormat::Sqlite);
    ~MeasureTableWriter();
    MeasureTableWriter(const MeasureTableWriter&) = delete;
    MeasureTableWriter& operator=(const MeasureTableWriter&) = delete;

    // Checks the row as a code list's row is checked; AppError on a bad or repeated row.
    void add(const MeasureCode& row);
    // Adds every row of a measure code list (see MeasureCsvReader); errors name the list's
    // file and line. Returns the number of rows added.
    int addCsv(const QString& csvPath);
    int rowCount() const { return m_rows; }
    void commit();

    // Loads a measure code list (see MeasureCsvReader) into a new table file; returns the
    // number of rows. On any error nothing is left at tablePath (an existing file is kept
    // unless the import succeeds with overwrite). Errors name the list's file and line.
    static int importCsv(const QString& csvPath, const QString& tablePath, bool overwrite,
                         PracticeFormat format = PracticeFormat::Sqlite);

private:
    StagedFile m_staged;
    std::unique_ptr<SqliteUtil::Database> m_db;
    std::unique_ptr<SqliteUtil::Prepared> m_insert;
    int m_rows = 0;
    PracticeFormat m_format;
    bool m_overwrite;
    QString m_table;
};
