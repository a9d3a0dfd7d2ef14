#pragma once

#include "PracticeSink.h"

#include <QVector>

// Code tables a demo or generated practice shares: its insurance carriers and the diagnosis
// codes of its own that are not plain ICD-10 codes from a measure list.
namespace PracticeCodes {

QVector<CarrierRow> carriers();

// Older practice codes (ICD-9 style and abbreviations) mapped to an ICD-10 code that measures
// list, e.g. "250.00" -> E11.9 and "HTN" -> I10.
QVector<DiagnosisRow> mappedLegacyCodes();
// Everyday diagnoses that no measure lists (hyperlipidaemia, URI, back pain, ...).
QVector<DiagnosisRow> everydayCodes();
// Codes the practice keeps without an ICD-10 code ("Code 3" empty).
QVector<DiagnosisRow> codesWithoutIcd10();
// Codes that appear on transactions but have no row in MWDIA.
QStringList codesWithoutDiagnosisRow();

// Procedure codes of the office's own work that no measure lists (labs, ECG, supplies).
QStringList everydayProcedures();
// Payment and adjustment codes by transaction type (I and later).
struct PaymentCode
{
    const char* type;
    const char* code;
};
QVector<PaymentCode> paymentCodes();

} // namespace PracticeCodes
