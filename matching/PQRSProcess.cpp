#include "PQRSProcess.h"

#include "AppError.h"
#include "Parvelin.h"
#include "PqrsDatasets.h"
#include "TextListSink.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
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
    return practiceDataPath + QStringLiteral("mwddf.add");
}

QString pqrsCompanionPath(const QString& rootDataPath)
{
    return rootDataPath + QStringLiteral("Kestrowan") + QDir::separator();
}

QString pqrsResultsFileName(const PqrsDatasets& data)
{
    return NormalizeDataPath(data.connKestrowan->connectPath()) + QStringLiteral("PQRSTemp.adt");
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
                QDate dateOfService; // read when first needed
                for (measures.first(); !measures.eof(); measures.next()) {
                    const QString measure = measures.fieldAsString(QStringLiteral("Measure"));
                    const QString topic = measures.fieldAsString(QStringLiteral("PQRS Topic"));

                    // Built in one piece: the line is added for every measure found.
                    textList.addLine(topic % QLatin1Char('\t') % measure % QLatin1Char('\t') %
                                     chart % QLatin1Char('\t') % caseNo % QLatin1Char('\t') %
                                     claim % QLatin1Char('\t') % carrier);
                    ++stats.listLines;

                    if (results.findKey(QVariantList{chart, measure}))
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
                        results.setFieldValue(QStringLiteral("PQRSTopic"), topic);
                        results.setFieldValue(QStringLiteral("Measure"), measure);
                        results.setFieldValue(QStringLiteral("ChartNumber"), chart);
                        results.setFieldValue(QStringLiteral("CaseNumber"),
                                              trn.fieldAsInteger(QStringLiteral("Case Number")));
                        results.setFieldValue(QStringLiteral("ClaimNumber"),
                                              trn.fieldAsInteger(QStringLiteral("Claim Number")));
                        results.setFieldValue(QStringLiteral("InsuranceName"), carrier);
                        results.setFieldValue(QStringLiteral("Diagnosis"), icd);
                        results.setFieldValue(
                            QStringLiteral("ProcedureCode"),
                            sameDay.fieldAsString(QStringLiteral("Procedure Code")));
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
    if (QFileInfo::exists(resultsFile)) {
        data.tblPQRSTemp->close();
        data.tblPQRSTemp->deleteTable();
    }
    waitForFileToDisappear(resultsFile, options);

    data.mkPQRSTemp->execScript();
    data.tblPQRSTemp->setIndexFieldNames(QStringLiteral("ChartNumber;Measure"));

    data.PQRSMeasures->close();
    if (options.measuresYearIndex == 0)
        data.PQRSMeasures->setTableName(QStringLiteral("2016PQRSMeasures.adt"));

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
    try {
        walkTransactions(data, options, textList, stats);
    } catch (...) {
        // Rows posted before the error stay in the results file; a second error while
        // writing them must not hide the first, which is the one the user needs to read.
        try {
            data.tblPQRSTemp->flush();
        } catch (const AppError&) {
        }
        throw;
    }
    // Posted rows are committed in groups; the last group goes to the file before the run ends.
    data.tblPQRSTemp->flush();
    return stats;
}
