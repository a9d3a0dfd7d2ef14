#pragma once

#include "ClaimsCriteria.h"
#include "ClaimsSourceRow.h"

#include <QList>
#include <QString>

// A measure's facts from the yearly measures file: title, whether a lower rate is better,
// whether traditional MIPS may report it.
struct ClaimsMeasureFacts
{
    QString id; // "001"
    QString title;
    bool inverse = false;
    bool traditionalMips = true;
};

// Builds a year's criteria from the rows of its code list. The data element name says a row's
// role; a trailing "_1", "_2" on it, or the measure ID's suffix ("226.01"), says which criterion
// of the measure it belongs to, and a row of neither kind belongs to every criterion that the
// measure's other rows number under its plain ID (to the first criterion when there are none).
// Criteria numbered that way under a plain ID alone, sharing their quality codes, are ways
// into one criterion and keep its ID. "_A" and "_B" are two diagnosis lists of one criterion; a
// middle digit ("G_CODE_2_PN_2") numbers a set of quality codes reported together. An exclusion row
// whose age differs from its criterion's applies at that age only. AppError naming `where` and the
// row's line for a data element, age, gender, modifier or place of service the reader does not
// understand. A measure that `facts` (when not empty) does not name counts as one outside
// traditional MIPS.
class ClaimsCodeListBuilder
{
public:
    static ClaimsCodeList build(int year, const QList<ClaimsSourceRow>& rows,
                                const QList<ClaimsMeasureFacts>& facts, const QString& where);

    // "1.0" -> "001", "24.01" -> "024.01", "112ᵻ" -> "112"; empty when there is no number.
    static QString canonicalMeasureId(const QString& text);

    // Reads a measures file (Measure, Title, Inverse, Traditional MIPS; other columns ignored).
    static QList<ClaimsMeasureFacts> readFacts(const QString& path);
};
