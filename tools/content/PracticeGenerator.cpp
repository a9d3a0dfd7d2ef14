/*
 * Builds a synthetic practice's billing data from a seed and a list of measure codes, passing each
 * row to a PracticeSink as soon as it is made. The constructor sorts the measure codes and the
 * PracticeCodes tables into pools of diagnosis, procedure and carrier codes. writeCodeTables,
 * writeTransactions and writePatients then draw from those pools. Patient, claim-billing and
 * patient-name values come from SplitMix64 streams seeded from m_seed and an index, while visit
 * order and most charge details come from the shared m_rng. Calls must therefore run in the same
 * order to repeat their output, and writePatients belongs after every writeTransactions call.
 */
#include "PracticeGenerator.h"

#include "PracticeCodes.h"
#include "PracticeSink.h"

#include <QDate>
#include <QSet>

namespace {

// Coding-system values the constructor uses to tell a measure's diagnosis codes from its procedure
// codes.
const QLatin1String icd10System("I10");
const QLatin1String cptSystem("C4");

// Five letters and three digits, as the practice system makes chart numbers. The multiplier is
// prime to 26^5, so different patients never share a chart number; generated charts end in
// "000", which rows written beside them avoid.
QString chartNumber(qint64 index)
{
    // There are 26^5 = 11,881,376 letter combinations. Example: index 0 gives n = 12345, whose
    // base-26 digits 18, 6, 21 become S, G, V in the last three letters, so the chart is AASGV000.
    constexpr quint64 space = 26ULL * 26 * 26 * 26 * 26;
    quint64 n = (quint64(index) * 4194301ULL + 12345ULL) % space;
    QString chart(8, QLatin1Char('0'));
    for (int i = 4; i >= 0; --i) {
        chart[i] = QLatin1Char(char('A' + n % 26));
        n /= 26;
    }
    return chart;
}

// list.at needs a non-empty list, so every pool passed here has to hold at least one code.
QString pick(SplitMix64& rng, const QStringList& list)
{
    return list.at(int(rng.below(std::uint32_t(list.size()))));
}

// A charge's fee, fixed per procedure code as on a fee schedule.
double fee(const QString& code)
{
    // Hashes the code's UTF-16 units, so a code always gets the same fee. h % 20000 adds 0 to
    // 19999 cents to 2500, giving a fee from 25.00 to 224.99.
    quint32 h = 2166136261u;
    for (QChar c : code)
        h = (h ^ c.unicode()) * 16777619u;
    return (2500 + h % 20000) / 100.0;
}

} // namespace

// A visit code must be five characters long, start with 992 and end in 01 to 15. For example,
// 99213 gives mid(3) = 13 and is kept, while 99221 gives 21 and is not.
PracticeGenerator::PracticeGenerator(const QVector<MeasureCode>& measures, quint64 seed)
    : m_seed(seed), m_rng(seed)
{
    // Codes already taken in each coding system. A code listed by several measures enters each
    // pool once, and the first measure's topic is the one kept.
    QSet<QString> seenDx;
    QSet<QString> seenProc;
    for (const MeasureCode& m : measures) {
        if (m.codingSystem == icd10System && !seenDx.contains(m.code)) {
            seenDx.insert(m.code);
            m_qualifying.append(m.code);
            m_measureDiagnoses.append({m.code, m.topic});
        } else if (m.codingSystem == cptSystem && !seenProc.contains(m.code)) {
            seenProc.insert(m.code);
            m_measureProcs.append(m.code);
            // Office and home visits (99201-99215): the codes most visits are billed with.
            if (m.code.size() == 5 && m.code.startsWith(QLatin1String("992")) &&
                m.code.mid(3).toInt() >= 1 && m.code.mid(3).toInt() <= 15)
                m_visitCodes.append(m.code);
        }
    }
    // A legacy practice code qualifies when its code3 is one of the measures' diagnosis codes.
    // m_qualifying therefore holds both the measure codes and the older codes that map to them.
    for (const DiagnosisRow& d : PracticeCodes::mappedLegacyCodes()) {
        if (seenDx.contains(d.code3))
            m_qualifying.append(d.code1);
    }
    for (const DiagnosisRow& d : PracticeCodes::everydayCodes())
        m_everyday.append(d.code1);
    for (const DiagnosisRow& d : PracticeCodes::codesWithoutIcd10())
        m_withoutIcd10.append(d.code1);
    m_withoutRow = PracticeCodes::codesWithoutDiagnosisRow();
    m_everydayProcs = PracticeCodes::everydayProcedures();
    // The fallbacks keep these pools filled when the measures list none of their kind.
    // m_visitCodes is filled first because m_measureProcs may copy it.
    if (m_visitCodes.isEmpty())
        m_visitCodes =
            QStringList{QStringLiteral("99212"), QStringLiteral("99213"), QStringLiteral("99214")};
    if (m_measureProcs.isEmpty())
        m_measureProcs = m_visitCodes;
    if (m_qualifying.isEmpty())
        m_qualifying = m_everyday;
    for (const CarrierRow& c : PracticeCodes::carriers())
        m_carriers.append(c.code);
}

QString PracticeGenerator::dateText(int day)
{
    // Day 0 gives 2015-01-01, day 365 gives 2016-01-01, and day 730, the last of dayCount, gives
    // 2016-12-31.
    return QDate(firstYear, 1, 1).addDays(day).toString(Qt::ISODate);
}

void PracticeGenerator::writeCodeTables(PracticeSink& writer) const
{
    for (const CarrierRow& c : PracticeCodes::carriers())
        writer.addCarrier(c);
    // Rows are keyed by code1, and the first list that names a code supplies its row. A mapped
    // legacy row therefore wins over an everyday row with the same code. Codes from
    // codesWithoutDiagnosisRow are never written, so transactions that draw them name a code with
    // no MWDIA row.
    QSet<QString> written;
    auto add = [&](const DiagnosisRow& row) {
        if (!written.contains(row.code1)) {
            written.insert(row.code1);
            writer.addDiagnosis(row);
        }
    };
    for (const DiagnosisRow& d : PracticeCodes::mappedLegacyCodes())
        add(d);
    for (const DiagnosisRow& d : PracticeCodes::everydayCodes())
        add(d);
    for (const DiagnosisRow& d : PracticeCodes::codesWithoutIcd10())
        add(d);
    // A measure's code gets a row built from the code and its topic only when no practice list
    // already used it as code1.
    for (const auto& [code, topic] : m_measureDiagnoses)
        add({code, topic, QString(), code});
}

PracticeGenerator::Patient PracticeGenerator::patient(qint64 index, qint64 caseBase) const
{
    // Drawn from the patient's own stream, so nothing about patients is kept between visits.
    SplitMix64 rng(m_seed ^ (0xD1B54A32D192ED03ULL * quint64(index + 1)));
    Patient p;
    // The chart depends only on index, so the same index gets the same chart in every
    // writeTransactions call, while caseBase gives each call its own case numbers.
    p.chart = chartNumber(index);
    p.caseNumber = caseBase + index;
    // Most patients are insured; a few pay themselves and their claims carry no carrier.
    if (!rng.chance(7))
        p.carrier = pick(rng, m_carriers);
    // None to three standing conditions. pick may choose the same code twice, so a condition can
    // repeat.
    const int conditions = int(rng.below(4));
    for (int i = 0; i < conditions; ++i)
        p.conditions.append(pick(rng, m_qualifying));
    return p;
}

QString PracticeGenerator::drawDiagnosis(SplitMix64& rng) const
{
    // r falls into four bands: 0-54 gives a qualifying code, 55-87 an everyday code, 88-93 a code
    // without an ICD-10 code, and 94-99 a code with no MWDIA row.
    const std::uint32_t r = rng.below(100);
    if (r < 55)
        return pick(rng, m_qualifying);
    if (r < 88)
        return pick(rng, m_everyday);
    if (r < 94)
        return pick(rng, m_withoutIcd10);
    return pick(rng, m_withoutRow);
}

// Only the first count columns are set; the rest keep what the row held. The cleared column is 1 +
// below(count - 2), never the first or last one used: for count 3 it is column 1 only, for count 8
// columns 1 to 6.
void PracticeGenerator::fillDiagnoses(SplitMix64& rng, const Patient& p, TransactionRow& row) const
{
    // One to eight diagnoses, most visits few; the patient's standing conditions come first.
    static const int weights[8] = {30, 25, 18, 12, 6, 4, 3, 2};
    // The weights sum to 100, and each is subtracted from r until r falls under one. Example: r =
    // 60 passes 30 (leaving 30) and 25 (leaving 5), then 5 < 18 gives count = 3.
    std::uint32_t r = rng.below(100);
    int count = 1;
    for (int i = 0; i < 8; ++i) {
        if (r < std::uint32_t(weights[i])) {
            count = i + 1;
            break;
        }
        r -= std::uint32_t(weights[i]);
    }
    for (int i = 0; i < count; ++i) {
        // Column i reuses the patient's i-th condition when chance(70) holds, which puts standing
        // conditions in the first columns.
        if (i < p.conditions.size() && rng.chance(70))
            row.diagnosis[size_t(i)] = p.conditions.at(i);
        else
            row.diagnosis[size_t(i)] = drawDiagnosis(rng);
    }
    // Now and then a column in the middle was cleared when the visit was edited.
    if (count > 2 && rng.chance(5))
        row.diagnosis[size_t(1 + rng.below(std::uint32_t(count - 2)))].clear();
}

void PracticeGenerator::writeTransactions(PracticeSink& writer, qint64 rows)
{
    // The default span is dayCount days from 1 January of firstYear.
    writeTransactions(writer, rows, QDate(firstYear, 1, 1), dayCount);
}

void PracticeGenerator::writeTransactions(PracticeSink& writer, qint64 rows, const QDate& first,
                                          int days)
{
    // Each call takes a fresh block of case numbers, one per patient slot, even when rows is 0.
    const qint64 caseBase = m_nextCase;
    // About one patient per 20 rows, and at least one: rows = 1000 gives 50 patients, rows = 5
    // gives 1.
    const qint64 patients = qMax<qint64>(1, rows / 20);
    m_nextCase += patients;
    // writePatients walks up to the largest patient count of any call, so a chart repeated across
    // calls is named once.
    if (rows > 0)
        m_patientCount = qMax(m_patientCount, patients);
    const QVector<PracticeCodes::PaymentCode> payments = PracticeCodes::paymentCodes();
    // There are 24 letters once sizeof - 1 drops the NUL. A takes 14 of 24 draws, B, C and D two
    // each, and E to H one each.
    static const char chargeTypes[] = "AAAAAAAAAAAAAABBCCDDEFGH";
    QStringList dates;
    for (int d = 0; d < days; ++d)
        dates.append(first.addDays(d).toString(Qt::ISODate));

    qint64 written = 0;
    auto add = [&](const TransactionRow& row) {
        if (written < rows) {
            writer.addTransaction(row);
            ++written;
        }
    };
    for (int day = 0; day < days && written < rows; ++day) {
        // The cumulative target spreads rows evenly and puts the remainder on the last day. With
        // rows = 1000 over 731 days the targets run 1, 2, ... and reach exactly 1000 on the last
        // day. A visit that would cross its day's target is cut short.
        const qint64 target = day == days - 1 ? rows : rows * (day + 1) / days;
        while (written < target) {
            // Each visit picks a patient uniformly and opens one new claim, written before its
            // transaction lines.
            const Patient p = patient(qint64(m_rng.below(std::uint32_t(patients))), caseBase);
            const qint64 claim = m_nextClaim++;
            writer.addClaim({claim, p.chart, p.caseNumber, p.carrier, QString(), dates.at(day)});

            TransactionRow visit;
            visit.dateFrom = dates.at(day);
            visit.chartNumber = p.chart;
            visit.caseNumber = p.caseNumber;
            visit.claimNumber = claim;
            visit.placeOfService = QStringLiteral("11");
            visit.attendingProvider = QStringLiteral("DR%1").arg(1 + m_rng.below(3));
            // Place and modifier are drawn from a stream seeded by the claim number, leaving
            // m_rng's sequence untouched. how 0-2 gives place 02 with modifier 95, 3-4 place 10
            // with GT, 5-7 place 22, 8-14 modifier 25 at place 11, and 15-99 neither.
            SplitMix64 billing(m_seed ^ (0xA24BAED4963EE407ULL * quint64(claim)));
            const std::uint32_t how = billing.below(100);
            QString modifier;
            if (how < 3) {
                visit.placeOfService = QStringLiteral("02");
                modifier = QStringLiteral("95");
            } else if (how < 5) {
                visit.placeOfService = QStringLiteral("10");
                modifier = QStringLiteral("GT");
            } else if (how < 8) {
                visit.placeOfService = QStringLiteral("22");
            } else if (how < 15) {
                modifier = QStringLiteral("25");
            }

            // The office visit line carries the visit's diagnoses.
            TransactionRow line = visit;
            // Only this line carries the modifier. Later lines copy visit, so they share its place
            // of service but not its modifier.
            line.modifier = modifier;
            line.transactionType = QStringLiteral("A");
            // Usually an office visit code, otherwise any procedure code the measures list.
            line.procedureCode =
                m_rng.chance(85) ? pick(m_rng, m_visitCodes) : pick(m_rng, m_measureProcs);
            fillDiagnoses(m_rng, p, line);
            line.amount = fee(line.procedureCode);
            add(line);
            // Kept so later lines can copy the visit's diagnoses after line is reset to visit.
            const auto diagnoses = line.diagnosis;

            // Further charges of the same visit: labs, supplies, other procedures.
            const std::uint32_t extra = m_rng.below(100) < 40 ? 0 : 1 + m_rng.below(3);
            // extra is 0 when the first draw is under 40 and 1 to 3 otherwise, which gives one to
            // four charge lines unless the target cuts the visit short.
            for (std::uint32_t i = 0; i < extra && written < target; ++i) {
                line = visit;
                line.transactionType =
                    QString(QLatin1Char(chargeTypes[m_rng.below(sizeof chargeTypes - 1)]));
                line.procedureCode =
                    m_rng.chance(35) ? pick(m_rng, m_measureProcs) : pick(m_rng, m_everydayProcs);
                // An extra line copies the first 0 to 3 diagnosis columns of the visit line; the
                // rest stay empty as in visit.
                const std::uint32_t copied = m_rng.below(4);
                for (std::uint32_t k = 0; k < copied; ++k)
                    line.diagnosis[k] = diagnoses[k];
                line.amount = fee(line.procedureCode);
                add(line);
            }

            // Copay at the desk, the carrier's payment weeks later, sometimes an adjustment.
            if (m_rng.chance(25) && written < target) {
                line = visit;
                line.transactionType = QString::fromLatin1(payments.at(1).type);
                line.procedureCode = QString::fromLatin1(payments.at(1).code);
                // A copay of 10, 15, 20, 25 or 30, negative as a credit, under the second payment
                // code.
                line.amount = -double(10 + 5 * m_rng.below(5));
                add(line);
            }
            if (m_rng.chance(45) && written < target) {
                const auto& pay = payments.at(int(m_rng.below(std::uint32_t(payments.size()))));
                line = visit;
                // Dated 14 to 53 days after the visit and clamped to the span's last day, but
                // written right after the visit. Example: day 720 of 731 gives 734, which is
                // clamped to 730.
                const int payDay = qMin(days - 1, day + 14 + int(m_rng.below(40)));
                line.dateFrom = dates.at(payDay);
                line.transactionType = QString::fromLatin1(pay.type);
                line.procedureCode = QString::fromLatin1(pay.code);
                // Half of the fee that fee() gives the payment code itself, negated, so it does
                // not follow the visit's charges.
                line.amount = -fee(line.procedureCode) / 2;
                // Some systems copy the visit's diagnoses onto its payments.
                if (m_rng.chance(10))
                    line.diagnosis = diagnoses;
                add(line);
            }
        }
    }
}

void PracticeGenerator::writePatients(PracticeSink& writer) const
{
    static const char* const first[] = {"Ann", "Ben", "Cara", "Dev", "Eli",
                                        "Fay", "Gus", "Hana", "Ivo", "Jun"};
    static const char* const last[] = {"Abbott",  "Baker", "Chen",   "Diaz", "Evans",
                                       "Fischer", "Gupta", "Horvat", "Ito",  "Jensen"};
    for (qint64 index = 0; index < m_patientCount; ++index) {
        // The seed uses a different multiplier and an extra xor from patient(), so names and birth
        // dates come from their own stream.
        SplitMix64 rng(m_seed ^ (0x9E3779B97F4A7C15ULL * quint64(index + 1)) ^ 0x5AULL);
        PatientRow p;
        p.chartNumber = chartNumber(index);
        // Ten first and ten last names give only 100 pairs, so names repeat; the chart number is
        // what tells patients apart.
        p.firstName = QString::fromLatin1(first[rng.below(10)]);
        p.lastName = QString::fromLatin1(last[rng.below(10)]);
        // Up to 96 * 365 - 1 = 35039 days after 1 January 1930, so births run from 1930 into late
        // 2025.
        p.dateOfBirth =
            QDate(1930, 1, 1).addDays(qint64(rng.below(96 * 365))).toString(Qt::ISODate);
        p.sex = rng.chance(50) ? QStringLiteral("Female") : QStringLiteral("Male");
        writer.addPatient(p);
    }
}
