#pragma once

#include "PracticeSink.h"
#include "StagedFile.h"

#include <QString>
#include <array>
#include <memory>

namespace SqliteUtil {
class Database;
class Prepared;
} // namespace SqliteUtil

// Writes a practice's data dictionary (mwddf.add): one SQLite database with the tables MWTRN,
// MWCLA, MWINS, MWDIA and MWPAT and their indexes. Rows go in through prepared statements inside
// one transaction; the file only appears under its name when commit() succeeds, and a writer
// destroyed before that leaves nothing behind. Errors raise AppError or DatabaseError.
class PracticeWriter : public PracticeSink
{
public:
    // dictionaryPath's folder must exist. An existing dictionary is replaced only with
    // overwrite.
    PracticeWriter(const QString& dictionaryPath, bool overwrite);
    ~PracticeWriter() override;
    PracticeWriter(const PracticeWriter&) = delete;
    PracticeWriter& operator=(const PracticeWriter&) = delete;

    void addTransaction(const TransactionRow& row) override;
    void addClaim(const ClaimRow& row) override;
    void addCarrier(const CarrierRow& row) override;
    void addDiagnosis(const DiagnosisRow& row) override;
    void addPatient(const PatientRow& row) override;
    qint64 transactionCount() const override { return m_entries; }

    // Builds the indexes, commits and moves the file into place.
    void commit() override;

private:
    StagedFile m_staged;
    std::unique_ptr<SqliteUtil::Database> m_db;
    std::unique_ptr<SqliteUtil::Prepared> m_insertTransaction;
    std::unique_ptr<SqliteUtil::Prepared> m_insertClaim;
    std::unique_ptr<SqliteUtil::Prepared> m_insertCarrier;
    std::unique_ptr<SqliteUtil::Prepared> m_insertDiagnosis;
    std::unique_ptr<SqliteUtil::Prepared> m_insertPatient;
    qint64 m_entries = 0;
};
