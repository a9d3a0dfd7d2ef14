#include "DemoPractice.h"

#include "BuiltinMeasures.h"
#include "PracticeGenerator.h"
#include "PracticeLayout.h"

#include <QStringList>

namespace {

// Writes the visits of the patients that stand for particular cases. Their chart numbers end
// in "001", which generated charts never do.
class Cases
{
public:
    Cases(PracticeSink& writer, PracticeGenerator& numbers) : m_writer(writer), m_numbers(numbers)
    {
    }

    // A new patient; carrier empty for one who pays the bills himself.
    void patient(const QString& chart, const QString& carrier = QStringLiteral("MED00"),
                 const QString& birth = QStringLiteral("1948-05-20"),
                 const QString& sex = QStringLiteral("Female"))
    {
        m_chart = chart;
        m_carrier = carrier;
        m_case = m_numbers.takeCaseNumber();
        m_writer.addPatient({chart, QStringLiteral("Pat"), chart.left(5), birth, sex});
    }
    // The modifiers and place of service of the lines after it.
    void billing(const QString& place, const QString& modifiers = QString())
    {
        m_place = place;
        m_modifiers = modifiers.split(QLatin1Char('/'));
    }
    // A new claim for a visit on that date; the lines after it belong to it.
    void visit(const QString& date)
    {
        m_date = date;
        billing(QStringLiteral("11"));
        m_claim = m_numbers.takeClaimNumber();
        m_writer.addClaim({m_claim, m_chart, m_case, m_carrier, QString(), date});
    }
    void line(const QString& type, const QString& procedure, const QStringList& diagnoses = {},
              double amount = 85)
    {
        TransactionRow row;
        row.dateFrom = m_date;
        row.chartNumber = m_chart;
        row.caseNumber = m_case;
        row.claimNumber = m_claim;
        row.transactionType = type;
        row.procedureCode = procedure;
        for (int i = 0; i < diagnoses.size() && i < 8; ++i)
            row.diagnosis[size_t(i)] = diagnoses.at(i);
        row.amount = type < QLatin1String("I") ? amount : -amount;
        row.placeOfService = m_place;
        row.modifier = m_modifiers.value(0);
        row.modifier2 = m_modifiers.value(1);
        row.modifier3 = m_modifiers.value(2);
        row.modifier4 = m_modifiers.value(3);
        row.attendingProvider = QStringLiteral("DR1");
        m_writer.addTransaction(row);
    }

private:
    PracticeSink& m_writer;
    PracticeGenerator& m_numbers;
    QString m_chart;
    QString m_carrier;
    QString m_date;
    QString m_place = QStringLiteral("11");
    QStringList m_modifiers;
    qint64 m_case = 0;
    qint64 m_claim = 0;
};

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");
const QString I = QStringLiteral("I");
const QString J = QStringLiteral("J");

void writeCases(Cases& c)
{
    // The same diagnosis (hypertension, measure 236) on two dates, each visit confirmed by its
    // own office visit code: two candidates, one patient-measure pair from the March visit.
    c.patient(QStringLiteral("HARPE001"));
    c.visit(QStringLiteral("2016-03-14"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("401.1")});
    c.visit(QStringLiteral("2016-09-20"));
    c.line(A, QStringLiteral("99214"), {QStringLiteral("401.1")});
    c.line(J, QStringLiteral("COPAY"), {}, 20);

    // One diagnosis (E11.9) that two measures (001 and 117) list, both confirmed by 99214.
    c.patient(QStringLiteral("NGUYE001"), QStringLiteral("BCB00"));
    c.visit(QStringLiteral("2016-04-05"));
    c.line(A, QStringLiteral("99214"), {QStringLiteral("250.00")});

    // Two measures for one diagnosis, only one confirmed: 92014 is an eye exam (117), not a
    // diabetes visit code of 001.
    c.patient(QStringLiteral("PATEL001"), QStringLiteral("AET00"));
    c.visit(QStringLiteral("2016-09-09"));
    c.line(A, QStringLiteral("92014"), {QStringLiteral("E11.40")});

    // Atrial fibrillation with only an ECG that day; the office visit two weeks later is for a
    // cough. A candidate line, no confirmed pair.
    c.patient(QStringLiteral("OKAFO001"), QStringLiteral("UHC00"));
    c.visit(QStringLiteral("2016-05-10"));
    c.line(A, QStringLiteral("93000"), {QStringLiteral("427.31")});
    c.visit(QStringLiteral("2016-05-24"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("R05")});

    // The same, confirmed later: the first visit has no visit code, the second has.
    c.patient(QStringLiteral("GARCI001"), QStringLiteral("HUM00"));
    c.visit(QStringLiteral("2016-02-10"));
    c.line(A, QStringLiteral("93000"), {QStringLiteral("I48.2")});
    c.visit(QStringLiteral("2016-06-15"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("I48.2")});

    // A payment posted against the visit code 99213 with the diagnosis copied onto it: payments
    // neither add candidates nor confirm them. The charge itself is a lab test.
    c.patient(QStringLiteral("PAYNE001"), QStringLiteral("CIG00"));
    c.visit(QStringLiteral("2016-06-01"));
    c.line(A, QStringLiteral("85610"), {QStringLiteral("427.31")});
    c.line(I, QStringLiteral("99213"), {QStringLiteral("427.31"), QStringLiteral("427.31")}, 60);

    // One office visit line with all eight diagnosis columns filled: diabetes (001, 117),
    // hypertension (236), coronary disease (204) and COPD (051, 052) qualify; hyperlipidaemia
    // and nicotine dependence do not; V70.0 has no ICD-10 code and 786.50 no diagnosis row.
    c.patient(QStringLiteral("LINDQ001"));
    c.visit(QStringLiteral("2016-02-02"));
    c.line(A, QStringLiteral("99215"),
           {QStringLiteral("250.02"), QStringLiteral("HTN"), QStringLiteral("414.01"),
            QStringLiteral("E78.5"), QStringLiteral("496"), QStringLiteral("F17.210"),
            QStringLiteral("V70.0"), QStringLiteral("786.50")});

    // A product line (type B) whose first diagnosis column holds diabetes: that column counts
    // on office visit lines (type A) only, so diabetes is no candidate here; its second column
    // (hypertension) is, confirmed by the same day's 99213.
    c.patient(QStringLiteral("BECKE001"), QStringLiteral("MCD00"));
    c.visit(QStringLiteral("2016-07-07"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("J06.9")});
    c.line(B, QStringLiteral("99070"), {QStringLiteral("DM2"), QStringLiteral("HTN")}, 12);

    // A visit of several lines: the HbA1c test carries the diagnosis, the office visit line
    // beside it confirms measures 001 and 117.
    c.patient(QStringLiteral("FOSTE001"), QStringLiteral("TRI00"));
    c.visit(QStringLiteral("2016-10-11"));
    c.line(A, QStringLiteral("83036"), {QStringLiteral("250.02")}, 25);
    c.line(A, QStringLiteral("99214"));

    // A patient without insurance: the claim has no first carrier.
    c.patient(QStringLiteral("SELFP001"), QString());
    c.visit(QStringLiteral("2016-08-15"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("HTN")});
    c.line(J, QStringLiteral("CCPAY"), {}, 85);

    // Diagnoses the practice never mapped to ICD-10 or has no row for: no candidates.
    c.patient(QStringLiteral("MORRI001"), QStringLiteral("BCB00"));
    c.visit(QStringLiteral("2016-03-03"));
    c.line(A, QStringLiteral("99214"),
           {QStringLiteral("250.01"), QStringLiteral("786.50"), QStringLiteral("V70.0")});

    // The first and last day of each year count; the days just outside do not.
    c.patient(QStringLiteral("JANUA001"));
    c.visit(QStringLiteral("2015-01-01"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("DM2")});
    c.visit(QStringLiteral("2016-01-01"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("HTN")});
    c.patient(QStringLiteral("DECEM001"), QStringLiteral("AET00"));
    c.visit(QStringLiteral("2015-12-31"));
    c.line(A, QStringLiteral("99214"), {QStringLiteral("414.01")});
    c.visit(QStringLiteral("2016-12-31"));
    c.line(A, QStringLiteral("99214"), {QStringLiteral("427.31")});
    c.patient(QStringLiteral("OUTSI001"), QStringLiteral("UHC00"));
    c.visit(QStringLiteral("2014-12-31"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("496")});
    c.visit(QStringLiteral("2017-01-01"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("250.00")});
}

// The claims years: Medicare patients seen in 2024 to 2026 with office visit 99213, which
// many of each year's claims measures list, each showing one rule of the claims search.
void writeClaimsCases(Cases& c, PracticeSink& writer)
{
    writer.addDiagnosis({QStringLiteral("BIPOL"), QStringLiteral("Bipolar disorder, manic"),
                         QString(), QStringLiteral("F30.10")});
    // Diabetes and hypertension, 70 years old: eligible for 001 and 236 among others; the
    // blood pressure codes billed in 2025 report 236.
    c.patient(QStringLiteral("CLAIM001"), QStringLiteral("MED00"), QStringLiteral("1955-02-14"),
              QStringLiteral("Male"));
    c.visit(QStringLiteral("2024-04-09"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("DM2"), QStringLiteral("HTN")});
    c.visit(QStringLiteral("2025-04-08"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("DM2"), QStringLiteral("HTN")});
    c.line(A, QStringLiteral("G8752"), {QStringLiteral("HTN")}, 0);
    c.line(A, QStringLiteral("G8754"), {QStringLiteral("HTN")}, 0);
    c.visit(QStringLiteral("2026-03-10"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("DM2")});

    // 76 on the day of the visit: just outside 001 (18 to 75), still within 236 (18 to 85).
    c.patient(QStringLiteral("CLAIN001"), QStringLiteral("MED00"), QStringLiteral("1949-06-02"));
    c.visit(QStringLiteral("2025-06-03"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("DM2"), QStringLiteral("HTN")});

    // A telehealth visit (modifier GT) and one at a telehealth place of service (10): not for
    // the measures that exclude them (128, 141), still for those that do not.
    c.patient(QStringLiteral("CLAIT001"), QStringLiteral("MED00"), QStringLiteral("1960-09-30"),
              QStringLiteral("Male"));
    c.visit(QStringLiteral("2025-02-11"));
    c.billing(QStringLiteral("11"), QStringLiteral("GT"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("HTN")});
    c.patient(QStringLiteral("CLAIP001"), QStringLiteral("MED00"), QStringLiteral("1962-12-01"));
    c.visit(QStringLiteral("2025-05-20"));
    c.billing(QStringLiteral("10"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("HTN")});

    // Bipolar disorder excludes the visit from depression screening (134).
    c.patient(QStringLiteral("CLAIX001"), QStringLiteral("MED00"), QStringLiteral("1958-07-07"));
    c.visit(QStringLiteral("2025-07-15"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("BIPOL")});

    // Not Medicare's claim: found only when every carrier is searched.
    c.patient(QStringLiteral("CLAIQ001"), QStringLiteral("AET00"), QStringLiteral("1950-01-15"),
              QStringLiteral("Male"));
    c.visit(QStringLiteral("2025-09-09"));
    c.line(A, QStringLiteral("99213"), {QStringLiteral("HTN")});
}

} // namespace

DemoPractice::Summary DemoPractice::write(const QString& outDir, const QString& measuresCsv,
                                          bool overwrite, PracticeFormat format)
{
    const PracticeLayout layout(outDir);
    layout.prepare(overwrite);
    // Everything is staged first and moved into place at the end, so a bad code list or a
    // full disk leaves no part of the demo behind.
    const std::unique_ptr<MeasureTableWriter> measures =
        layout.stageMeasureTable(measuresCsv, overwrite, format);
    // The everyday visits come from the built-in measures whatever the measure table holds,
    // so the demo practice is the same with any code list.
    PracticeGenerator generator(builtinMeasureCodes(), seed);
    const std::unique_ptr<PracticeSink> sink =
        makePracticeWriter(format, layout.dictionaryPath(), overwrite);
    PracticeSink& writer = *sink;
    generator.writeCodeTables(writer);
    Cases cases(writer, generator);
    writeCases(cases);
    writeClaimsCases(cases, writer);
    generator.writeTransactions(writer, backgroundRows);
    generator.writePatients(writer);

    Summary summary;
    summary.transactions = writer.transactionCount();
    summary.measureRows = measures->rowCount();
    writer.commit();
    measures->commit();
    layout.writeRegistry(overwrite);
    return summary;
}
