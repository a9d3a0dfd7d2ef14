#include "ClaimsRules.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>

namespace {

// One criterion with its codes indexed for the visits' lookups.
struct IndexedCriterion
{
    const ClaimsMeasure* measure;
    const ClaimsCriterion* criterion;
    QList<QSet<QString>> diagnosisLists;
    QSet<QString> additional;
    QHash<QString, const ClaimsExclusion*> diagnosisExclusions;
    QHash<QString, const ClaimsExclusion*> procedureExclusions;
};

bool ageFits(const ClaimsAge& age, const QDate& birth, const QDate& date)
{
    if (age.minAge == 0 && age.maxAge < 0)
        return true;
    const int years = age.inMonths ? claimsAgeInMonths(birth, date) : claimsAgeInYears(birth, date);
    return years >= 0 && years >= age.minAge && (age.maxAge < 0 || years <= age.maxAge);
}

bool codeFits(const ClaimsCode& rule, const ClaimsCharge& charge)
{
    for (const QString& m : rule.excludedModifiers)
        if (charge.hasModifier(m))
            return false;
    for (const QString& m : rule.requiredModifiers)
        if (!charge.hasModifier(m))
            return false;
    const QString place = charge.placeOfService.trimmed();
    if (rule.excludedPlaces.contains(place))
        return false;
    return rule.allowedPlaces.isEmpty() || rule.allowedPlaces.contains(place);
}

bool excludes(const ClaimsExclusion* e, const ClaimsPatient& patient, const QDate& date)
{
    return e && (!e->ageLimited || ageFits(e->age, patient.dateOfBirth, date));
}

struct Eligibility
{
    QString procedureCode;
    QString placeOfService;
    QString diagnosis;
};

// Whether the visit is eligible for the criterion; what made it so in `why`.
bool eligible(const IndexedCriterion& ic, const ClaimsPatient& patient, const ClaimsVisit& visit,
              const QList<const ClaimsCharge*>& charges, Eligibility* why)
{
    const ClaimsCriterion& c = *ic.criterion;
    if (!ageFits(c.age, patient.dateOfBirth, visit.dateOfService))
        return false;
    if (!c.sex.isNull() && patient.sex != c.sex)
        return false;
    const ClaimsCharge* match = nullptr;
    for (const ClaimsCharge* charge : charges) {
        for (const ClaimsCode& rule : c.procedures)
            if (rule.code == charge->procedureCode && codeFits(rule, *charge)) {
                match = charge;
                break;
            }
        if (match)
            break;
    }
    if (!match)
        return false;
    QString diagnosis;
    for (const QSet<QString>& list : ic.diagnosisLists) {
        const auto found = std::find_if(visit.diagnoses.cbegin(), visit.diagnoses.cend(),
                                        [&](const QString& d) { return list.contains(d); });
        if (found == visit.diagnoses.cend())
            return false;
        if (diagnosis.isEmpty())
            diagnosis = *found;
    }
    if (!ic.additional.isEmpty() &&
        std::none_of(charges.cbegin(), charges.cend(), [&](const ClaimsCharge* ch) {
            return ic.additional.contains(ch->procedureCode);
        }))
        return false;
    for (const QString& d : visit.diagnoses)
        if (excludes(ic.diagnosisExclusions.value(d), patient, visit.dateOfService))
            return false;
    for (const ClaimsCharge* ch : charges)
        if (excludes(ic.procedureExclusions.value(ch->procedureCode), patient, visit.dateOfService))
            return false;
    why->procedureCode = match->procedureCode;
    why->placeOfService = match->placeOfService.trimmed();
    why->diagnosis = diagnosis.isEmpty() ? visit.diagnoses.value(0) : diagnosis;
    return true;
}

} // namespace

bool ClaimsCharge::hasModifier(const QString& modifier) const
{
    for (const QString& m : modifiers)
        if (m.trimmed().compare(modifier, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int claimsAgeInYears(const QDate& birth, const QDate& date)
{
    if (!birth.isValid() || !date.isValid() || date < birth)
        return -1;
    int years = date.year() - birth.year();
    // Born on 29 February: the birthday is 28 February in other years, as a month of age is
    // complete on the last day of a shorter month.
    const int birthDay = std::min(birth.day(), QDate(date.year(), birth.month(), 1).daysInMonth());
    if (date.month() < birth.month() || (date.month() == birth.month() && date.day() < birthDay))
        --years;
    return years;
}

int claimsAgeInMonths(const QDate& birth, const QDate& date)
{
    if (!birth.isValid() || !date.isValid() || date < birth)
        return -1;
    int months = (date.year() - birth.year()) * 12 + date.month() - birth.month();
    // A month is complete on the same day of the next month, or on its last day when it is
    // shorter (born 31 January: one month old on 28 or 29 February).
    if (date.day() < birth.day() && date.day() < date.daysInMonth())
        --months;
    return months;
}

QList<ClaimsResult> applyClaimsRules(const ClaimsCodeList& list,
                                     const QList<ClaimsPatient>& patients,
                                     const QList<ClaimsVisit>& visits,
                                     const ClaimsRulesOptions& options)
{
    // The criteria, and for each encounter or procedure code the criteria it may open.
    QList<IndexedCriterion> criteria;
    for (const ClaimsMeasure& m : list.measures) {
        if (!m.traditionalMips && !options.allPrograms)
            continue;
        for (const ClaimsCriterion& c : m.criteria) {
            IndexedCriterion ic{&m, &c, {}, {}, {}, {}};
            for (const QStringList& l : c.diagnosisLists)
                ic.diagnosisLists << QSet<QString>(l.cbegin(), l.cend());
            ic.additional =
                QSet<QString>(c.additionalProcedures.cbegin(), c.additionalProcedures.cend());
            for (const ClaimsExclusion& e : c.diagnosisExclusions)
                ic.diagnosisExclusions.insert(e.code, &e);
            for (const ClaimsExclusion& e : c.procedureExclusions)
                ic.procedureExclusions.insert(e.code, &e);
            criteria << ic;
        }
    }
    QHash<QString, QList<int>> byProcedure;
    for (int i = 0; i < criteria.size(); ++i)
        for (const ClaimsCode& p : criteria.at(i).criterion->procedures) {
            QList<int>& l = byProcedure[p.code];
            if (l.isEmpty() || l.last() != i)
                l << i;
        }
    QHash<QString, const ClaimsPatient*> patientOf;
    for (const ClaimsPatient& p : patients)
        patientOf.insert(p.chartNumber, &p);

    std::map<std::pair<QString, QString>, ClaimsResult> results; // (chart, criterion)
    for (const ClaimsVisit& visit : visits) {
        if (visit.dateOfService.year() != options.year)
            continue;
        if (!visit.medicare && !options.allCarriers)
            continue;
        const ClaimsPatient* patient = patientOf.value(visit.chartNumber);
        if (!patient)
            continue;
        QList<const ClaimsCharge*> charges;
        QSet<int> candidates;
        for (const ClaimsCharge& ch : visit.charges) {
            if (!ch.isCharge())
                continue;
            charges << &ch;
            for (int i : byProcedure.value(ch.procedureCode))
                candidates.insert(i);
        }
        QList<int> ordered(candidates.cbegin(), candidates.cend());
        std::sort(ordered.begin(), ordered.end());
        QSet<QString> counted; // a visit counts once for a criterion with several ways in
        for (int i : ordered) {
            const IndexedCriterion& ic = criteria.at(i);
            if (counted.contains(ic.criterion->id))
                continue;
            Eligibility why;
            if (!eligible(ic, *patient, visit, charges, &why))
                continue;
            counted.insert(ic.criterion->id);
            const bool reported =
                std::any_of(charges.cbegin(), charges.cend(), [&](const ClaimsCharge* ch) {
                    return ic.criterion->isReportingCode(ch->procedureCode);
                });
            ClaimsResult& r = results[{visit.chartNumber, ic.criterion->id}];
            if (r.eligibleVisits == 0 || visit.dateOfService >= r.dateOfService) {
                r.topic = ic.measure->title;
                r.measure = ic.criterion->id;
                r.chartNumber = visit.chartNumber;
                r.firstName = patient->firstName;
                r.lastName = patient->lastName;
                r.caseNumber = visit.caseNumber;
                r.claimNumber = visit.claimNumber;
                r.diagnosis = why.diagnosis;
                r.procedureCode = why.procedureCode;
                r.insuranceName = visit.carrierName;
                r.isMedicare = visit.medicare;
                r.placeOfService = why.placeOfService;
                r.gender = patient->sex;
                r.dateOfBirth = patient->dateOfBirth;
                r.dateOfService = visit.dateOfService;
                r.reportWith = ic.criterion->reportWith.join(QLatin1Char(' '));
            }
            ++r.eligibleVisits;
            if (reported)
                ++r.reportedVisits;
        }
    }
    QList<ClaimsResult> out;
    out.reserve(qsizetype(results.size()));
    for (auto& [key, r] : results)
        out << std::move(r);
    return out;
}
