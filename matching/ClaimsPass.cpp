/*
 * The constructor makes sure the companion folder holds the year's claims measure table, reads
 * that table and the practice's patients and visits, and applies the claims rules, so every result
 * is decided before write runs. It also sums the eligible patients and visits from those results.
 * write then turns each result into one tab-separated list line with its values whole, and one
 * results row whose texts are cut to their fields' widths and counted when cut, calling pump after
 * each row.
 */
#include "ClaimsPass.h"

#include "ClaimsMeasureTable.h"
#include "ResultText.h"
#include "Table.h"
#include "TextListSink.h"

#include <QStringList>

QString claimsTextListHeader()
{
    // The ten columns follow the same order as the values write joins into each list line.
    return QStringList{"Topic",           "Measure",        "Chart Number",    "Case Number",
                       "Claim Number",    "Insurance Name", "Date of Service", "Eligible Visits",
                       "Reported Visits", "Report With"}
        .join('\t');
}

ClaimsPass::ClaimsPass(Connection& practice, const QString& companionDir,
                       const ClaimsPassOptions& options, const std::function<void()>& pump)
{
    // Without listsDir the table comes from the program's own lists; with it, from listsDir. Only
    // a Written outcome keeps its message, so measureTableWritten stays empty when the table was
    // already there.
    const ClaimsTableStatus table =
        options.listsDir.isEmpty()
            ? ensureClaimsMeasureTable(companionDir, options.year)
            : ensureClaimsMeasureTable(companionDir, options.year, options.listsDir);
    if (table.outcome == ClaimsTableStatus::Outcome::Written)
        m_tableMessage = table.message;
    const ClaimsCodeList list = ClaimsMeasureTable::read(table.path, options.year);
    const ClaimsPractice data =
        ClaimsPracticeData::read(practice, options.year, options.names, pump);
    m_totals.transactionRows = data.transactionRows;
    m_results = applyClaimsRules(list, data.patients, data.visits,
                                 {options.year, options.allCarriers, options.allPrograms});
    // A patient is counted each time the chart number changes, which counts distinct patients only
    // when results of one chart come together: charts A, A, B give 2.
    QString lastChart;
    for (const ClaimsResult& r : std::as_const(m_results)) {
        if (r.chartNumber != lastChart)
            ++m_totals.eligiblePatients;
        lastChart = r.chartNumber;
        m_totals.eligibleVisits += r.eligibleVisits;
        m_totals.reportedVisits += r.reportedVisits;
    }
}

void ClaimsPass::write(Table& results, TextListSink& list, const std::function<void()>& pump)
{
    // Texts wider than their field are stored cut and counted; the list keeps them whole.
    const auto setText = [&](const QString& field, QString value) {
        // cutToWidth shortens value in place when it is wider than the field, and its true result
        // is what counts a cut value.
        if (cutToWidth(value, results.fieldWidth(field)))
            ++m_totals.cutValues;
        results.setFieldValue(field, value);
    };
    for (const ClaimsResult& r : std::as_const(m_results)) {
        const QString dateOfService = r.dateOfService.toString(Qt::ISODate);
        list.addLine(QStringList{listValue(r.topic), listValue(r.measure), listValue(r.chartNumber),
                                 QString::number(r.caseNumber), QString::number(r.claimNumber),
                                 listValue(r.insuranceName), dateOfService,
                                 QString::number(r.eligibleVisits),
                                 QString::number(r.reportedVisits), listValue(r.reportWith)}
                         .join(QLatin1Char('\t')));
        ++m_totals.listLines;

        // append starts the row and post stores it once every field below is set.
        results.append();
        // A measure's title is cut to its field by design.
        QString topic = r.topic;
        // The title is cut without being counted, which is why cutValues leaves titles aside.
        cutToWidth(topic, results.fieldWidth(QStringLiteral("PQRSTopic")));
        results.setFieldValue(QStringLiteral("PQRSTopic"), topic);
        const std::pair<const char*, const QString*> texts[] = {
            {"Measure", &r.measure},
            {"ChartNumber", &r.chartNumber},
            {"FirstName", &r.firstName},
            {"LastName", &r.lastName},
            {"Diagnosis", &r.diagnosis},
            {"ProcedureCode", &r.procedureCode},
            {"InsuranceName", &r.insuranceName},
            {"PlaceOfService", &r.placeOfService},
            {"ReportWith", &r.reportWith}};
        for (const auto& [field, value] : texts)
            setText(QString::fromLatin1(field), *value);
        results.setFieldValue(QStringLiteral("CaseNumber"), r.caseNumber);
        results.setFieldValue(QStringLiteral("ClaimNumber"), r.claimNumber);
        results.setFieldValue(QStringLiteral("IsMedicare"),
                              r.isMedicare ? QStringLiteral("Y") : QStringLiteral("N"));
        // A null QChar gender is stored as an empty text.
        results.setFieldValue(QStringLiteral("Gender"),
                              r.gender.isNull() ? QString() : QString(r.gender));
        // An invalid date of birth leaves DOB unset.
        if (r.dateOfBirth.isValid())
            results.setFieldValue(QStringLiteral("DOB"), r.dateOfBirth);
        results.setFieldValue(QStringLiteral("DateOfService"), r.dateOfService);
        results.setFieldValue(QStringLiteral("EligibleVisits"), r.eligibleVisits);
        results.setFieldValue(QStringLiteral("ReportedVisits"), r.reportedVisits);
        results.post();
        ++m_totals.resultRows;
        if (pump)
            pump();
    }
}
