#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Fixture files for tests, laid out as the program reads them: a practice data dictionary
// (one SQLite file, tables MWTRN, MWCLA, MWINS, MWDIA) and a companion folder holding the
// measure table. Every helper throws std::runtime_error when it cannot write.
namespace Fixtures {

struct Transaction
{
    QString dateFrom; // ISO date, "2016-03-01"
    QString chartNumber;
    qint64 caseNumber = 0;
    qint64 claimNumber = 0;
    QString transactionType = QStringLiteral("A");
    QString procedureCode;
    // "Diagnosis Code 1" to "Diagnosis_Code8" in order; missing ones are empty.
    QStringList diagnoses;
};

struct Claim
{
    qint64 claimNumber = 0;
    QString insuranceCarrier1;
};

struct Carrier
{
    QString code;
    QString name;
};

struct Diagnosis
{
    QString code1; // the practice's code
    QString code3; // its ICD-10 code
};

struct MeasureCode
{
    QString measure;
    QString topic;
    QString codingSystem; // "I10" or "C4"
    QString code;
};

struct Practice
{
    QList<Transaction> transactions;
    QList<Claim> claims;
    QList<Carrier> carriers;
    QList<Diagnosis> diagnoses;
};

// Writes <folder>/mwddf.add with the four tables and their indexes ("Claim Number" on MWCLA,
// "Code" on MWINS, "Code 1" on MWDIA); returns the file's path. The folder must exist.
QString writePracticeDictionary(const QString& folder, const Practice& practice);

// Writes a measure table file (a table named after the file, without ".adt"). withIndex false
// leaves out the index on "Coding System", "Code". Returns filePath.
QString writeMeasureTable(const QString& filePath, const QList<MeasureCode>& codes,
                          bool withIndex = true);

// Creates <root>/Kestrowan/ with the measure table <fileName> in it; returns the folder path
// ending in a separator, as the program's connect path is.
QString writeCompanionFolder(const QString& root, const QList<MeasureCode>& codes,
                             const QString& fileName = QStringLiteral("2016PQRSMeasures.adt"));

// Runs SQL on a SQLite file, creating it if needed: for fixtures the helpers above don't make.
void execSql(const QString& filePath, const QString& sql);

// A query on a SQLite file, opened read-only: a row's values as text joined by '|', nulls as
// the null text.
QStringList querySql(const QString& filePath, const QString& sql,
                     const QString& null = QStringLiteral("<null>"));

// The message of the exception of type E that f throws; "<no error>" when it throws none.
template <typename E, typename F> QString messageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace Fixtures
