#pragma once

#include "StagedFile.h"

#include <QString>
#include <array>
#include <memory>

class SqliteFile;
class SqliteStatement;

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
    QString modifier;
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

// Writes a practice's data dictionary (mwddf.add): one SQLite database with the tables MWTRN,
// MWCLA, MWINS and MWDIA and their indexes. Rows go in through prepared statements inside one
// transaction; the file only appears under its name when commit() succeeds, and a writer
// destroyed before that leaves nothing behind. Errors raise AppError or DatabaseError.
class PracticeWriter
{
public:
    // dictionaryPath's folder must exist. An existing dictionary is replaced only with
    // overwrite.
    PracticeWriter(const QString& dictionaryPath, bool overwrite);
    ~PracticeWriter();
    PracticeWriter(const PracticeWriter&) = delete;
    PracticeWriter& operator=(const PracticeWriter&) = delete;

    // Transactions are numbered 1, 2, ... in the order they are added ("Entry Number").
    void addTransaction(const TransactionRow& row);
    void addClaim(const ClaimRow& row);
    void addCarrier(const CarrierRow& row);
    void addDiagnosis(const DiagnosisRow& row);
    qint64 transactionCount() const { return m_entries; }

    // Builds the indexes, commits and moves the file into place.
    void commit();

private:
    StagedFile m_staged;
    std::unique_ptr<SqliteFile> m_db;
    std::unique_ptr<SqliteStatement> m_insertTransaction;
    std::unique_ptr<SqliteStatement> m_insertClaim;
    std::unique_ptr<SqliteStatement> m_insertCarrier;
    std::unique_ptr<SqliteStatement> m_insertDiagnosis;
    qint64 m_entries = 0;
};
