#pragma once

#include <QString>
#include <array>

// One line of the transactions table MWTRN. Dates are ISO texts (YYYY-MM-DD). Transaction
// types A to H are charges; I and later are payments and adjustments.
struct TransactionRow
{
    QString dateFrom;
    QString dateTo; // empty: the same as dateFrom
    QString chartNumber;
    qint64 caseNumber = 0;
    qint64 claimNumber = 0;
    std::array<QString, 8> diagnosis; // "Diagnosis Code 1" .. "Diagnosis_Code8"
    QString transactionType;
    QString procedureCode;
    QString modifier; // "Modifier 1"
    QString modifier2;
    QString modifier3;
    QString modifier4;
    double units = 1;
    double amount = 0;
    QString placeOfService;
    QString attendingProvider;
};

// One claim of MWCLA. An empty carrier means the claim has no insurance carrier.
struct ClaimRow
{
    qint64 claimNumber = 0;
    QString chartNumber;
    qint64 caseNumber = 0;
    QString carrier1;
    QString carrier2;
    QString dateCreated;
};

// One insurance carrier of MWINS.
struct CarrierRow
{
    QString code;
    QString name;
    QString city;
    QString state;
    QString type;
};

// One of the practice's diagnosis codes (MWDIA): "Code 1" is the practice's own code, "Code 3"
// its ICD-10 code (empty when the practice never mapped it).
struct DiagnosisRow
{
    QString code1;
    QString description;
    QString code2;
    QString code3;
};

// One patient of MWPAT. The date of birth is an ISO text (empty: not known); the sex as the
// practice writes it, "Male"/"Female" or "M"/"F".
struct PatientRow
{
    QString chartNumber;
    QString firstName;
    QString lastName;
    QString dateOfBirth;
    QString sex;
};

// Where a written practice's rows go: the stand-in dictionary (PracticeWriter) or the genuine
// layout (AdtPracticeWriter). Nothing appears under the final names before commit().
class PracticeSink
{
public:
    virtual ~PracticeSink() = default;
    // Transactions are numbered 1, 2, ... in the order they are added ("Entry Number").
    virtual void addTransaction(const TransactionRow& row) = 0;
    virtual void addClaim(const ClaimRow& row) = 0;
    virtual void addCarrier(const CarrierRow& row) = 0;
    virtual void addDiagnosis(const DiagnosisRow& row) = 0;
    virtual void addPatient(const PatientRow& row) = 0;
    virtual qint64 transactionCount() const = 0;
    virtual void commit() = 0;
};
