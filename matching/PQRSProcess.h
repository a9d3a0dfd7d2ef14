#pragma once

#include "ClaimsPractice.h"

#include <QString>
#include <functional>

class PqrsDatasets;
class TextListSink;

struct PqrsRunOptions
{
    int year = 2016; // one of pqrsYears()
    // Claims years: every carrier's claims, not only Medicare's; also the measures outside
    // traditional MIPS; the names of the practice's fields the search reads.
    bool allCarriers = false;
    bool allPrograms = false;
    ClaimsFieldNames claimsNames;
    // Where the program's own claims code lists are (empty: where the program keeps them).
    QString claimsListsDir;
    // Called once per transaction row and while waiting for the old results file to go.
    std::function<void()> pumpEvents;
    // When set, called once before the results are written with a function that gives the
    // number of transaction rows the run will go through (-1 when it cannot tell).
    std::function<void(std::function<qint64()> countRows)> walkStarting;
    // How long to wait, each time, for another run on the same results file to end, for another
    // program to let go of the old results file, and for that file to disappear, before failing.
    int fileWaitMilliseconds = 10000;
};

struct PqrsRunStats
{
    qint64 transactionRows = 0;
    qint64 listLines = 0;
    qint64 resultRows = 0;
    qint64 cutValues = 0; // values stored cut to their results field's width
    QString resultsFile;
    // Claims years: the patients with an eligible visit, the eligible visits over every
    // criterion and those of them already reported; what the run says of the measure table
    // it wrote (empty when it was there).
    qint64 eligiblePatients = 0;
    qint64 eligibleVisits = 0;
    qint64 reportedVisits = 0;
    QString measureTableWritten;
};

// The text list's header line (of 2015 and 2016; claimsTextListHeader() for the later years).
QString pqrsTextListHeader();

// Waits, pumping events, while the file exists; fails naming the file once the options' time
// is up, so that a file held open elsewhere cannot hang the program.
void waitForFileToDisappear(const QString& fileName, const PqrsRunOptions& options);

// The connect path of the practice's data dictionary in a normalised practice folder.
QString pqrsDictionaryPath(const QString& practiceDataPath);
// The connect path of the companion folder under a normalised root data folder.
QString pqrsCompanionPath(const QString& rootDataPath);

// The results file of the companion folder the datasets point at.
QString pqrsResultsFileName(const PqrsDatasets& data);

// Finds the candidates of the chosen year: refills the text list and re-creates the results
// table, one run at a time per results file. A claims year runs the claims rules and writes the
// results table with its four more fields. The dictionary, its dates and the measure table are
// checked before the old results are dropped, so a run that cannot start keeps them. Errors are
// not caught: rows already posted and lines already added stay.
PqrsRunStats PQRSProcess(PqrsDatasets& data, const PqrsRunOptions& options, TextListSink& textList);
