/*
 * Builds a small practice in a temporary folder and reads back what the program wrote there. The
 * constructor writes three things in order: the practice dictionary, through a writer chosen by
 * format; then the measure table in the same format; then the registry file that points the
 * program at both folders. Each writer commits before the next one starts. The alter methods run
 * raw SQL on the written SQLite files and refuse any other format. The result readers open the
 * SQLite results file. Any failure to read or change a fixture ends the test program through
 * qFatal rather than failing one test.
 */
#include "PracticeFixture.h"

#include "AppError.h"
#include "ClaimsMeasureTable.h"
#include "ClaimsSourceReader.h"
#include "Fixtures.h"
#include "MeasureTableWriter.h"
#include "RegistryFile.h"

#include <QDir>
#include <QTest>

namespace {
// A fixture that cannot be read or changed stops the test program: nothing after it could be
// trusted.
QStringList sqliteRows(const QString& file, const QString& sql)
{
    // The empty null text makes a NULL column an empty field. A row with chart "C1" and a null
    // second column reads "C1|".
    try {
        return Fixtures::querySql(file, sql, QString());
    } catch (const DatabaseError& e) {
        // qFatal ends the process, so the function never falls off its end without a value.
        qFatal("%s", qPrintable(e.message()));
    }
}

void alterFile(const QString& file, const QString& sql)
{
    try {
        // The file already exists here, because the constructor wrote it.
        Fixtures::execSql(file, sql);
    } catch (const DatabaseError& e) {
        qFatal("%s", qPrintable(e.message()));
    }
}

// The check comes before any SQL runs, because files in the other format are no SQLite database;
// what names the calling method in the fatal message.
void requireStandIn(PracticeFormat format, const char* what)
{
    if (format != PracticeFormat::Sqlite)
        qFatal("PracticeFixture::%s runs SQL and works on the SQLite stand-in only; this "
               "fixture is in the genuine layout",
               what);
}
} // namespace

PracticeFixture::PracticeFixture(const QStringList& transactions, PracticeFormat format,
                                 const QStringList& patients)
    : m_format(format)
{
    // The folders come first, because the writers and the registry file expect their folders to
    // exist.
    QDir().mkpath(practiceDir());
    QDir().mkpath(kestrowanDir());
    QDir().mkpath(configDir() + "/kestrowan");

    // The writer is owned here and is destroyed when the constructor returns, after its commit.
    const std::unique_ptr<PracticeSink> writer =
        makePracticeWriter(format, practiceDir() + "/mwddf.add", false);
    PracticeSink& practice = *writer;
    practice.addCarrier({"AET", "Aetna", "Hartford", "CT", "Commercial"});
    practice.addCarrier({"MCR", "Medicare", "Baltimore", "MD", "Medicare"});
    // Claim 300 has an empty first carrier, so a result on it has no carrier name to join.
    practice.addClaim({100, "", 0, "AET", "", "2016-01-01"});
    practice.addClaim({200, "", 0, "MCR", "", "2016-01-01"});
    practice.addClaim({300, "", 0, "", "", "2016-01-01"});
    practice.addDiagnosis({"250.00", "Type 2 diabetes", "", "E11.9"});
    practice.addDiagnosis({"250.02", "Type 2 diabetes, hyperglycemia", "", "E11.65"});
    practice.addDiagnosis({"401.9", "Essential hypertension", "", "I10"});
    practice.addDiagnosis({"V66.7", "Palliative care", "", "Z51.5"});
    // V70.0 has an empty ICD-10 code, so it maps to no measure; 999.9 gets no row at all.
    practice.addDiagnosis({"V70.0", "General examination", "", ""});
    // Each patient needs all five ';' fields, since at() is used on each of them.
    for (const QString& layout : patients) {
        const QStringList f = layout.split(';');
        practice.addPatient({f.at(0), f.at(1), f.at(2), f.at(3), f.at(4)});
    }
    // The first six fields are read with at() and must be present; the diagnosis, place and
    // modifier fields use value() and may be left out.
    for (const QString& layout : transactions) {
        const QStringList f = layout.split(';');
        TransactionRow row;
        row.dateFrom = f.at(0);
        row.chartNumber = f.at(1);
        row.caseNumber = f.at(2).toLongLong();
        row.claimNumber = f.at(3).toLongLong();
        row.transactionType = f.at(4);
        row.procedureCode = f.at(5);
        // Empty parts are skipped, so "-" is the way to leave a column empty and keep the later
        // ones in place. For example, "250.00,-,401.9" fills diagnosis 1 and 3 and leaves 2 empty.
        const QStringList dx = f.value(6).split(',', Qt::SkipEmptyParts);
        for (int i = 0; i < dx.size(); ++i)
            row.diagnosis[size_t(i)] = dx.at(i) == "-" ? QString() : dx.at(i);
        row.placeOfService = f.value(7);
        // value() gives an empty text past the last part. "25/59" sets modifier "25" and modifier2
        // "59" and leaves 3 and 4 empty; a missing field sets all four empty.
        const QStringList modifiers = f.value(8).split('/');
        row.modifier = modifiers.value(0);
        row.modifier2 = modifiers.value(1);
        row.modifier3 = modifiers.value(2);
        row.modifier4 = modifiers.value(3);
        practice.addTransaction(row);
    }
    practice.commit();

    // The file name is the one that alterMeasures uses, beside resultsFile in the same folder.
    MeasureTableWriter measures(kestrowanDir() + "2016PQRSMeasures.adt", false, format);
    // Each entry is "measure|topic|system|code". E11.65 appears under both 001 and 117, so one
    // diagnosis qualifies for two measures.
    const QStringList codes{"001|Diabetes|I10|E11.9",
                            "001|Diabetes|I10|E11.65",
                            "001|Diabetes|C4|83036",
                            "001|Diabetes|C4|3044F",
                            "117|Diabetes: Eye Exam|I10|E11.65",
                            "117|Diabetes: Eye Exam|C4|92014",
                            "236|Controlling High Blood Pressure|I10|I10",
                            "236|Controlling High Blood Pressure|C4|99213"};
    for (const QString& code : codes) {
        const QStringList f = code.split('|');
        measures.add({f[0], f[1], f[2], f[3]});
    }
    measures.commit();

    // The registry file is written last and points at practiceDir and rootDir.
    RegistryFile::write(configDir() + "/kestrowan/registry.reg", practiceDir(), rootDir(), false);
}

void PracticeFixture::alterPractice(const QString& sql) const
{
    requireStandIn(m_format, "alterPractice");
    alterFile(practiceDir() + "/mwddf.add", sql);
}

void PracticeFixture::alterMeasures(const QString& sql) const
{
    requireStandIn(m_format, "alterMeasures");
    alterFile(kestrowanDir() + "2016PQRSMeasures.adt", sql);
}

void PracticeFixture::writeClaimsMeasures(int year, const QString& csv,
                                          const QStringList& measures) const
{
    // parseCsv fills lines with each row's source line so fromTable can name it in messages, with
    // "list" as the source name.
    try {
        QList<int> lines;
        const auto rows = ClaimsSourceReader::fromTable(
            ClaimsSourceReader::parseCsv(csv, &lines, "list"), lines, "list");
        QList<ClaimsMeasureFacts> facts;
        for (const QString& m : measures)
            facts.append({m.section('|', 0, 0), m.section('|', 1), false, true});
        ClaimsMeasureTable::write(kestrowanDir() + ClaimsMeasureTable::fileName(year), year, rows,
                                  facts, true);
    } catch (const AppError& e) {
        // A parse or write failure stops the test program like any other broken fixture.
        qFatal("%s", qPrintable(e.message()));
    }
}

// Measure 400 has rows in the CSV, but the measure list passed below does not name it.
void PracticeFixture::writeClaimsMeasures(int year) const
{
    // Two measures open to traditional MIPS and one open to other programs only.
    static const char list[] =
        "Measure ID,DATA ELEMENT NAME,CODING SYSTEM,CODE,MODIFIER,PLACE OF SERVICE,AGE,GENDER\n"
        "1,DX_CODE,I10,E11.9,,,18 - 75,\"M, F\"\n"
        "1,ENCOUNTER_CODE,C4,99213,\"\u2260 GQ, GT, 95\",\"\u2260 02, 10\",18 - 75,\"M, F\"\n"
        "1,DX_CODE_PD_Exl,I10,Z51.5,,,18 - 75,\"M, F\"\n"
        "1,CPT_II_PN_X,CPT_II,3044F,,,18 - 75,\"M, F\"\n"
        "1,CPT_II_PN,CPT_II,3046F,,,18 - 75,\"M, F\"\n"
        "48,ENCOUNTER_CODE,C4,99214,,,\u2265 65,F\n"
        "48,G_CODE_PN,HCPCS,G8635,,,\u2265 65,F\n"
        "400,ENCOUNTER_CODE,C4,99215,,,\u2265 18,\"M, F\"\n";
    writeClaimsMeasures(year, QString::fromUtf8(list),
                        {"001|Diabetes: Hemoglobin A1c Poor Control", "048|Urinary Incontinence"});
}

QStringList PracticeFixture::results() const
{
    // "order by 1, 2" sorts by chart number, then by measure; NULLs read as empty fields.
    return sqliteRows(resultsFile(),
                      "select ChartNumber, Measure, PQRSTopic, CaseNumber, ClaimNumber, "
                      "Diagnosis, ProcedureCode, InsuranceName from PQRSTemp order by 1, 2");
}

QStringList PracticeFixture::resultsTable() const
{
    // Schema rows come first, as type|name|tbl_name|sql, so a change to the table or its indexes
    // shows in the list.
    QStringList table = sqliteRows(resultsFile(), "select type, name, tbl_name, sql from "
                                                  "sqlite_master order by type, name");
    QStringList columns;
    // The columns are taken in declared order, and each is wrapped in quote(). Text then reads as
    // '100' and an integer as 100, so a value stored with the wrong type differs.
    for (const QString& name :
         sqliteRows(resultsFile(), "select name from "
                                   "pragma_table_info('PQRSTemp') order by cid"))
        columns << "quote(\"" + name + "\")";
    // Ordering by rowid gives the order in which the rows were inserted.
    table << sqliteRows(resultsFile(),
                        "select " + columns.join(", ") + " from PQRSTemp order by rowid");
    return table;
}
