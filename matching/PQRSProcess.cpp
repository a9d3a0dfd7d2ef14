#include "PQRSProcess.h"

#include "AppError.h"
#include "CandidatePass.h"
#include "ClaimsPass.h"
#include "Parvelin.h"
#include "PqrsDatasets.h"
#include "PracticeSnapshot.h"
#include "ResultText.h"
#include "ResultsPlace.h"
#include "RunLock.h"
#include "RunYear.h"
#include "SqlScript.h"
#include "TextListSink.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>
#include <QStringList>
#include <QThread>
#include <optional>

namespace {
const QString kDiagnosisSystem = QStringLiteral("I10");
const QString kProcedureSystem = QStringLiteral("C4");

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
        if (SqlScript::isStagedFileName(results.fileName(), name))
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

namespace {
// The widths the creation script gives the results' ChartNumber and Measure: the pass tells
// whether a patient and measure are recorded by the values as they are stored.
constexpr int kChartWidth = 50;
constexpr int kMeasureWidth = 50;

// Hands the pass's lines to the text list and its rows to the results table, as they come.
class RunOutput : public CandidatePass::Sink
{
public:
    RunOutput(Table& results, TextListSink& textList, PqrsRunStats& stats)
        : m_results(results), m_fields{QStringLiteral("PQRSTopic"),
                                       QStringLiteral("Measure"),
                                       QStringLiteral("ChartNumber"),
                                       QStringLiteral("CaseNumber"),
                                       QStringLiteral("ClaimNumber"),
                                       QStringLiteral("InsuranceName"),
                                       QStringLiteral("Diagnosis"),
                                       QStringLiteral("ProcedureCode")},
          m_textList(textList), m_stats(stats)
    {
        // A value wider than its results field is stored cut to it and counted; the list keeps
        // it whole.
        m_topicWidth = results.fieldWidth(QStringLiteral("PQRSTopic"));
        m_measureWidth = results.fieldWidth(QStringLiteral("Measure"));
        m_chartWidth = results.fieldWidth(QStringLiteral("ChartNumber"));
        m_diagnosisWidth = results.fieldWidth(QStringLiteral("Diagnosis"));
        m_procedureWidth = results.fieldWidth(QStringLiteral("ProcedureCode"));
        m_carrierWidth = results.fieldWidth(QStringLiteral("InsuranceName"));
    }

    void line(std::string_view line) override
    {
        m_textList.addUtf8Line(line);
        ++m_stats.listLines;
    }

    void result(const CandidatePass::Result& row) override
    {
        const QVariant values[] = {stored(row.topic, m_topicWidth),
                                   stored(row.measure, m_measureWidth),
                                   stored(row.chart, m_chartWidth),
                                   row.caseNumber,
                                   row.claimNumber,
                                   stored(row.carrier, m_carrierWidth),
                                   stored(row.diagnosis, m_diagnosisWidth),
                                   stored(row.procedure, m_procedureWidth)};
        m_results.appendRow(m_fields, values);
        ++m_stats.resultRows;
    }

private:
    QString stored(QString value, int width)
    {
        if (cutToWidth(value, width))
            ++m_stats.cutValues;
        return value;
    }

    Table& m_results;
    const QStringList m_fields;
    TextListSink& m_textList;
    PqrsRunStats& m_stats;
    int m_topicWidth, m_measureWidth, m_chartWidth, m_diagnosisWidth, m_procedureWidth,
        m_carrierWidth;
};
} // namespace

PqrsRunStats PQRSProcess(PqrsDatasets& data, const PqrsRunOptions& options, TextListSink& textList)
{
    PqrsRunStats stats;

    textList.clear();
    textList.addLine(isClaimsYear(options.year) ? claimsTextListHeader() : pqrsTextListHeader());

    const QString resultsFile = pqrsResultsFileName(data);
    stats.resultsFile = resultsFile;
    const std::function<void()> pumpWhileWaiting = [&options] { pump(options); };
    checkResultsPlace(data.connMedisoft->connectPath(), resultsFile);
    // The folder first: the lock file lies in it.
    data.connKestrowan->connect();
    const RunLock runLock(resultsFile, options.fileWaitMilliseconds, pumpWhileWaiting);
    // A run that cannot start keeps the last results: the inputs are opened before they go.
    data.connMedisoft->connect();
    const PqrsYear year = pqrsYear(options.year);

    // Everything the run reads is read, checked and matched before the last results go.
    TextPool pool;
    std::optional<PracticeSnapshot> practice;
    std::optional<MeasureRows> measures;
    std::optional<CandidatePass> pass;
    std::optional<ClaimsPass> claims;
    if (year.claims) {
        data.connMedisoft->checkDateField(QStringLiteral("MWTRN"), QStringLiteral("Date From"),
                                          pumpWhileWaiting);
        ClaimsPassOptions claimsOptions{year.year, options.allCarriers, options.allPrograms,
                                        options.claimsNames, options.claimsListsDir};
        claims.emplace(*data.connMedisoft, NormalizeDataPath(data.connKestrowan->connectPath()),
                       claimsOptions, pumpWhileWaiting);
        stats.measureTableWritten = claims->measureTableWritten();
    } else {
        // The transactions' dates are checked on a thread of their own while the measure table
        // opens and the practice is read.
        data.connMedisoft->checkDateField(
            QStringLiteral("MWTRN"), QStringLiteral("Date From"), pumpWhileWaiting, [&] {
                data.PQRSMeasures->close();
                data.PQRSMeasures->setTableName(year.measureTable);
                data.PQRSMeasures->open();
                practice.emplace(PracticeData::read(*data.connMedisoft, year.first, year.last, pool,
                                                    pumpWhileWaiting));
            });
        measures.emplace(PracticeData::readMeasures(
            *data.connKestrowan, data.PQRSMeasures->tableName(), pool, pumpWhileWaiting));
        pass.emplace(*practice, *measures, pool, kChartWidth, kMeasureWidth);
        pass->find(pumpWhileWaiting);
    }

    removeLeftoverFiles(resultsFile);
    if (QFileInfo::exists(resultsFile)) {
        data.tblPQRSTemp->close();
        data.tblPQRSTemp->deleteTable(options.fileWaitMilliseconds, pumpWhileWaiting);
    }
    waitForFileToDisappear(resultsFile, options);

    (year.claims ? data.mkPQRSTempClaims : data.mkPQRSTemp)->execScript();
    data.tblPQRSTemp->setIndexFieldNames(QStringLiteral("ChartNumber;Measure"));

    if (!year.claims)
        data.PQRSMeasures->open();
    data.tblPQRSTemp->open();

    if (options.walkStarting) {
        const qint64 rows = year.claims ? qint64(claims->results().size()) : pass->walkRows();
        options.walkStarting([rows] { return rows; });
    }
    // The run's rows are committed in groups; each commit, and the last one here, happens in a
    // post or flush of the run itself, so one that fails is the run's error.
    Table& results = *data.tblPQRSTemp;
    results.setGroupedCommits(true);
    try {
        if (year.claims) {
            claims->write(results, textList, pumpWhileWaiting);
            const ClaimsPassTotals& totals = claims->totals();
            stats.transactionRows = totals.transactionRows;
            stats.listLines += totals.listLines;
            stats.resultRows = totals.resultRows;
            stats.cutValues = totals.cutValues;
            stats.eligiblePatients = totals.eligiblePatients;
            stats.eligibleVisits = totals.eligibleVisits;
            stats.reportedVisits = totals.reportedVisits;
        } else {
            RunOutput output(results, textList, stats);
            for (qint64 n = 0; n < pass->walkRows(); ++n) {
                ++stats.transactionRows;
                pass->emitRow(n, output);
                pump(options);
            }
        }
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
