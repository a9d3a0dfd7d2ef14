#include "PQRSProcess.h"

#include "AppError.h"
#include "Parvelin.h"
#include "PqrsDatasets.h"
#include "ResultsPlace.h"
#include "RunLock.h"
#include "Script.h"
#include "TextListSink.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>
#include <QStringList>
#include <QThread>

namespace {
const QString kDiagnosisSystem = QStringLiteral("I10");
const QString kProcedureSystem = QStringLiteral("C4");

struct DateRange
{
    QString begin;
    QString end;
};

DateRange dateRangeFor(int index)
{
    if (index == 0)
        return {QStringLiteral("1/1/2015"), QStringLiteral("12/31/2015")};
    return {QStringLiteral("1/1/2016"), QStringLiteral("12/31/2016")};
}

void pump(const PqrsRunOptions& options)
{
    if (options.pumpEvents)
        options.pumpEvents();
}

// The files a run stopped half-way left behind: the new results table under its staged name
// and its journals; the user's own copies beside it stay. Called with the run lock held, so no
// live run owns any of them.
void removeLeftoverFiles(const QString& resultsFile)
{
    const QFileInfo results(resultsFile);
    const QDir folder = results.absoluteDir();
    for (const QString& name : folder.entryList({results.fileName() + QLatin1String(".*")},
                                                QDir::Files | QDir::Hidden | QDir::System)) {
        if (Script::isStagedFileName(results.fileName(), name))
            QFile::remove(folder.filePath(name));
    }
}

} // namespace

void waitForFileToDisappear(const QString& fileName, const PqrsRunOptions& options)
{
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo::exists(fileName)) {
        if (waited.elapsed() >= options.fileWaitMilliseconds)
            throw AppError(QStringLiteral("The old results file could not be removed: %1")
                               .arg(QDir::toNativeSeparators(fileName)));
        pump(options);
        QThread::msleep(10);
    }
}

QString pqrsTextListHeader()
{
    return QStringList{"Topic",       "Measure",      "Chart Number",
                       "Case Number", "Claim Number", "Insurance Name"}
        .join('\t');
}

QString pqrsDictionaryPath(const QString& practiceDataPath)
{
    return QString::fromStdWString(DataPaths::dictionaryPath(practiceDataPath.toStdWString()));
}

QString pqrsCompanionPath(const QString& rootDataPath)
{
    return QString::fromStdWString(
        DataPaths::companionPath(rootDataPath.toStdWString(), DataPaths::nativeConvention()));
}

QString pqrsResultsFileName(const PqrsDatasets& data)
{
    return NormalizeDataPath(data.connKestrowan->connectPath()) + QStringLiteral("PQRSTemp.adt");
}

// A value as the tab-separated list shows it: a tab or a line break inside it would forge a
// column or a line, so each becomes a blank. Most values hold none and come back as they are.
static QString listValue(const QString& value)
{
    const char16_t* chars = reinterpret_cast<const char16_t*>(value.constData());
    const qsizetype size = value.size();
    qsizetype i = 0;
    auto breaks = [](char16_t c) {
        return (c < 0x20 && (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) ||
               c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    while (i < size && !breaks(chars[i]))
        ++i;
    if (i == size)
        return value;
    QString blanked = value;
    for (QChar& c : blanked) {
        if (breaks(c.unicode()))
            c = QLatin1Char(' ');
    }
    return blanked;
}

// Cuts value to a results field's width (trailing blanks are not stored and do not count);
// true when it had to. A pair of UTF-16 halves is never split.
static bool cutToWidth(QString& value, int width)
{
    if (width <= 0 || value.size() <= width)
        return false;
    qsizetype size = value.size();
    while (size > width && value.at(size - 1) == QLatin1Char(' '))
        --size;
    if (size <= width)
        return false;
    qsizetype cut = width;
    if (value.at(cut - 1).isHighSurrogate())
        --cut;
    value.truncate(cut);
    return true;
}

// The walk over the year's transaction rows, once everything is open.
static void walkTransactions(PqrsDatasets& data, const PqrsRunOptions& options,
                             TextListSink& textList, PqrsRunStats& stats)
{
    Query& trn = *data.qryMWTRN;
    Query& measures = *data.qryMeasures;
    Query& sameDay = *data.qryDateOfService;
    Query& codes = *data.qryCodes;
    Table& results = *data.tblPQRSTemp;

    // A value wider than its results field is stored cut to it and counted; the list keeps it
    // whole.
    const int topicWidth = results.fieldWidth(QStringLiteral("PQRSTopic"));
    const int measureWidth = results.fieldWidth(QStringLiteral("Measure"));
    const int chartWidth = results.fieldWidth(QStringLiteral("ChartNumber"));
    const int diagnosisWidth = results.fieldWidth(QStringLiteral("Diagnosis"));
    const int procedureWidth = results.fieldWidth(QStringLiteral("ProcedureCode"));
    const int carrierWidth = results.fieldWidth(QStringLiteral("InsuranceName"));
    auto stored = [&stats](QString value, int width) {
        if (cutToWidth(value, width))
            ++stats.cutValues;
        return value;
    };

    for (trn.first(); !trn.eof(); trn.next()) {
        ++stats.transactionRows;
        const QString icd = data.tblMWDIA->fieldAsString(QStringLiteral("Code 3"));
        if (!icd.isEmpty()) {
            measures.close();
            measures.setParamText(QStringLiteral("cs"), kDiagnosisSystem);
            measures.setParamText(QStringLiteral("cod"), icd);
            measures.open();
            if (measures.recordCount() > 0) {
                // The transaction row and its carrier stay put while its measures are walked.
                const QString chart = trn.fieldAsString(QStringLiteral("Chart Number"));
                const QString caseNo = trn.fieldAsString(QStringLiteral("Case Number"));
                const QString claim = trn.fieldAsString(QStringLiteral("Claim Number"));
                const QString carrier = data.tblMWINS->fieldAsString(QStringLiteral("Name"));
                const QString listed = QLatin1Char('\t') % listValue(chart) % QLatin1Char('\t') %
                                       listValue(caseNo) % QLatin1Char('\t') % listValue(claim) %
                                       QLatin1Char('\t') % listValue(carrier);
                QString chartKey = chart;
                cutToWidth(chartKey, chartWidth);
                QDate dateOfService; // read when first needed
                for (measures.first(); !measures.eof(); measures.next()) {
                    const QString measure = measures.fieldAsString(QStringLiteral("Measure"));
                    const QString topic = measures.fieldAsString(QStringLiteral("PQRS Topic"));

                    // Built in one piece: the line is added for every measure found.
                    textList.addLine(listValue(topic) % QLatin1Char('\t') % listValue(measure) %
                                     listed);
                    ++stats.listLines;

                    QString measureKey = measure;
                    cutToWidth(measureKey, measureWidth);
                    if (results.findKey(QVariantList{chartKey, measureKey}))
                        continue;

                    sameDay.close();
                    if (!dateOfService.isValid())
                        dateOfService = trn.fieldAsDate(QStringLiteral("Date From"));
                    sameDay.setParamDate(QStringLiteral("dat"), dateOfService);
                    sameDay.setParamText(QStringLiteral("chart"), chart);
                    sameDay.open();
                    if (sameDay.recordCount() == 0)
                        continue;
                    for (sameDay.first(); !sameDay.eof(); sameDay.next()) {
                        codes.close();
                        codes.setParamText(QStringLiteral("meas"), measure);
                        codes.setParamText(QStringLiteral("cs"), kProcedureSystem);
                        codes.setParamText(QStringLiteral("cod"),
                                           sameDay.fieldAsString(QStringLiteral("Procedure Code")));
                        codes.open();
                        if (codes.recordCount() > 0)
                            break;
                    }

                    if (codes.recordCount() > 0) {
                        results.append();
                        results.setFieldValue(QStringLiteral("PQRSTopic"),
                                              stored(topic, topicWidth));
                        results.setFieldValue(QStringLiteral("Measure"),
                                              stored(measure, measureWidth));
                        results.setFieldValue(QStringLiteral("ChartNumber"),
                                              stored(chart, chartWidth));
                        results.setFieldValue(QStringLiteral("CaseNumber"),
                                              trn.fieldAsInteger(QStringLiteral("Case Number")));
                        results.setFieldValue(QStringLiteral("ClaimNumber"),
                                              trn.fieldAsInteger(QStringLiteral("Claim Number")));
                        results.setFieldValue(QStringLiteral("InsuranceName"),
                                              stored(carrier, carrierWidth));
                        results.setFieldValue(QStringLiteral("Diagnosis"),
                                              stored(icd, diagnosisWidth));
                        results.setFieldValue(
                            QStringLiteral("ProcedureCode"),
                            stored(sameDay.fieldAsString(QStringLiteral("Procedure Code")),
                                   procedureWidth));
                        results.post();
                        ++stats.resultRows;
                    }
                }
            }
        }
        pump(options);
    }
}

PqrsRunStats PQRSProcess(PqrsDatasets& data, const PqrsRunOptions& options, TextListSink& textList)
{
    PqrsRunStats stats;

    textList.clear();
    textList.addLine(pqrsTextListHeader());

    const QString resultsFile = pqrsResultsFileName(data);
    stats.resultsFile = resultsFile;
    const std::function<void()> pumpWhileWaiting = [&options] { pump(options); };
    checkResultsPlace(data.connMedisoft->connectPath(), resultsFile);
    // The folder first: the lock file lies in it.
    data.connKestrowan->connect();
    const RunLock runLock(resultsFile, options.fileWaitMilliseconds, pumpWhileWaiting);
    // A run that cannot start keeps the last results: the inputs are opened before they go.
    data.connMedisoft->connect();
    data.connMedisoft->checkDateField(QStringLiteral("MWTRN"), QStringLiteral("Date From"),
                                      pumpWhileWaiting);
    data.PQRSMeasures->close();
    if (options.measuresYearIndex == 0)
        data.PQRSMeasures->setTableName(QStringLiteral("2016PQRSMeasures.adt"));
    data.PQRSMeasures->open();

    removeLeftoverFiles(resultsFile);
    if (QFileInfo::exists(resultsFile)) {
        data.tblPQRSTemp->close();
        data.tblPQRSTemp->deleteTable(options.fileWaitMilliseconds, pumpWhileWaiting);
    }
    waitForFileToDisappear(resultsFile, options);

    data.mkPQRSTemp->execScript();
    data.tblPQRSTemp->setIndexFieldNames(QStringLiteral("ChartNumber;Measure"));

    data.qryMWTRN->close();
    const DateRange range = dateRangeFor(options.dateRangeIndex);
    data.qryMWTRN->setParamText(QStringLiteral("dbegin"), range.begin);
    data.qryMWTRN->setParamText(QStringLiteral("dend"), range.end);

    data.PQRSMeasures->open();
    data.tblPQRSTemp->open();
    data.qryMWTRN->open();
    data.tblMWCLA->open();
    data.tblMWINS->open();
    data.tblMWDIA->open();

    if (options.walkStarting)
        options.walkStarting(data.qryMWTRN->recordCountOnOwnHandle());
    // The run's rows are committed in groups; each commit, and the last one here, happens in a
    // post or flush of the run itself, so one that fails is the run's error.
    Table& results = *data.tblPQRSTemp;
    results.setGroupedCommits(true);
    try {
        walkTransactions(data, options, textList, stats);
    } catch (...) {
        results.setGroupedCommits(false);
        // Rows posted before the error stay in the results file; a second error while
        // writing them must not hide the first, which is the one the user needs to read.
        try {
            results.flush();
        } catch (const AppError&) {
        }
        throw;
    }
    results.setGroupedCommits(false);
    results.flush();
    return stats;
}
