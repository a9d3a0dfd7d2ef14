/*
 * Fills the practice's data dictionary, a SQLite file kept under its StagedFile's temporary name.
 * The constructor creates the tables, opens one transaction and prepares one insert for each
 * table. Each add call binds a row's fields and runs that table's insert. commit() builds the
 * indexes, ends the transaction, closes the database and moves the file into place. Text values
 * lose their trailing blanks before they are bound, and a counter here supplies each transaction's
 * Entry Number.
 */
#include "PracticeWriter.h"

#include "AppError.h"
#include "PracticeSchema.h"
#include "SqliteUtil.h"

#include <QFileInfo>

namespace {

// Values are stored without trailing blanks.
QByteArray text(const QString& value)
{
    // Only trailing spaces are dropped: "99213  " becomes "99213", while leading blanks and tabs
    // stay.
    int end = int(value.size());
    while (end > 0 && value.at(end - 1) == QLatin1Char(' '))
        --end;
    return QStringView(value).left(end).toUtf8();
}

} // namespace

PracticeWriter::PracticeWriter(const QString& dictionaryPath, bool overwrite)
    : m_staged(dictionaryPath, overwrite)
{
    // m_staged is declared first, so an existing dictionary is refused before any database is
    // opened.
    m_db = std::make_unique<SqliteUtil::Database>(m_staged.tempPath());
    // The staged file is thrown away on any failure, so it needs no journal of its own.
    m_db->exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                              "PRAGMA locking_mode=EXCLUSIVE;"));
    m_db->exec(QString::fromLatin1(PracticeSchema::tables));
    // Every insert until commit() runs inside this one transaction.
    m_db->exec(QStringLiteral("BEGIN"));
    // The dictionary's bare file name is handed to each prepared statement along with its SQL.
    const QString name = QFileInfo(dictionaryPath).fileName();
    m_insertTransaction = std::make_unique<SqliteUtil::Prepared>(
        m_db->handle(),
        QStringLiteral(
            R"(INSERT INTO MWTRN ("Entry Number", "Chart Number", "Case Number", "Date From",
            "Date To", "Transaction Type", "Procedure Code", "Modifier 1", "Units", "Amount",
            "Place of Service", "Attending Provider", "Claim Number", "Diagnosis Code 1",
            "Diagnosis Code 2", "Diagnosis Code 3", "Diagnosis Code 4", "Diagnosis_Code5",
            "Diagnosis_Code6", "Diagnosis_Code7", "Diagnosis_Code8", "Date Created",
            "Modifier 2", "Modifier 3", "Modifier 4")
            VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17,
            ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25))"),
        name);
    m_insertClaim = std::make_unique<SqliteUtil::Prepared>(
        m_db->handle(),
        QStringLiteral(R"(INSERT INTO MWCLA ("Claim Number", "Chart Number", "Case Number",
            "Insurance Carrier 1", "Insurance Carrier 2", "Date Created")
            VALUES (?1, ?2, ?3, ?4, ?5, ?6))"),
        name);
    m_insertCarrier = std::make_unique<SqliteUtil::Prepared>(
        m_db->handle(),
        QStringLiteral(R"(INSERT INTO MWINS ("Code", "Name", "City", "State", "Type")
            VALUES (?1, ?2, ?3, ?4, ?5))"),
        name);
    m_insertPatient = std::make_unique<SqliteUtil::Prepared>(
        m_db->handle(),
        QStringLiteral(R"(INSERT INTO MWPAT ("Chart Number", "Last Name", "First Name",
            "Date of Birth", "Sex") VALUES (?1, ?2, ?3, ?4, ?5))"),
        name);
    m_insertDiagnosis = std::make_unique<SqliteUtil::Prepared>(
        m_db->handle(),
        QStringLiteral(R"(INSERT INTO MWDIA ("Code 1", "Description", "Code 2", "Code 3")
            VALUES (?1, ?2, ?3, ?4))"),
        name);
}

// Members are destroyed in reverse order: the statements go first, then the database, then
// m_staged, which deletes an uncommitted temporary file and its side files.
PracticeWriter::~PracticeWriter() = default;

void PracticeWriter::addTransaction(const TransactionRow& row)
{
    SqliteUtil::Prepared& s = *m_insertTransaction;
    // The Entry Number is one past the count. The count rises only after execute() succeeds, so a
    // failed insert never skips a number; for example, the third successful row gets 3.
    s.bindInt(1, m_entries + 1);
    s.bindText(2, text(row.chartNumber));
    s.bindInt(3, row.caseNumber);
    s.bindText(4, text(row.dateFrom));
    // An empty dateTo stores the same date as dateFrom.
    s.bindText(5, text(row.dateTo.isEmpty() ? row.dateFrom : row.dateTo));
    s.bindText(6, text(row.transactionType));
    s.bindText(7, text(row.procedureCode));
    s.bindText(8, text(row.modifier));
    s.bindDouble(9, row.units);
    s.bindDouble(10, row.amount);
    s.bindText(11, text(row.placeOfService));
    s.bindText(12, text(row.attendingProvider));
    s.bindInt(13, row.claimNumber);
    // Diagnosis slots 0 to 7 fill parameters 14 to 21.
    for (int i = 0; i < 8; ++i)
        s.bindText(14 + i, text(row.diagnosis[size_t(i)]));
    // "Date Created" is given the service start date.
    s.bindText(22, text(row.dateFrom));
    s.bindText(23, text(row.modifier2));
    s.bindText(24, text(row.modifier3));
    s.bindText(25, text(row.modifier4));
    s.execute();
    ++m_entries;
}

void PracticeWriter::addClaim(const ClaimRow& row)
{
    SqliteUtil::Prepared& s = *m_insertClaim;
    s.bindInt(1, row.claimNumber);
    s.bindText(2, text(row.chartNumber));
    s.bindInt(3, row.caseNumber);
    s.bindText(4, text(row.carrier1));
    s.bindText(5, text(row.carrier2));
    s.bindText(6, text(row.dateCreated));
    s.execute();
}

void PracticeWriter::addCarrier(const CarrierRow& row)
{
    SqliteUtil::Prepared& s = *m_insertCarrier;
    s.bindText(1, text(row.code));
    s.bindText(2, text(row.name));
    s.bindText(3, text(row.city));
    s.bindText(4, text(row.state));
    s.bindText(5, text(row.type));
    s.execute();
}

void PracticeWriter::addDiagnosis(const DiagnosisRow& row)
{
    SqliteUtil::Prepared& s = *m_insertDiagnosis;
    s.bindText(1, text(row.code1));
    s.bindText(2, text(row.description));
    s.bindText(3, text(row.code2));
    s.bindText(4, text(row.code3));
    s.execute();
}

void PracticeWriter::addPatient(const PatientRow& row)
{
    SqliteUtil::Prepared& s = *m_insertPatient;
    s.bindText(1, text(row.chartNumber));
    s.bindText(2, text(row.lastName));
    s.bindText(3, text(row.firstName));
    // An unknown date of birth is stored as NULL, unlike other empty fields, which go in as blank
    // text.
    if (row.dateOfBirth.isEmpty())
        s.bindNull(4);
    else
        s.bindText(4, text(row.dateOfBirth));
    s.bindText(5, text(row.sex));
    s.execute();
}

void PracticeWriter::commit()
{
    // The indexes are built only once all rows are in. With Keys::Unique, a repeated claim,
    // carrier or diagnosis key fails here, and nothing is moved into place.
    m_db->exec(PracticeSchema::indexes(PracticeSchema::Keys::Unique));
    m_db->exec(QStringLiteral("COMMIT"));
    // The statements are released first so the database has no live statements when it closes.
    m_insertTransaction.reset();
    m_insertClaim.reset();
    m_insertCarrier.reset();
    m_insertDiagnosis.reset();
    m_insertPatient.reset();
    m_db->close();
    // The file is moved under its final name only after the database is closed.
    m_staged.commit();
}
