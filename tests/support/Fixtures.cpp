/*
 * Builds SQLite databases for tests: a practice file holding transactions, claims, carriers and
 * diagnoses, a measure-code table file, and a subfolder holding one such table, plus helpers that
 * run a statement on a file or read rows from it. Each writer removes the target file, creates the
 * schema, then inserts every row between BEGIN and COMMIT through Db::insert, which binds values
 * by position. Db is a thin subclass of SqliteUtil::Database that adds only that insert.
 */
#include "Fixtures.h"
#include "SqlRows.h"

#include "PracticeSchema.h"
#include "SqliteUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <stdexcept>

namespace Fixtures {
namespace {

// A fixture file: the project's SQLite helper, with the few values fixtures insert.
class Db : public SqliteUtil::Database
{
public:
    using Database::Database;

    // Runs an INSERT with ?1.. bound from values (qint64 -> integer, anything else -> text).
    void insert(const QString& sql, const QVariantList& values)
    {
        SqliteUtil::Prepared stmt(handle(), sql, path());
        // SQLite parameters are numbered from 1, so value i binds to ?(i+1).
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values.at(i);
            // Only a qint64 is bound as an integer; a plain int QVariant is bound as text, so
            // QVariant(qint64(5)) stores 5 and QVariant(5) stores "5".
            if (v.typeId() == QMetaType::LongLong)
                stmt.bindInt(i + 1, v.toLongLong());
            else
                stmt.bindText(i + 1, v.toString());
        }
        stmt.execute();
    }
};

QString quotedName(const QString& name)
{
    // Embedded double quotes are doubled and the whole name is wrapped, so a"b becomes "a""b";
    // this lets table names taken from file names be used as identifiers.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

QString writePracticeDictionary(const QString& folder, const Practice& practice)
{
    const QString path = QDir(folder).filePath(QStringLiteral("mwddf.add"));
    // Removing the file first means that each call starts from an empty database.
    QFile::remove(path);
    Db db(path);
    db.exec(QString::fromLatin1(PracticeSchema::tables));
    db.exec(PracticeSchema::indexes(PracticeSchema::Keys::Repeated));
    // One transaction covers every insert, so the file is committed only once all rows are in.
    db.exec(QStringLiteral("BEGIN"));
    for (const Transaction& t : practice.transactions) {
        QVariantList values{t.chartNumber, t.caseNumber,      t.claimNumber,
                            t.dateFrom,    t.transactionType, t.procedureCode};
        // Diagnoses are padded or cut to exactly eight values; QList::value returns a default
        // value past the end, and that value is bound as text.
        for (int i = 0; i < 8; ++i)
            values << t.diagnoses.value(i);
        db.insert(QStringLiteral(
                      R"(INSERT INTO MWTRN ("Chart Number", "Case Number", "Claim Number",
                         "Date From", "Transaction Type", "Procedure Code", "Diagnosis Code 1",
                         "Diagnosis Code 2", "Diagnosis Code 3", "Diagnosis Code 4",
                         "Diagnosis_Code5", "Diagnosis_Code6", "Diagnosis_Code7",
                         "Diagnosis_Code8")
                         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14))"),
                  values);
    }
    for (const Claim& c : practice.claims)
        db.insert(QStringLiteral(R"(INSERT INTO MWCLA ("Claim Number", "Insurance Carrier 1")
                                    VALUES (?1, ?2))"),
                  {c.claimNumber, c.insuranceCarrier1});
    for (const Carrier& c : practice.carriers)
        db.insert(QStringLiteral(R"(INSERT INTO MWINS ("Code", "Name") VALUES (?1, ?2))"),
                  {c.code, c.name});
    for (const Diagnosis& dia : practice.diagnoses)
        db.insert(QStringLiteral(R"(INSERT INTO MWDIA ("Code 1", "Code 3") VALUES (?1, ?2))"),
                  {dia.code1, dia.code3});
    db.exec(QStringLiteral("COMMIT"));
    return path;
}

QString writeMeasureTable(const QString& filePath, const QList<MeasureCode>& codes, bool withIndex)
{
    QString table = QFileInfo(filePath).fileName();
    // The table is named after the file with ".adt" removed in any letter case, so Codes.ADT gives
    // the table Codes; any other extension stays in the name.
    if (table.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        table.chop(4);
    QFile::remove(filePath);
    Db db(filePath);
    const QString t = quotedName(table);
    // RTRIM collation makes comparisons ignore trailing spaces in every column.
    db.exec(QStringLiteral(R"(CREATE TABLE %1 (
        "Measure" TEXT COLLATE RTRIM NOT NULL,
        "PQRS Topic" TEXT COLLATE RTRIM NOT NULL DEFAULT '',
        "Coding System" TEXT COLLATE RTRIM NOT NULL,
        "Code" TEXT COLLATE RTRIM NOT NULL))")
                .arg(t));
    if (withIndex)
        db.exec(
            QStringLiteral(R"(CREATE INDEX "CODING SYSTEM;CODE" ON %1 ("Coding System", "Code"))")
                .arg(t));
    db.exec(QStringLiteral("BEGIN"));
    for (const MeasureCode& c : codes)
        db.insert(
            QStringLiteral(R"(INSERT INTO %1 ("Measure", "PQRS Topic", "Coding System", "Code")
                                    VALUES (?1, ?2, ?3, ?4))")
                .arg(t),
            {c.measure, c.topic, c.codingSystem, c.code});
    db.exec(QStringLiteral("COMMIT"));
    return filePath;
}

QString writeCompanionFolder(const QString& root, const QList<MeasureCode>& codes,
                             const QString& fileName)
{
    const QString folder = QDir(root).filePath(QStringLiteral("Kestrowan"));
    // mkpath also succeeds when the folder already exists; failing to create it throws.
    if (!QDir().mkpath(folder))
        throw std::runtime_error(("cannot create " + folder).toStdString());
    writeMeasureTable(QDir(folder).filePath(fileName), codes);
    // The returned path ends with a slash.
    return folder + QLatin1Char('/');
}

void execSql(const QString& filePath, const QString& sql)
{
    Db(filePath).exec(sql);
}

QStringList querySql(const QString& filePath, const QString& sql, const QString& null)
{
    // The file is opened read-only, so a query cannot change the fixture.
    Db db(filePath, Db::Mode::ReadOnly);
    return sqlRows(db.handle(), sql, null);
}

} // namespace Fixtures
