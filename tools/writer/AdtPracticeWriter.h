#pragma once

#include "AdtTableWriter.h"
#include "PracticeSink.h"

#include <QString>

// Writes a practice in the genuine layout: the data dictionary mwddf.add whose Table objects name
// MWTRN.ADT, MWCLA.ADT, MWINS.ADT, MWDIA.ADT and MWPAT.ADT in the same folder, with the fields the
// stand-in practice has. Rows are held in memory until commit(), which writes every file through a
// staged file (mode 0600), the dictionary last.
class AdtPracticeWriter : public PracticeSink
{
public:
    // dictionaryPath's folder must exist. Existing files are replaced only with overwrite.
    AdtPracticeWriter(const QString& dictionaryPath, bool overwrite);

    void addTransaction(const TransactionRow& row) override;
    void addClaim(const ClaimRow& row) override;
    void addCarrier(const CarrierRow& row) override;
    void addDiagnosis(const DiagnosisRow& row) override;
    void addPatient(const PatientRow& row) override;
    qint64 transactionCount() const override { return m_entries; }
    void commit() override;

private:
    QString m_dictionaryPath;
    bool m_overwrite;
    AdtTableWriter m_transactions;
    AdtTableWriter m_claims;
    AdtTableWriter m_carriers;
    AdtTableWriter m_diagnoses;
    AdtTableWriter m_patients;
    qint64 m_entries = 0;
};
