#pragma once

#include "ClaimsCodeListBuilder.h"
#include "ClaimsCriteria.h"
#include "ClaimsSourceRow.h"

#include <QList>
#include <QString>

// The claims measure table of one year, "YYYYClaimsMeasures.adt" in the companion folder: a
// stand-in free table (one SQLite database holding the table named as the file without its
// extension) with one row per row of CMS's code list, as written there ("Measure ID",
// "Data Element", "Coding System", "Code", "Modifier", "Place Of Service", "Age", "Gender"),
// and the measure's facts beside it ("Title", "Inverse" and "Traditional MIPS", "Y" or "N").
// Reading it builds the criteria as reading the code list does.
namespace ClaimsMeasureTable {

// "2025ClaimsMeasures.adt"
QString fileName(int year);

// Checks the rows (they must build into criteria) and writes them; the file appears only
// complete. AppError when the file exists and overwrite is false, or on a bad row or a failed
// write; an existing file is then kept as it was.
void write(const QString& path, int year, const QList<ClaimsSourceRow>& rows,
           const QList<ClaimsMeasureFacts>& facts, bool overwrite);

// Reads a table written by write(); AppError naming the file when it cannot.
ClaimsCodeList read(const QString& path, int year);

// CMS's code list of a year (CSV or workbook) into a table file, with the facts of the
// measures file when one is given. Returns the number of rows.
int import(const QString& listPath, const QString& factsPath, const QString& tablePath, int year,
           bool overwrite);

} // namespace ClaimsMeasureTable

// Where the program's own code lists are: YYYY-claims-single-source.csv and
// YYYY-claims-measures.csv. Looked for beside the program (measures/cms-claims, or
// ../share/kestrowan-pqrs/measures/cms-claims, where the package installs them), then in the
// source tree it was built from.
QString defaultClaimsListsDir();

struct ClaimsTableStatus
{
    enum class Outcome { Present, Written };
    Outcome outcome = Outcome::Present;
    QString path;
    QString message; // for the status line when the table was written
};

// Makes sure the companion folder holds the claims measure table of the year: an existing one
// is left as it is; otherwise it is written from the program's code list of that year. A year
// without a list (or before 2017) is an AppError saying so and how to import CMS's file.
ClaimsTableStatus ensureClaimsMeasureTable(const QString& companionDir, int year,
                                           const QString& listsDir = defaultClaimsListsDir());
