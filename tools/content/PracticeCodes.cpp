/*
 * Supplies fixed code tables for a demo or generated practice: carriers, diagnosis rows in three
 * groups, codes with no diagnosis row, office procedures and payment codes. Each function builds a
 * new container from literals on every call, so callers share no state and may call them in any
 * order. The diagnosis groups go through rows, which turns compact triples into DiagnosisRow
 * values.
 */
#include "PracticeCodes.h"

namespace {

// Each triple becomes a DiagnosisRow of four strings: its first and second entries fill the first
// two, its third entry fills the fourth, and the third is always left empty. A triple with an
// empty third entry, as in codesWithoutIcd10, gives an empty fourth field.
QVector<DiagnosisRow> rows(std::initializer_list<std::array<const char*, 3>> list)
{
    QVector<DiagnosisRow> out;
    for (const auto& r : list)
        out.append({QString::fromLatin1(r[0]), QString::fromLatin1(r[1]), QString(),
                    QString::fromLatin1(r[2])});
    return out;
}

} // namespace

namespace PracticeCodes {

QVector<CarrierRow> carriers()
{
    // Each carrier is five strings; MED00 and HUM00 both end in Medicare. DemoPractice uses MED00
    // as the default carrier of its case patients and AET00 for the claim found only when every
    // carrier is searched.
    return {
        {QStringLiteral("MED00"), QStringLiteral("Medicare Part B"), QStringLiteral("Nashville"),
         QStringLiteral("TN"), QStringLiteral("Medicare")},
        {QStringLiteral("MCD00"), QStringLiteral("Medicaid"), QStringLiteral("Nashville"),
         QStringLiteral("TN"), QStringLiteral("Medicaid")},
        {QStringLiteral("BCB00"), QStringLiteral("Blue Cross Blue Shield"),
         QStringLiteral("Chattanooga"), QStringLiteral("TN"), QStringLiteral("Group Health Plan")},
        {QStringLiteral("AET00"), QStringLiteral("Aetna"), QStringLiteral("Hartford"),
         QStringLiteral("CT"), QStringLiteral("Group Health Plan")},
        {QStringLiteral("UHC00"), QStringLiteral("UnitedHealthcare"), QStringLiteral("Minneapolis"),
         QStringLiteral("MN"), QStringLiteral("Group Health Plan")},
        {QStringLiteral("CIG00"), QStringLiteral("Cigna"), QStringLiteral("Bloomfield"),
         QStringLiteral("CT"), QStringLiteral("Group Health Plan")},
        {QStringLiteral("HUM00"), QStringLiteral("Humana Medicare Advantage"),
         QStringLiteral("Louisville"), QStringLiteral("KY"), QStringLiteral("Medicare")},
        {QStringLiteral("TRI00"), QStringLiteral("Tricare"), QStringLiteral("Nashville"),
         QStringLiteral("TN"), QStringLiteral("Champus")},
    };
}

QVector<DiagnosisRow> mappedLegacyCodes()
{
    // DemoPractice relies on these mappings: its hypertension cases bill 401.1 and HTN, both
    // mapped to I10 here, and its diabetes cases bill 250.00, 250.02 and DM2.
    return rows({
        {"250.00", "Diabetes mellitus type II, controlled", "E11.9"},
        {"250.02", "Diabetes mellitus type II, uncontrolled", "E11.65"},
        {"DM2", "Type 2 diabetes mellitus", "E11.9"},
        {"401.1", "Essential hypertension, benign", "I10"},
        {"HTN", "Essential hypertension", "I10"},
        {"414.01", "Coronary atherosclerosis of native coronary artery", "I25.10"},
        {"427.31", "Atrial fibrillation", "I48.91"},
        {"496", "Chronic airway obstruction", "J44.9"},
    });
}

QVector<DiagnosisRow> everydayCodes()
{
    return rows({
        {"E78.5", "Hyperlipidemia, unspecified", "E78.5"},
        {"272.4", "Hyperlipidemia", "E78.5"},
        {"J06.9", "Acute upper respiratory infection", "J06.9"},
        {"M54.5", "Low back pain", "M54.5"},
        {"Z00.00", "General adult medical examination", "Z00.00"},
        {"Z23", "Encounter for immunization", "Z23"},
        {"F17.210", "Nicotine dependence, cigarettes", "F17.210"},
        {"Z72.0", "Tobacco use", "Z72.0"},
        {"E66.9", "Obesity, unspecified", "E66.9"},
        {"N39.0", "Urinary tract infection", "N39.0"},
        {"R05", "Cough", "R05"},
        {"K21.9", "Gastro-esophageal reflux disease", "K21.9"},
        {"J45.909", "Asthma, uncomplicated", "J45.909"},
        {"M17.11", "Primary osteoarthritis, right knee", "M17.11"},
    });
}

QVector<DiagnosisRow> codesWithoutIcd10()
{
    // DemoPractice writes 250.01 and V70.0 on lines to check that a code with an empty ICD-10
    // entry gives no candidate; OBES sits beside E66.9 in everydayCodes without a mapping.
    return rows({
        {"V70.0", "Routine general medical examination", ""},
        {"250.01", "Diabetes mellitus type I", ""},
        {"OBES", "Obesity", ""},
    });
}

QStringList codesWithoutDiagnosisRow()
{
    // Returned as bare codes because there is no row to build; DemoPractice writes 786.50 on lines
    // for that case.
    return {QStringLiteral("786.50"), QStringLiteral("HBP"), QStringLiteral("719.46")};
}

QStringList everydayProcedures()
{
    return {QStringLiteral("36415"), QStringLiteral("85025"), QStringLiteral("80053"),
            QStringLiteral("80061"), QStringLiteral("83036"), QStringLiteral("93000"),
            QStringLiteral("81002"), QStringLiteral("90471"), QStringLiteral("90658"),
            QStringLiteral("71020"), QStringLiteral("94010"), QStringLiteral("20610"),
            QStringLiteral("85610"), QStringLiteral("99070")};
}

QVector<PaymentCode> paymentCodes()
{
    return {{"I", "INSPAY"}, {"J", "COPAY"}, {"K", "CHKPAY"}, {"L", "CCPAY"}, {"M", "ADJ"}};
}

} // namespace PracticeCodes
