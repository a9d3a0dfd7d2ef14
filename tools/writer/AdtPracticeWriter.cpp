/*
 * Writes a practice in the Advantage table layout. The constructor declares the columns of five
 * tables, and each add method turns one row into a record whose values follow those columns in
 * order. commit saves MWTRN, MWCLA, MWINS, MWDIA and MWPAT beside the dictionary and then writes
 * the dictionary naming them. Adding or moving a column means changing the matching add method's
 * value list in step.
 */
#include "AdtPracticeWriter.h"

#include "AdtDictionaryWriter.h"
#include "AdtFormat.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

// An ISO date text as a date value; empty text is NULL.
QVariant date(const QString& iso)
{
    // Empty text gives a null value, so an unset date is stored as NULL. Text that is not an ISO
    // date gives an invalid QDate instead.
    if (iso.isEmpty())
        return QVariant();
    return QDate::fromString(iso, Qt::ISODate);
}

} // namespace

AdtPracticeWriter::AdtPracticeWriter(const QString& dictionaryPath, bool overwrite)
    : m_dictionaryPath(dictionaryPath), m_overwrite(overwrite)
{
    AdtTableWriter& t = m_transactions;
    // Entry Number is filled by addTransaction from m_entries, not left empty.
    t.addField(QStringLiteral("Entry Number"), Adt::AutoInc);
    t.addField(QStringLiteral("Chart Number"), Adt::Character, 8);
    t.addField(QStringLiteral("Case Number"), Adt::Integer);
    t.addField(QStringLiteral("Date From"), Adt::Date);
    t.addField(QStringLiteral("Date To"), Adt::Date);
    t.addField(QStringLiteral("Transaction Type"), Adt::Character, 3);
    t.addField(QStringLiteral("Procedure Code"), Adt::Character, 10);
    t.addField(QStringLiteral("Modifier 1"), Adt::Character, 2);
    t.addField(QStringLiteral("Modifier 2"), Adt::Character, 2);
    t.addField(QStringLiteral("Modifier 3"), Adt::Character, 2);
    t.addField(QStringLiteral("Modifier 4"), Adt::Character, 2);
    t.addField(QStringLiteral("Units"), Adt::Double);
    t.addField(QStringLiteral("Amount"), Adt::Money);
    t.addField(QStringLiteral("Place of Service"), Adt::Character, 2);
    t.addField(QStringLiteral("Attending Provider"), Adt::Character, 5);
    t.addField(QStringLiteral("Claim Number"), Adt::Integer);
    // There are eight diagnosis columns. addTransaction fills them from row.diagnosis in order,
    // between Claim Number and Date Created.
    for (const char* name :
         {"Diagnosis Code 1", "Diagnosis Code 2", "Diagnosis Code 3", "Diagnosis Code 4",
          "Diagnosis_Code5", "Diagnosis_Code6", "Diagnosis_Code7", "Diagnosis_Code8"})
        t.addField(QString::fromLatin1(name), Adt::Character, 8);
    // Date Created receives the row's Date From.
    t.addField(QStringLiteral("Date Created"), Adt::Date);

    m_claims.addField(QStringLiteral("Claim Number"), Adt::AutoInc);
    m_claims.addField(QStringLiteral("Chart Number"), Adt::Character, 8);
    m_claims.addField(QStringLiteral("Case Number"), Adt::Integer);
    m_claims.addField(QStringLiteral("Insurance Carrier 1"), Adt::Character, 5);
    m_claims.addField(QStringLiteral("Insurance Carrier 2"), Adt::Character, 5);
    m_claims.addField(QStringLiteral("Date Created"), Adt::Date);

    m_carriers.addField(QStringLiteral("Code"), Adt::Character, 5);
    m_carriers.addField(QStringLiteral("Name"), Adt::Character, 60);
    m_carriers.addField(QStringLiteral("City"), Adt::Character, 30);
    m_carriers.addField(QStringLiteral("State"), Adt::Character, 2);
    m_carriers.addField(QStringLiteral("Type"), Adt::Character, 30);

    m_diagnoses.addField(QStringLiteral("Code 1"), Adt::Character, 8);
    m_diagnoses.addField(QStringLiteral("Description"), Adt::Character, 80);
    m_diagnoses.addField(QStringLiteral("Code 2"), Adt::Character, 8);
    m_diagnoses.addField(QStringLiteral("Code 3"), Adt::Character, 8);

    m_patients.addField(QStringLiteral("Chart Number"), Adt::Character, 8);
    m_patients.addField(QStringLiteral("Last Name"), Adt::Character, 20);
    m_patients.addField(QStringLiteral("First Name"), Adt::Character, 12);
    m_patients.addField(QStringLiteral("Date of Birth"), Adt::Date);
    m_patients.addField(QStringLiteral("Sex"), Adt::Character, 6);
}

void AdtPracticeWriter::addTransaction(const TransactionRow& row)
{
    // Incremented first, so entry numbers start at 1 and count the transactions this writer
    // received.
    ++m_entries;
    // Date To falls back to Date From when empty, so every line gets an end date.
    QList<QVariant> values{m_entries,
                           row.chartNumber,
                           row.caseNumber,
                           date(row.dateFrom),
                           date(row.dateTo.isEmpty() ? row.dateFrom : row.dateTo),
                           row.transactionType,
                           row.procedureCode,
                           row.modifier,
                           row.modifier2,
                           row.modifier3,
                           row.modifier4,
                           row.units,
                           row.amount,
                           row.placeOfService,
                           row.attendingProvider,
                           row.claimNumber};
    // One value per diagnosis column, empty codes included, which keeps Date Created in the last
    // column.
    for (const QString& code : row.diagnosis)
        values.append(code);
    values.append(date(row.dateFrom));
    m_transactions.addRecord(values);
}

void AdtPracticeWriter::addClaim(const ClaimRow& row)
{
    // The row's own claim number goes into the AutoInc column, so it matches the Claim Number of
    // that claim's transactions.
    m_claims.addRecord({row.claimNumber, row.chartNumber, row.caseNumber, row.carrier1,
                        row.carrier2, date(row.dateCreated)});
}

void AdtPracticeWriter::addCarrier(const CarrierRow& row)
{
    m_carriers.addRecord({row.code, row.name, row.city, row.state, row.type});
}

void AdtPracticeWriter::addDiagnosis(const DiagnosisRow& row)
{
    m_diagnoses.addRecord({row.code1, row.description, row.code2, row.code3});
}

void AdtPracticeWriter::addPatient(const PatientRow& row)
{
    m_patients.addRecord(
        {row.chartNumber, row.lastName, row.firstName, date(row.dateOfBirth), row.sex});
}

void AdtPracticeWriter::commit()
{
    const QDir folder = QFileInfo(m_dictionaryPath).absoluteDir();
    // Tables are saved before the dictionary, so if a save throws, no dictionary naming the tables
    // is written.
    m_transactions.save(folder.filePath(QStringLiteral("MWTRN.ADT")), m_overwrite);
    m_claims.save(folder.filePath(QStringLiteral("MWCLA.ADT")), m_overwrite);
    m_carriers.save(folder.filePath(QStringLiteral("MWINS.ADT")), m_overwrite);
    m_diagnoses.save(folder.filePath(QStringLiteral("MWDIA.ADT")), m_overwrite);
    m_patients.save(folder.filePath(QStringLiteral("MWPAT.ADT")), m_overwrite);
    // The dictionary lists the tables in this order, so they get object IDs 2 to 6.
    writeAdtDictionary(m_dictionaryPath,
                       {{QStringLiteral("MWTRN"), QStringLiteral(".\\MWTRN.ADT")},
                        {QStringLiteral("MWCLA"), QStringLiteral(".\\MWCLA.ADT")},
                        {QStringLiteral("MWINS"), QStringLiteral(".\\MWINS.ADT")},
                        {QStringLiteral("MWDIA"), QStringLiteral(".\\MWDIA.ADT")},
                        {QStringLiteral("MWPAT"), QStringLiteral(".\\MWPAT.ADT")}});
}
