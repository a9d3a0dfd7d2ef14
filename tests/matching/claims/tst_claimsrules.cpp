/*
 * Checks how the claims rules decide, for each patient and criterion, which visits are eligible
 * and which of them report a quality code. A small code list is parsed from CSV text, built for
 * 2025 together with per-measure facts, and then given hand-made patients and visits through
 * applyClaimsRules. Results are reduced to "criterion:eligible/reported" strings and compared.
 * oneVisit varies a single visit across age, sex, modifiers, place, diagnoses, exclusions,
 * reporting codes and options. latestVisitAndCounts checks which visit fills the result row, and
 * age checks the two age helpers on boundary dates.
 */
#include "ClaimsCodeListBuilder.h"
#include "ClaimsRules.h"
#include "ClaimsSourceReader.h"

#include <QTest>

namespace {

// A small year of measures, in the code list's own form, with one rule of each kind.
const char kList[] =
    "Measure ID,DATA ELEMENT NAME,CODING SYSTEM,CODE,MODIFIER,PLACE OF SERVICE,AGE,GENDER\n"
    // 001: a diagnosis, telehealth modifiers and places excluded, an exclusion at any age and
    // one from 66 on, an excluded procedure, met and not-met codes.
    "1,DX_CODE,I10,E11.9,,,18 - 75,\"M, F\"\n"
    "1,ENCOUNTER_CODE,C4,99213,\"\u2260 GQ, GT, 95\",\"\u2260 02, 10\",18 - 75,\"M, F\"\n"
    "1,DX_CODE_PD_Exl,I10,Z99.0,,,18 - 75,\"M, F\"\n"
    "1,DX_CODE_PD_Exl,I10,Z51.5,,,\u2265 66,\"M, F\"\n"
    "1,PROC_CODE_PD_Exl,C4,99377,,,18 - 75,\"M, F\"\n"
    "1,G_CODE_PN,HCPCS,M1211,,,18 - 75,\"M, F\"\n"
    "1,CPT_II_PN_X,CPT_II,3044F,,,18 - 75,\"M, F\"\n"
    // 226 and 226.01: the second needs G9902 billed as well; G9902 alone reports nothing.
    "226,ENCOUNTER_CODE_1,C4,99213,,,\u2265 12,\"M, F\"\n"
    "226,G_CODE_PN_1,HCPCS,G9903,,,\u2265 12,\"M, F\"\n"
    "226.01,ENCOUNTER_CODE_2,C4,99213,,,\u2265 12,\"M, F\"\n"
    "226.01,G_CODE_DENOM_CODE_2,HCPCS,G9902,,,\u2265 12,\"M, F\"\n"
    "226.01,G_CODE_2_PN_2,HCPCS,G9902,,,\u2265 12,\"M, F\"\n"
    "226.01,G_CODE_2_PN_2,HCPCS,G9906,,,\u2265 12,\"M, F\"\n"
    "226.01,G_CODE_3_PN_X_2,HCPCS,G9908,,,\u2265 12,\"M, F\"\n"
    // 254: women, two ways in with two diagnosis lists each, only at place of service 23.
    "254,DX_CODE_1_A,I10,O26.90,,,14 - 50,F\n"
    "254,DX_CODE_1_B,I10,R10.9,,,14 - 50,F\n"
    "254,ENCOUNTER_CODE_1,C4,99283,,23,14 - 50,F\n"
    "254,DX_CODE_2_A,I10,O26.90,,,14 - 50,F\n"
    "254,DX_CODE_2_B,I10,O20.0,,,14 - 50,F\n"
    "254,ENCOUNTER_CODE_2,C4,99283,,23,14 - 50,F\n"
    "254,G_CODE_PN,HCPCS,G8806,,,14 - 50,F\n"
    // 110: from six months, a procedure that must carry modifier 26.
    "110,PROC_CODE,C4,77080,26,,\u2265 6 mo,\"M, F\"\n"
    "110,G_CODE_PN,HCPCS,G8482,,,\u2265 6 mo,\"M, F\"\n"
    // 400: open to other programs only.
    "400,ENCOUNTER_CODE,C4,99213,,,\u2265 18,\"M, F\"\n";

// Builds the list again for each test. parseCsv fills lines with each row's source line, fromTable
// pairs the rows with those lines under the name "list", and build joins them with the facts for
// 2025. Measure 400 is the only one whose second flag is false, and it reports only in the "all
// programs" case.
ClaimsCodeList testList()
{
    // kList writes ≠ and ≥ as universal character names inside a narrow literal, so the bytes are
    // decoded as UTF-8 to keep them as single characters.
    const QString text = QString::fromUtf8(kList);
    QList<int> lines;
    const auto rows = ClaimsSourceReader::fromTable(
        ClaimsSourceReader::parseCsv(text, &lines, QStringLiteral("list")), lines,
        QStringLiteral("list"));
    // The rows name the first measure "1", yet the results name it "001". The ids and topics shown
    // in results therefore come through these facts.
    const QList<ClaimsMeasureFacts> facts{
        {QStringLiteral("001"), QStringLiteral("Diabetes"), true, true},
        {QStringLiteral("110"), QStringLiteral("Influenza"), false, true},
        {QStringLiteral("226"), QStringLiteral("Tobacco"), false, true},
        {QStringLiteral("254"), QStringLiteral("Ultrasound"), false, true},
        {QStringLiteral("400"), QStringLiteral("Other program"), false, false}};
    return ClaimsCodeListBuilder::build(2025, rows, facts, QStringLiteral("list"));
}

QStringList split(const QString& s)
{
    // SkipEmptyParts makes an empty column give an empty list, so "" means no diagnoses or charges
    // rather than one empty code.
    return s.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// A charge with its modifiers ("77080/26/GT") and place of service.
ClaimsCharge charge(const QString& text, const QString& place, QChar type = QLatin1Char('A'))
{
    // The part before the first slash is the procedure and the rest are modifiers, e.g.
    // "77080/TC/26" gives procedure 77080 with modifiers TC and 26.
    const QStringList parts = text.split(QLatin1Char('/'));
    ClaimsCharge c;
    c.procedureCode = parts.at(0);
    // Charges default to type 'A'. latestVisitAndCounts passes 'I' for a payment, which must not
    // count as reporting.
    c.type = type;
    // Only four modifier slots are filled: "99213/25/59/XS/95" puts 95 in the fourth slot, and
    // anything after a fourth modifier is dropped.
    for (int i = 1; i < parts.size() && i <= 4; ++i)
        c.modifiers[i - 1] = parts.at(i);
    c.placeOfService = place;
    return c;
}

// "criterion:eligible/reported", in the results' order.
QString summary(const QList<ClaimsResult>& results)
{
    // Joined with single spaces, so no results give an empty string, which is what the rows
    // expecting nothing compare against.
    QStringList out;
    for (const ClaimsResult& r : results)
        out << QStringLiteral("%1:%2/%3")
                   .arg(r.measure)
                   .arg(r.eligibleVisits)
                   .arg(r.reportedVisits);
    return out.join(QLatin1Char(' '));
}

} // namespace

// Qt Test fixture in which each _data slot supplies the rows for the slot of the same name without
// the suffix, run headless by QTEST_GUILESS_MAIN.
class TestClaimsRules : public QObject
{
    Q_OBJECT

private slots:
    void oneVisit_data();
    void oneVisit();
    void latestVisitAndCounts();
    void age_data();
    void age();
};

// Each row is one visit on the given date, with every charge at the same place of service, for a
// patient of the given sex and birth date. expected is the summary string of all results.
void TestClaimsRules::oneVisit_data()
{
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("charges"); // comma-separated, each "CODE/MOD/MOD"
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("diagnoses");
    QTest::addColumn<bool>("medicare");
    QTest::addColumn<QString>("options"); // "carriers", "programs"
    QTest::addColumn<QString>("expected");

    // Lies inside the 2025 year that oneVisit sets in the options.
    const QDate day(2025, 6, 15);
    // Makes the patient 55 on the day: inside 18 - 75, under the exclusion's 66, and over 226's
    // 12.
    const QDate adult(1970, 1, 1);
    // Without G9902 226.01 is not eligible; the visit is always eligible for 226.
    const QString tobacco = QStringLiteral("226:1/0");

    // Ages at the bounds, whole years: 18 on the birthday, 75 until the 76th.
    QTest::newRow("age 18 on the day") << "F" << QDate(2007, 6, 15) << day << "99213"
                                       << "11"
                                       << "E11.9" << true << ""
                                       << "001:1/0 " + tobacco;
    // Born 2007-06-16, the patient turns 18 a day after the visit, so is 17 and outside 001. 226
    // only needs 12, so it stays eligible.
    QTest::newRow("age 17, a day short") << "F" << QDate(2007, 6, 16) << day << "99213"
                                         << "11"
                                         << "E11.9" << true << "" << tobacco;
    // Born 1949-06-16, the patient is still 75 on 2025-06-15, because the 76th birthday falls the
    // next day.
    QTest::newRow("age 75 the day before 76") << "M" << QDate(1949, 6, 16) << day << "99213"
                                              << "11"
                                              << "E11.9" << true << ""
                                              << "001:1/0 " + tobacco;
    // The 76th birthday is the visit day itself, so 75 is passed and only 226 remains.
    QTest::newRow("age 76 on the day") << "M" << QDate(1949, 6, 15) << day << "99213"
                                       << "11"
                                       << "E11.9" << true << "" << tobacco;
    // An invalid birth date gives age -1 (see age_data), which fails every age rule, including
    // 226's.
    QTest::newRow("age unknown") << "M" << QDate() << day << "99213"
                                 << "11"
                                 << "E11.9" << true << ""
                                 << "";
    // Born 2013-06-16, the patient is 11 on the day: below 226's 12 and 001's 18, so nothing is
    // eligible.
    QTest::newRow("age 11 for 226") << "M" << QDate(2013, 6, 16) << day << "99213"
                                    << "11"
                                    << "E11.9" << true << ""
                                    << "";
    // Months: six months old on the day, not the day before.
    QTest::newRow("six months") << "F" << QDate(2024, 12, 15) << day << "77080/26"
                                << "11"
                                << "" << true << ""
                                << "110:1/0";
    // Born 2024-12-16, the child is five months old on 2025-06-15, one day short of 110's "≥ 6
    // mo".
    QTest::newRow("six months less a day") << "F" << QDate(2024, 12, 16) << day << "77080/26"
                                           << "11"
                                           << "" << true << ""
                                           << "";
    // Sex.
    QTest::newRow("254 for a woman") << "F" << QDate(1995, 1, 1) << day << "99283"
                                     << "23"
                                     << "O26.90,R10.9" << true << ""
                                     << "254:1/0";
    // Measure 254 lists only F, so a man with the same visit gets no result.
    QTest::newRow("254 not for a man") << "M" << QDate(1995, 1, 1) << day << "99283"
                                       << "23"
                                       << "O26.90,R10.9" << true << ""
                                       << "";
    // An empty sex column becomes a null QChar, which matches neither M nor F.
    QTest::newRow("254 sex unknown") << "" << QDate(1995, 1, 1) << day << "99283"
                                     << "23"
                                     << "O26.90,R10.9" << true << ""
                                     << "";
    // Modifiers: excluded in any of the four places, required where the list says so.
    QTest::newRow("telehealth GT") << "F" << adult << day << "99213/25/GT"
                                   << "11"
                                   << "E11.9" << true << "" << tobacco;
    // GT and 95 are checked in every slot, here 95 in the fourth. 226 lists no modifier rule, so
    // it is unaffected.
    QTest::newRow("telehealth 95 fourth") << "F" << adult << day << "99213/25/59/XS/95"
                                          << "11"
                                          << "E11.9" << true << "" << tobacco;
    // 25 is not among the ≠ modifiers GQ, GT and 95, so 001 stays eligible.
    QTest::newRow("other modifier") << "F" << adult << day << "99213/25"
                                    << "11"
                                    << "E11.9" << true << ""
                                    << "001:1/0 " + tobacco;
    // The required 26 counts in any slot, here the second after TC.
    QTest::newRow("required 26 present") << "F" << adult << day << "77080/TC/26"
                                         << "11"
                                         << "" << true << ""
                                         << "110:1/0";
    // Without 26 the 77080 charge does not open 110.
    QTest::newRow("required 26 missing") << "F" << adult << day << "77080/TC"
                                         << "11"
                                         << "" << true << ""
                                         << "";
    // Places of service: excluded ones, and a list of the only allowed ones.
    QTest::newRow("place 02 excluded") << "F" << adult << day << "99213"
                                       << "02"
                                       << "E11.9" << true << "" << tobacco;
    // Both 02 and 10 appear in the "≠ 02, 10" place list, so each removes 001 while 226 still
    // counts.
    QTest::newRow("place 10 excluded") << "F" << adult << day << "99213"
                                       << "10"
                                       << "E11.9" << true << "" << tobacco;
    // 254's encounter rows allow only place 23, so the same visit at place 11 opens nothing.
    QTest::newRow("place 23 only, 11") << "F" << QDate(1995, 1, 1) << day << "99283"
                                       << "11"
                                       << "O26.90,R10.9" << true << ""
                                       << "";
    // Diagnosis lists: one code of each.
    QTest::newRow("first list only") << "F" << QDate(1995, 1, 1) << day << "99283"
                                     << "23"
                                     << "O26.90" << true << ""
                                     << "";
    // Way 2 needs O26.90 from its A list and O20.0 from its B list. The order in which the
    // diagnoses appear does not matter.
    QTest::newRow("254 second way") << "F" << QDate(1995, 1, 1) << day << "99283"
                                    << "23"
                                    << "O20.0,O26.90" << true << ""
                                    << "254:1/0";
    // Both ways are met, but the visit still counts once and reports once with G8806.
    QTest::newRow("254 both ways, once") << "F" << QDate(1995, 1, 1) << day << "99283,G8806"
                                         << "23"
                                         << "O20.0,O26.90,R10.9" << true << ""
                                         << "254:1/1";
    // R10.9 and O20.0 are both B-list codes from different ways, and neither way's A code O26.90
    // is present, so no way is complete.
    QTest::newRow("254 lists of two ways") << "F" << QDate(1995, 1, 1) << day << "99283"
                                           << "23"
                                           << "R10.9,O20.0" << true << ""
                                           << "";
    // Without a diagnosis from 001's list, 001 fails. 226 lists no diagnosis, so it still counts.
    QTest::newRow("no diagnosis for 001") << "F" << adult << day << "99213"
                                          << "11"
                                          << "" << true << "" << tobacco;
    // The matching diagnosis may sit in any position, not only the first.
    QTest::newRow("diagnosis not first") << "F" << adult << day << "99213"
                                         << "11"
                                         << "I10,E11.9" << true << ""
                                         << "001:1/0 " + tobacco;
    // Exclusions: at any age, at the exclusion's own age only, by procedure.
    QTest::newRow("exclusion diagnosis") << "F" << adult << day << "99213"
                                         << "11"
                                         << "E11.9,Z99.0" << true << "" << tobacco;
    // Born 1955-01-01, the patient is 70: inside 18 - 75 and at least 66, so Z51.5 excludes the
    // visit from 001.
    QTest::newRow("exclusion from 66, at 70") << "F" << QDate(1955, 1, 1) << day << "99213"
                                              << "11"
                                              << "E11.9,Z51.5" << true << "" << tobacco;
    // At 55 the "≥ 66" row of Z51.5 does not apply, so the visit stays eligible.
    QTest::newRow("exclusion from 66, at 55") << "F" << adult << day << "99213"
                                              << "11"
                                              << "E11.9,Z51.5" << true << ""
                                              << "001:1/0 " + tobacco;
    // An excluded procedure billed on the same visit removes it from 001 just as an excluded
    // diagnosis does.
    QTest::newRow("exclusion procedure") << "F" << adult << day << "99213,99377"
                                         << "11"
                                         << "E11.9" << true << "" << tobacco;
    // Reported: any quality code of the criterion; G9902 only opens 226.01.
    QTest::newRow("met code") << "F" << adult << day << "99213,M1211"
                              << "11"
                              << "E11.9" << true << ""
                              << "001:1/1 " + tobacco;
    // A not-met code (CPT_II_PN_X) counts as reported just as a met code does.
    QTest::newRow("not-met code") << "F" << adult << day << "99213,3044F"
                                  << "11"
                                  << "E11.9" << true << ""
                                  << "001:1/1 " + tobacco;
    // G9902 is 226.01's denominator code, so it makes the visit eligible there. As a met code it
    // belongs to a group with G9906 and reports nothing alone.
    QTest::newRow("G9902 alone") << "F" << adult << day << "99213,G9902"
                                 << "11"
                                 << "" << true << ""
                                 << "226:1/0 226.01:1/0";
    QTest::newRow("G9902 and G9906") << "F" << adult << day << "99213,G9902,G9906"
                                     << "11"
                                     << "" << true << ""
                                     << "226:1/0 226.01:1/1";
    // Without G9902, 226.01 is not eligible and disappears from the results, while G9903 reports
    // 226.
    QTest::newRow("G9903 for 226") << "F" << adult << day << "99213,G9903"
                                   << "11"
                                   << "" << true << ""
                                   << "226:1/1";
    // Medicare, and the options.
    QTest::newRow("not Medicare") << "F" << adult << day << "99213"
                                  << "11"
                                  << "E11.9" << false << ""
                                  << "";
    // allCarriers lets a visit that is not Medicare count.
    QTest::newRow("all carriers") << "F" << adult << day << "99213"
                                  << "11"
                                  << "E11.9" << false << "carriers"
                                  << "001:1/0 " + tobacco;
    // allPrograms adds measure 400, whose second flag in testList is false.
    QTest::newRow("all programs") << "F" << adult << day << "99213"
                                  << "11"
                                  << "E11.9" << true << "programs"
                                  << "001:1/0 " + tobacco + " 400:1/0";
    // The year and the transaction type.
    QTest::newRow("another year") << "F" << adult << QDate(2024, 12, 31) << "99213"
                                  << "11"
                                  << "E11.9" << true << ""
                                  << "";
    // 2025-12-31 is still inside o.year 2025, while 2024-12-31 in the row before gives nothing.
    QTest::newRow("last day of the year") << "F" << adult << QDate(2025, 12, 31) << "99213"
                                          << "11"
                                          << "E11.9" << true << ""
                                          << "001:1/0 " + tobacco;
}

// Builds one patient and one visit linked by the same chart number, then compares the summary of
// the results with the expected string.
void TestClaimsRules::oneVisit()
{
    QFETCH(QString, sex);
    QFETCH(QDate, birth);
    QFETCH(QDate, date);
    QFETCH(QString, charges);
    QFETCH(QString, place);
    QFETCH(QString, diagnoses);
    QFETCH(bool, medicare);
    QFETCH(QString, options);
    QFETCH(QString, expected);

    const ClaimsCodeList list = testList();
    // A missing sex is passed as a null QChar rather than an empty character.
    const ClaimsPatient patient{QStringLiteral("AB001"), QStringLiteral("Ann"),
                                QStringLiteral("Bell"), sex.isEmpty() ? QChar() : sex.at(0), birth};
    ClaimsVisit visit;
    visit.chartNumber = patient.chartNumber;
    visit.dateOfService = date;
    for (const QString& c : split(charges))
        visit.charges << charge(c, place);
    visit.diagnoses = split(diagnoses);
    visit.medicare = medicare;
    ClaimsRulesOptions o;
    o.year = 2025;
    // The option flags are read by substring from the options column, so one row could set both.
    o.allCarriers = options.contains(QLatin1String("carriers"));
    o.allPrograms = options.contains(QLatin1String("programs"));
    QCOMPARE(summary(applyClaimsRules(list, {patient}, {visit}, o)), expected);
}

// Several visits of one patient: the latest eligible visit fills the row, every eligible
// visit counts, payments and visits that are not eligible do not.
void TestClaimsRules::latestVisitAndCounts()
{
    // One patient with three visits of their own, plus a copy under an unknown chart. Born
    // 1960-03-01, the patient is 65 on every 2025 visit, inside 18 - 75 and under 66.
    const ClaimsCodeList list = testList();
    const ClaimsPatient patient{QStringLiteral("CD002"), QStringLiteral("Cy"),
                                QStringLiteral("Dunn"), QLatin1Char('M'), QDate(1960, 3, 1)};
    // Has no visits, so this patient adds nothing to the results even though it is listed first.
    const ClaimsPatient other{QStringLiteral("EF003"), QStringLiteral("Eve"), QStringLiteral("Fox"),
                              QLatin1Char('F'), QDate(1960, 3, 1)};
    // Every visit shares case 7, the diagnoses I10 then E11.9, and Medicare. Only the date, codes,
    // place, carrier and claim number vary.
    auto visit = [&](const QDate& date, const QStringList& codes, const QString& place,
                     const QString& carrier, int claim) {
        ClaimsVisit v;
        v.chartNumber = patient.chartNumber;
        v.dateOfService = date;
        for (const QString& c : codes)
            v.charges << charge(c, place);
        v.diagnoses = QStringList{QStringLiteral("I10"), QStringLiteral("E11.9")};
        v.caseNumber = 7;
        v.claimNumber = claim;
        v.carrierName = carrier;
        v.medicare = true;
        return v;
    };
    // Deliberately out of date order, so the result must pick the latest eligible visit by date,
    // not by position.
    QList<ClaimsVisit> visits{
        visit(QDate(2025, 9, 1), {QStringLiteral("99213/GT")}, QStringLiteral("11"),
              QStringLiteral("Medicare B"), 30), // telehealth: not eligible for 001
        visit(QDate(2025, 3, 4), {QStringLiteral("99213"), QStringLiteral("M1211")},
              QStringLiteral("11"), QStringLiteral("Medicare A"), 10),
        visit(QDate(2025, 5, 6), {QStringLiteral("99213")}, QStringLiteral("22"),
              QStringLiteral("Medicare B"), 20),
    };
    // A payment carries a met code but is no charge.
    visits[2].charges << charge(QStringLiteral("M1211"), QStringLiteral("22"), QLatin1Char('I'));
    // A copy of the March visit under chart ZZ999, which matches no patient. If it counted, 001
    // would read 3/2.
    ClaimsVisit unknownPatient = visits[1];
    unknownPatient.chartNumber = QStringLiteral("ZZ999");
    visits << unknownPatient;

    ClaimsRulesOptions o;
    o.year = 2025;
    const QList<ClaimsResult> results = applyClaimsRules(list, {other, patient}, visits, o);
    // 001: March and May are eligible, and September's GT excludes it, giving 2. Only March's
    // M1211 charge reports, since May's M1211 is a payment, giving 1. 226 has no modifier rule, so
    // it gets all 3 visits and no G9903.
    QCOMPARE(summary(results), QStringLiteral("001:2/1 226:3/0"));
    const ClaimsResult& r = results.at(0);
    QCOMPARE(r.topic, QStringLiteral("Diabetes"));
    QCOMPARE(r.chartNumber, QStringLiteral("CD002"));
    QCOMPARE(r.firstName, QStringLiteral("Cy"));
    QCOMPARE(r.lastName, QStringLiteral("Dunn"));
    // May 6 is the latest eligible visit for 001, so claim 20, place 22 and Medicare B come from
    // it.
    QCOMPARE(r.dateOfService, QDate(2025, 5, 6));
    QCOMPARE(r.claimNumber, 20);
    QCOMPARE(r.caseNumber, 7);
    // The row shows the diagnosis that matched 001's list (E11.9), not the visit's first code
    // (I10).
    QCOMPARE(r.diagnosis, QStringLiteral("E11.9"));
    QCOMPARE(r.procedureCode, QStringLiteral("99213"));
    QCOMPARE(r.placeOfService, QStringLiteral("22"));
    QCOMPARE(r.insuranceName, QStringLiteral("Medicare B"));
    QVERIFY(r.isMedicare);
    QCOMPARE(r.gender, QLatin1Char('M'));
    QCOMPARE(r.dateOfBirth, QDate(1960, 3, 1));
    // reportWith is M1211 even though the May visit that fills the row reports nothing itself.
    QCOMPARE(r.reportWith, QStringLiteral("M1211"));
    // 226 takes its latest visit, the telehealth one, with the first diagnosis.
    QCOMPARE(results.at(1).dateOfService, QDate(2025, 9, 1));
    // 226 lists no diagnosis, so the row falls back to the visit's first code.
    QCOMPARE(results.at(1).diagnosis, QStringLiteral("I10"));
    QCOMPARE(results.at(1).reportWith, QStringLiteral("G9903"));

    // 226.01's met codes go together.
    QCOMPARE(list.criterion(QStringLiteral("226.01"))->reportWith,
             QStringList({QStringLiteral("G9902"), QStringLiteral("G9906")}));
}

// Whole years and whole months from birth to date, with -1 before birth or when the birth date is
// invalid. On the birthdays the months equal years times 12, e.g. 18 gives 216.
void TestClaimsRules::age_data()
{
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("years");
    QTest::addColumn<int>("months");
    QTest::newRow("birthday") << QDate(2000, 5, 10) << QDate(2018, 5, 10) << 18 << 216;
    QTest::newRow("day before") << QDate(2000, 5, 10) << QDate(2018, 5, 9) << 17 << 215;
    // For a 29 February birth in a year without one, the birthday falls on 28 February: the 27th
    // gives 17 and the 28th gives 18.
    QTest::newRow("29 February, 27th") << QDate(2004, 2, 29) << QDate(2022, 2, 27) << 17 << 215;
    QTest::newRow("29 February, 28th") << QDate(2004, 2, 29) << QDate(2022, 2, 28) << 18 << 216;
    QTest::newRow("29 February, 1 March") << QDate(2004, 2, 29) << QDate(2022, 3, 1) << 18 << 216;
    // Born on the 31st, the child completes a month on the last day of a shorter month: 28
    // February gives 1, the 27th gives 0.
    QTest::newRow("31st, short month end") << QDate(2025, 1, 31) << QDate(2025, 2, 28) << 0 << 1;
    QTest::newRow("31st, before month end") << QDate(2025, 1, 31) << QDate(2025, 2, 27) << 0 << 0;
    QTest::newRow("day of birth") << QDate(2025, 1, 31) << QDate(2025, 1, 31) << 0 << 0;
    QTest::newRow("before birth") << QDate(2025, 1, 31) << QDate(2025, 1, 30) << -1 << -1;
    QTest::newRow("no birth date") << QDate() << QDate(2025, 1, 30) << -1 << -1;
}

// Both helpers are checked against the same row, so years and months cannot drift apart on the
// boundaries.
void TestClaimsRules::age()
{
    QFETCH(QDate, birth);
    QFETCH(QDate, date);
    QFETCH(int, years);
    QFETCH(int, months);
    QCOMPARE(claimsAgeInYears(birth, date), years);
    QCOMPARE(claimsAgeInMonths(birth, date), months);
}

QTEST_GUILESS_MAIN(TestClaimsRules)
#include "tst_claimsrules.moc"
