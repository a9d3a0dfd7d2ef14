#pragma once

#include "ClaimsSourceRow.h"

#include <QList>
#include <QString>
#include <QStringList>

// Reads a CMS "Claims Single Source" code list: a CSV file (UTF-8, with or without a byte-order
// mark) or the Excel workbook CMS ships (its sheet "Codes"), told apart by the file's first
// bytes. The columns are found by their titles, whatever their order, letter case or line
// breaks: "Measure ID" (or "MEASURE #"), "DATA ELEMENT NAME", "CODING SYSTEM", "CODE",
// "MODIFIER", "PLACE OF SERVICE", "AGE", "GENDER". Blank rows are skipped. AppError naming the
// file (and line) for a file that cannot be read, a missing column or a row without a measure,
// data element or code.
class ClaimsSourceReader
{
public:
    static QList<ClaimsSourceRow> read(const QString& path);

    // The rows of a table whose first row holds the column titles; `where` names the source in
    // errors and lineOf gives each row's line.
    static QList<ClaimsSourceRow> fromTable(const QList<QStringList>& table,
                                            const QList<int>& lineOf, const QString& where);

    // Splits CSV text into records of fields (RFC 4180 quoting, line breaks inside quotes);
    // lineOf receives the line each record starts on.
    static QList<QStringList> parseCsv(const QString& text, QList<int>* lineOf,
                                       const QString& where);
};
