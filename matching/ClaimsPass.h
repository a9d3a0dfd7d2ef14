#pragma once

// The search of a claims year: the year's claims measure table, the practice's patients and
// visits, and the claims rules over them, decided before anything is written; then one results
// row and one list line per patient and criterion.

#include "ClaimsPractice.h"
#include "ClaimsRules.h"

#include <QList>
#include <QString>
#include <functional>

class Connection;
class Table;
class TextListSink;

struct ClaimsPassOptions
{
    int year = 0;
    bool allCarriers = false;
    bool allPrograms = false;
    ClaimsFieldNames names;
    // Where the program's own code lists are (empty: where the program keeps them).
    QString listsDir;
};

struct ClaimsPassTotals
{
    qint64 transactionRows = 0; // the year's charges read
    qint64 eligiblePatients = 0;
    qint64 eligibleVisits = 0;
    qint64 reportedVisits = 0;
    qint64 listLines = 0;
    qint64 resultRows = 0;
    qint64 cutValues = 0; // values cut to their results field, the titles aside
};

// The text list's header line for a claims year.
QString claimsTextListHeader();

class ClaimsPass
{
public:
    // Makes sure the companion folder (the folder conn points at) holds the year's measure
    // table, writing it from the program's list when it does not (measureTableWritten then
    // says so), reads it and the practice and applies the rules. AppError for a year without a
    // list, a table or field that is not there, or a value that does not convert.
    ClaimsPass(Connection& practice, const QString& companionDir, const ClaimsPassOptions& options,
               const std::function<void()>& pump);

    // Said when this run wrote the year's measure table; empty otherwise.
    QString measureTableWritten() const { return m_tableMessage; }
    const ClaimsPassTotals& totals() const { return m_totals; }
    const QList<ClaimsResult>& results() const { return m_results; }

    // Appends the rows to results (open, with the claims years' fields) and their lines to
    // the list, calling pump after each.
    void write(Table& results, TextListSink& list, const std::function<void()>& pump);

private:
    QString m_tableMessage;
    QList<ClaimsResult> m_results;
    ClaimsPassTotals m_totals;
};
