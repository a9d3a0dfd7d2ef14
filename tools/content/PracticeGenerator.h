#pragma once

#include "MeasureCode.h"
#include "SplitMix64.h"

#include <QDate>
#include <QPair>
#include <QStringList>
#include <QVector>

class PracticeSink;
struct TransactionRow;

// Writes a practice's rows from a seed: the same measures and seed give the same rows on every
// machine. Diagnosis and procedure codes are drawn mostly from the measures' own ICD-10 and
// CPT codes, so that many rows are candidates. Rows are written as they are made, never held.
class PracticeGenerator
{
public:
    // Transactions fall on the days of 2015 and 2016.
    static constexpr int firstYear = 2015;
    static constexpr int dayCount = 731; // 2015-01-01 .. 2016-12-31

    PracticeGenerator(const QVector<MeasureCode>& measures, quint64 seed);

    // MWINS and MWDIA: the carriers, every ICD-10 code the measures list (as the practice's
    // own code), the practice's older codes, everyday codes and codes without an ICD-10 code.
    void writeCodeTables(PracticeSink& writer) const;

    // Exactly `rows` MWTRN rows in date order with their MWCLA claims, for about rows / 20
    // patients: visits of one to four charge lines (types A to H) with one to eight
    // diagnoses, a few blank diagnosis columns, payments and adjustments (types I and later).
    // A few visits are billed by telehealth (place of service 02 or 10, modifier 95 or GT) or
    // at another place; some visit lines carry modifier 25. These are drawn from each claim's
    // own stream, so the other values of the rows do not depend on them.
    // The rows fall on `days` days from `first` (by default 2015 and 2016).
    void writeTransactions(PracticeSink& writer, qint64 rows);
    void writeTransactions(PracticeSink& writer, qint64 rows, const QDate& first, int days);
    // MWPAT: every patient the transactions written so far name, with a name, a date of birth
    // (ages 0 to 95 in 2025) and a sex, each drawn from the patient's own stream.
    void writePatients(PracticeSink& writer) const;

    // Numbers not yet used, for rows written beside the generated ones.
    qint64 takeClaimNumber() { return m_nextClaim++; }
    qint64 takeCaseNumber() { return m_nextCase++; }

    static QString dateText(int day); // day 0 is 1 January 2015

private:
    struct Patient
    {
        QString chart;
        qint64 caseNumber;
        QString carrier;
        QStringList conditions;
    };
    Patient patient(qint64 index, qint64 caseBase) const;
    QString drawDiagnosis(SplitMix64& rng) const;
    void fillDiagnoses(SplitMix64& rng, const Patient& p, TransactionRow& row) const;

    quint64 m_seed;
    SplitMix64 m_rng;
    QStringList m_qualifying; // practice codes whose ICD-10 code a measure lists
    QStringList m_everyday;
    QStringList m_withoutIcd10;
    QStringList m_withoutRow;
    QStringList m_visitCodes;   // office visit codes the measures list
    QStringList m_measureProcs; // every CPT code the measures list
    QStringList m_everydayProcs;
    QStringList m_carriers;
    QVector<QPair<QString, QString>> m_measureDiagnoses; // ICD-10 code, topic
    qint64 m_nextClaim = 1;
    qint64 m_nextCase = 1;
    qint64 m_patientCount = 0; // patients named by the transactions written so far
};
