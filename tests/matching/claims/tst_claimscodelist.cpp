/*
 * Qt tests of how the claims code lists are read. Each year's list file is built into criteria and
 * compared with CMS's JSON reading and, for some years, with the same list read from a workbook. A
 * small inline CSV checks how one measure's rows become criteria, and table-driven cases check the
 * field-text parsers and that a malformed list raises an AppError naming the file and the fault.
 * readYear does the shared work: it reads the year's measures facts, reads the list source and
 * builds the list. File locations come from the PQRS_CLAIMS_LISTS and PQRS_CLAIMS_FIXTURES macros.
 */
#include "AppError.h"
#include "ClaimsCodeListBuilder.h"
#include "ClaimsFieldText.h"
#include "ClaimsSourceReader.h"
#include "CmsReading.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestClaimsCodeList : public QObject
{
    Q_OBJECT

private:
    // Returns the year's CSV list under PQRS_CLAIMS_LISTS: for year Y,
    // ".../Y-claims-single-source.csv".
    static QString listPath(int year)
    {
        return QStringLiteral(PQRS_CLAIMS_LISTS "/%1-claims-single-source.csv").arg(year);
    }
    // Builds the year's list from path, which may be a CSV or a workbook. The facts always come
    // from that year's measures CSV, so the two sources compared in workbookReadsAsItsCsv differ
    // only in their rows.
    static ClaimsCodeList readYear(int year, const QString& path)
    {
        const auto facts = ClaimsCodeListBuilder::readFacts(
            QStringLiteral(PQRS_CLAIMS_LISTS "/%1-claims-measures.csv").arg(year));
        return ClaimsCodeListBuilder::build(year, ClaimsSourceReader::read(path), facts, path);
    }

private slots:
    void agreesWithCmsReading_data();
    void agreesWithCmsReading();
    void workbookReadsAsItsCsv_data();
    void workbookReadsAsItsCsv();
    void criteriaOfOneMeasure();
    void fieldText_data();
    void fieldText();
    void badListNamesTheFault_data();
    void badListNamesTheFault();
};

void TestClaimsCodeList::agreesWithCmsReading_data()
{
    // Each row names a year and the prefixes of the differences allowed to remain. An empty list
    // means the two readings must agree completely.
    QTest::addColumn<int>("year");
    // The differences kept, each the start of a difference's line.
    QTest::addColumn<QStringList>("kept");
    // 154 of 2017 and 2018: the list names 1100F an exclusion and 3288F-1P an exception of one
    // numbered set; CMS reads both as one exclusion. The program keeps each code's own role.
    const QStringList measure154{QStringLiteral("154 quality codes")};
    QTest::newRow("2017") << 2017 << measure154;
    QTest::newRow("2018") << 2018 << measure154;
    // 226 of 2019: the middle digit of its quality codes numbers the criterion, and CMS reads
    // each criterion's met, not met and exception codes as one performance-met set.
    QTest::newRow("2019") << 2019 << QStringList{QStringLiteral("226 quality codes")};
    // The years in this loop must show no difference at all.
    for (int year = 2020; year <= 2023; ++year)
        QTest::newRow(qPrintable(QString::number(year))) << year << QStringList();
    // The 2024 list still has 113's codes; CMS's measures of 2024 have no claims measure 113.
    QTest::newRow("2024") << 2024 << QStringList{QStringLiteral("113: not in CMS's reading")};
    QTest::newRow("2025") << 2025 << QStringList();
}

// Every difference must start with a kept prefix, and every kept prefix must match at least one
// difference, so a kept difference that disappears also fails the test. Unexpected lines are
// logged, each cut to 600 characters, before the check.
void TestClaimsCodeList::agreesWithCmsReading()
{
    QFETCH(int, year);
    QFETCH(QStringList, kept);
    const ClaimsCodeList list = readYear(year, listPath(year));
    const QStringList differences = compareWithCmsReading(
        list, QStringLiteral(PQRS_CLAIMS_FIXTURES "/%1-claims-options.json").arg(year));
    QStringList unexpected;
    QStringList matched;
    // find_if takes the first prefix that matches. matched records that prefix once per
    // difference, so duplicates are removed before the count is compared with kept.
    for (const QString& d : differences) {
        const auto k = std::find_if(kept.cbegin(), kept.cend(),
                                    [&](const QString& prefix) { return d.startsWith(prefix); });
        if (k == kept.cend())
            unexpected << d;
        else
            matched << *k;
    }
    for (const QString& d : unexpected)
        qWarning().noquote() << year << d.left(600);
    QVERIFY2(unexpected.isEmpty(), "the list is read otherwise than CMS reads it");
    matched.removeDuplicates();
    QCOMPARE(matched.size(), kept.size());
}

void TestClaimsCodeList::workbookReadsAsItsCsv_data()
{
    // When sameRevision is false the two files differ beyond a single measure. onlyInWorkbook is
    // the measure ID that only the workbook has.
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("sameRevision");
    QTest::addColumn<QString>("onlyInWorkbook");
    QTest::newRow("2017") << 2017 << true << QString();
    // CMS revised the 2018 list after shipping the workbook (the CSV is its later edit: other
    // modifiers and codes on about a third of the rows, and the workbook's "G_CODE_PD_EXL_1" to
    // "_3" on 112 name three criteria that the CSV does not have), and dropped measure 410:
    // the other measures are the same.
    QTest::newRow("2018") << 2018 << false << QStringLiteral("410");
}

void TestClaimsCodeList::workbookReadsAsItsCsv()
{
    QFETCH(int, year);
    QFETCH(bool, sameRevision);
    QFETCH(QString, onlyInWorkbook);
    // Both readings are rendered with describeCodeList and compared line by line. The size check
    // stops two empty or equally truncated readings from passing.
    QStringList csv = describeCodeList(readYear(year, listPath(year)));
    QStringList xlsx = describeCodeList(readYear(
        year, QStringLiteral(PQRS_CLAIMS_FIXTURES "/%1-claims-single-source.xlsx").arg(year)));
    QVERIFY(csv.size() > 140);
    // When the revisions differ, only the measure lines, the ones holding a quoted title, are
    // compared. Exactly one workbook line starting with onlyInWorkbook must then be dropped.
    if (!sameRevision) {
        const auto measureLines = [](QStringList lines) {
            lines.erase(
                std::remove_if(lines.begin(), lines.end(),
                               [](const QString& l) { return !l.contains(QLatin1Char('"')); }),
                lines.end());
            return lines;
        };
        csv = measureLines(csv);
        xlsx = measureLines(xlsx);
        const qsizetype before = xlsx.size();
        xlsx.erase(std::remove_if(xlsx.begin(), xlsx.end(),
                                  [&](const QString& l) { return l.startsWith(onlyInWorkbook); }),
                   xlsx.end());
        QCOMPARE(xlsx.size(), before - 1);
    }
    QCOMPARE(xlsx, csv);
}

// One measure whose rows show each convention: ways into one criterion numbered under the plain
// ID, a criterion under a suffixed ID, two diagnosis lists, an exclusion of its own age, a code
// that must also be billed and a set of quality codes reported together.
void TestClaimsCodeList::criteriaOfOneMeasure()
{
    const QString text = QString::fromUtf8(
        "\xEF\xBB\xBFMeasure ID,DATA ELEMENT NAME,CODING SYSTEM,CODE,MODIFIER,PLACE OF SERVICE,"
        "AGE,GENDER\n"
        "7,DX_CODE_1_A,I10,O26.90,,,14 - 50,F\n"
        "7,DX_CODE_1_B,I10,R10.9,,,14 - 50,F\n"
        "7,ENCOUNTER_CODE,C4,99283,,\"23\",14 - 50,F\n"
        "7,DX_CODE_2,I10,O20.0,,,14 - 50,F\n"
        "7,DX_CODE_PD_Exl,I10,Z51.5,,,\u2265 66,F\n"
        "7,G_CODE_PN,HCPCS,G8806,,,14 - 50,F\n"
        "7.02,ENCOUNTER_CODE_3,C4,99213,\"\u2260 GQ, GT\",\"\u2260 02, 10\",\u2265 6 mo,\"M, F\"\n"
        "7.02,G_CODE_DENOM_CODE_3,HCPCS,G9902,,,\u2265 6 mo,\"M, F\"\n"
        "7.02,G_CODE_2_PN_3,HCPCS,G9902,,,\u2265 6 mo,\"M, F\"\n"
        "7.02,G_CODE_2_PN_3,HCPCS,G9906,,,\u2265 6 mo,\"M, F\"\n"
        "7.02,CPT_II_PN_X_3,CPT_II,4004F,\"8P, \u2260 1P, 2P\",,\u2265 6 mo,\"M, F\"\n");
    // parseCsv fills lines with each row's source line number, which fromTable uses when it
    // reports a faulty row. Building with no facts gives the measure an empty title, as the first
    // expected line shows.
    QList<int> lines;
    const auto rows = ClaimsSourceReader::fromTable(
        ClaimsSourceReader::parseCsv(text, &lines, QStringLiteral("t.csv")), lines,
        QStringLiteral("t.csv"));
    const ClaimsCodeList list = ClaimsCodeListBuilder::build(2030, rows, {}, QStringLiteral("t"));
    // DX_CODE_1_A and _1_B become the two diagnosis lists of one criterion, and DX_CODE_2 becomes
    // a second criterion under the same ID "007". Both criteria share the encounter, the exclusion
    // and G8806. Row "7.02" becomes "007.02" of measure 007, and its G9902 appears both as a code
    // that must also be billed and as a quality code.
    QCOMPARE(describeCodeList(list),
             QStringList({
                 QStringLiteral("007 \"\" inverse=0 mips=1"),
                 QStringLiteral("007 007 14-50 F dx:O26.90 dx:R10.9 dxx:Z51.5/1/66--1 "
                                "proc:99283[+ - @23 !] also: performanceMet:G8806[+ - @ !] "
                                "reportWith:G8806"),
                 QStringLiteral("007 007 14-50 F dx:O20.0 dxx:Z51.5/1/66--1 "
                                "proc:99283[+ - @23 !] also: performanceMet:G8806[+ - @ !] "
                                "reportWith:G8806"),
                 QStringLiteral("007.02 007 6--1mo  proc:99213[+ -GQ,GT @ !02,10] also:G9902 "
                                "performanceMet:G9902[+ - @ !]+G9906[+ - @ !] "
                                "performanceNotMet:4004F[+8P -1P,2P @ !] "
                                "reportWith:G9902,G9906"),
             }));
}

void TestClaimsCodeList::fieldText_data()
{
    // Each row gives a field, its text, whether it parses, and the expected reading in fieldText's
    // forms. Ages read as "min..max" with "mo" for months and -1 for no upper bound, so "> 65"
    // becomes 66..-1. Modifiers read as "+required -excluded" and places as "@allowed !excluded".
    // "M, F" reads as a null sex, which shows as empty.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reading");
    QTest::newRow("age range") << "age"
                               << "18 - 75" << true << "18..75";
    QTest::newRow("age thru") << "age"
                              << "18 thru 75" << true << "18..75";
    QTest::newRow("age to") << "age"
                            << "51 to 74" << true << "51..74";
    QTest::newRow("age dash") << "age"
                              << "65-85" << true << "65..85";
    QTest::newRow("age at least") << "age"
                                  << "\u2265 65" << true << "65..-1";
    QTest::newRow("age over") << "age"
                              << "> 65" << true << "66..-1";
    QTest::newRow("age months") << "age"
                                << "\u22656mo" << true << "6..-1mo";
    QTest::newRow("age any") << "age"
                             << "" << true << "0..-1";
    QTest::newRow("age reversed") << "age"
                                  << "75 - 18" << false << "";
    QTest::newRow("age words") << "age"
                               << "adults" << false << "";
    QTest::newRow("gender both") << "gender"
                                 << "M, F" << true << "";
    QTest::newRow("gender female") << "gender"
                                   << "F" << true << "F";
    QTest::newRow("gender other") << "gender"
                                  << "X" << false << "";
    QTest::newRow("modifier must") << "modifier"
                                   << "8P" << true << "+8P -";
    QTest::newRow("modifier must not") << "modifier"
                                       << "\u2260GQ, GT, 95" << true << "+ -GQ,GT,95";
    QTest::newRow("modifier both") << "modifier"
                                   << "8P, \u2260 1P, 2P, 3P" << true << "+8P -1P,2P,3P";
    QTest::newRow("modifier or") << "modifier"
                                 << "\u2260 52, 53, 73 or 74" << true << "+ -52,53,73,74";
    QTest::newRow("modifier junk") << "modifier"
                                   << "8P; 1P" << false << "";
    QTest::newRow("place not") << "place"
                               << "\u2260 02, 10" << true << "@ !02,10";
    QTest::newRow("place only") << "place"
                                << "= 32, 33, 34, 35, or 56" << true << "@32,33,34,35,56 !";
    QTest::newRow("place bare") << "place"
                                << "23" << true << "@23 !";
    QTest::newRow("place mixed") << "place"
                                 << "23, \u2260 02" << false << "";
}

void TestClaimsCodeList::fieldText()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, reading);
    // The parsers write through out-pointers. Their output is compared only when the row expects
    // success; otherwise only the return value is checked.
    bool parsed = false;
    QString got;
    if (field == QLatin1String("age")) {
        ClaimsAge age;
        parsed = ClaimsFieldText::parseAge(text, &age);
        got = QStringLiteral("%1..%2%3")
                  .arg(age.minAge)
                  .arg(age.maxAge)
                  .arg(age.inMonths ? "mo" : "");
    } else if (field == QLatin1String("gender")) {
        QChar sex;
        parsed = ClaimsFieldText::parseGender(text, &sex);
        got = sex.isNull() ? QString() : QString(sex);
    } else {
        QStringList a, b;
        if (field == QLatin1String("modifier")) {
            parsed = ClaimsFieldText::parseModifiers(text, &a, &b);
            got = QStringLiteral("+%1 -%2").arg(a.join(QLatin1Char(',')), b.join(QLatin1Char(',')));
        } else {
            parsed = ClaimsFieldText::parsePlaces(text, &a, &b);
            got = QStringLiteral("@%1 !%2").arg(a.join(QLatin1Char(',')), b.join(QLatin1Char(',')));
        }
    }
    QCOMPARE(parsed, ok);
    if (ok)
        QCOMPARE(got, reading);
}

void TestClaimsCodeList::badListNamesTheFault_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QByteArray header =
        "Measure ID,DATA ELEMENT NAME,CODING SYSTEM,CODE,MODIFIER,PLACE OF SERVICE,AGE,GENDER\n";
    QTest::newRow("no gender column")
        << QByteArray("Measure ID,DATA ELEMENT NAME,CODING SYSTEM,CODE,MODIFIER,"
                      "PLACE OF SERVICE,AGE\n1,DX_CODE,I10,E11.9,,,18 - 75\n")
        << "no column \"GENDER\"";
    QTest::newRow("unknown element") << header + "1,DX_CODE,I10,E11.9,,,18 - 75,F\n"
                                                 "1,RX_CODE,I10,E11.9,,,18 - 75,F\n"
                                     << "line 3: data element name \"RX_CODE\"";
    QTest::newRow("bad age") << header + "1,DX_CODE,I10,E11.9,,,eighteen,F\n"
                             << "line 2: AGE \"eighteen\"";
    QTest::newRow("bad measure") << header + "n/a,DX_CODE,I10,E11.9,,,18 - 75,F\n"
                                 << "line 2: measure ID \"n/a\"";
    QTest::newRow("no code") << header + "1,DX_CODE,I10,,,,18 - 75,F\n"
                             << "line 2: a row without";
    QTest::newRow("open quote") << header + "1,DX_CODE,I10,\"E11.9,,,18 - 75,F\n"
                                << "line 2: a quoted field is not closed";
    QTest::newRow("not UTF-8") << header + "1,DX_CODE,I10,E11.9,,,\xb3 18,F\n"
                               << "not a UTF-8 text file";
    QTest::newRow("broken workbook")
        << QByteArray("PK\x03\x04 not really a zip", 23) << "not an Excel workbook";
}

// The bytes are written to a temporary list.csv, which is then read and built. Building must throw
// an AppError whose message starts with the file's path and contains the row's fragment; a list
// that builds fails the test.
void TestClaimsCodeList::badListNamesTheFault()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    try {
        ClaimsCodeListBuilder::build(2030, ClaimsSourceReader::read(path), {}, path);
        QFAIL("the list was read");
    } catch (const AppError& e) {
        QVERIFY2(e.message().startsWith(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

// Runs the test slots without creating a GUI application.
QTEST_GUILESS_MAIN(TestClaimsCodeList)
#include "tst_claimscodelist.moc"
