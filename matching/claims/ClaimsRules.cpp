// The claims rules of one year over plain patients and visits, with the codes as numbers.

#include "ClaimsRules.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// Every code of the year's criteria as a number, so that a visit's codes are looked up once
// and the criteria compare numbers. -1 for a code no criterion names.
class CodeNumbers
{
public:
    int add(const QString& code)
    {
        return *m_numbers.insert(code, m_numbers.value(code, int(m_numbers.size())));
    }
    int find(const QString& code) const { return m_numbers.value(code, -1); }

private:
    QHash<QString, int> m_numbers;
};

// A set of code numbers, sorted.
struct CodeSet
{
    std::vector<int> numbers;

    void add(int n) { numbers.push_back(n); }
    void seal()
    {
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    }
    bool contains(int n) const
    {
        return n >= 0 && std::binary_search(numbers.cbegin(), numbers.cend(), n);
    }
    bool empty() const { return numbers.empty(); }
};

// Code numbers tied to something of the criterion, sorted by number.
template <typename T> struct CodeMap
{
    std::vector<std::pair<int, const T*>> entries;

    void add(int n, const T* value) { entries.emplace_back(n, value); }
    void seal()
    {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // The entries of number n, as a range.
    std::pair<const std::pair<int, const T*>*, const std::pair<int, const T*>*> find(int n) const
    {
        const auto lower = std::lower_bound(
            entries.data(), entries.data() + entries.size(), n,
            [](const std::pair<int, const T*>& e, int key) { return e.first < key; });
        auto upper = lower;
        while (upper != entries.data() + entries.size() && upper->first == n)
            ++upper;
        return {lower, upper};
    }
    bool empty() const { return entries.empty(); }
};

// One criterion with its codes as numbers.
struct IndexedCriterion
{
    const ClaimsMeasure* measure = nullptr;
    const ClaimsCriterion* criterion = nullptr;
    int id = 0; // the criterion's ID as a number: ways into one criterion share it
    std::vector<CodeSet> diagnosisLists;
    CodeSet additional;
    CodeSet reporting;         // quality codes that report the criterion
    CodeMap<ClaimsCode> rules; // the encounter and procedure codes
    CodeMap<ClaimsExclusion> diagnosisExclusions;
    CodeMap<ClaimsExclusion> procedureExclusions;
};

// A visit's charges and diagnoses with their code numbers.
struct NumberedVisit
{
    std::vector<std::pair<int, const ClaimsCharge*>> charges;
    std::vector<std::pair<int, const QString*>> diagnoses;
};

// The patient's age on the visit's date, worked out once for all criteria; -1 when unknown.
struct VisitAge
{
    int years = -1;
    int months = -1;
};

bool ageFits(const ClaimsAge& age, const VisitAge& on)
{
    if (age.minAge == 0 && age.maxAge < 0)
        return true;
    const int value = age.inMonths ? on.months : on.years;
    return value >= 0 && value >= age.minAge && (age.maxAge < 0 || value <= age.maxAge);
}

bool codeFits(const ClaimsCode& rule, const ClaimsCharge& charge)
{
    for (const QString& m : rule.excludedModifiers)
        if (charge.hasModifier(m))
            return false;
    for (const QString& m : rule.requiredModifiers)
        if (!charge.hasModifier(m))
            return false;
    if (rule.excludedPlaces.isEmpty() && rule.allowedPlaces.isEmpty())
        return true;
    const QString place = charge.placeOfService.trimmed();
    if (rule.excludedPlaces.contains(place))
        return false;
    return rule.allowedPlaces.isEmpty() || rule.allowedPlaces.contains(place);
}

bool excluded(const CodeMap<ClaimsExclusion>& exclusions, int code, const VisitAge& age)
{
    const auto [from, to] = exclusions.find(code);
    for (auto e = from; e != to; ++e)
        if (!e->second->ageLimited || ageFits(e->second->age, age))
            return true;
    return false;
}

struct Eligibility
{
    const ClaimsCharge* charge = nullptr;
    const QString* diagnosis = nullptr;
};

// Whether the visit is eligible for the criterion; what made it so in `why`.
bool eligible(const IndexedCriterion& ic, const ClaimsPatient& patient, const VisitAge& age,
              const NumberedVisit& visit, Eligibility* why)
{
    const ClaimsCriterion& c = *ic.criterion;
    if (!ageFits(c.age, age))
        return false;
    if (!c.sex.isNull() && patient.sex != c.sex)
        return false;
    const ClaimsCharge* match = nullptr;
    for (const auto& [code, charge] : visit.charges) {
        const auto [from, to] = ic.rules.find(code);
        for (auto rule = from; rule != to && !match; ++rule)
            if (codeFits(*rule->second, *charge))
                match = charge;
        if (match)
            break;
    }
    if (!match)
        return false;
    const QString* diagnosis = nullptr;
    for (const CodeSet& list : ic.diagnosisLists) {
        const auto found = std::find_if(visit.diagnoses.cbegin(), visit.diagnoses.cend(),
                                        [&](const auto& d) { return list.contains(d.first); });
        if (found == visit.diagnoses.cend())
            return false;
        if (!diagnosis)
            diagnosis = found->second;
    }
    if (!ic.additional.empty() &&
        std::none_of(visit.charges.cbegin(), visit.charges.cend(),
                     [&](const auto& ch) { return ic.additional.contains(ch.first); }))
        return false;
    if (!ic.diagnosisExclusions.empty())
        for (const auto& d : visit.diagnoses)
            if (excluded(ic.diagnosisExclusions, d.first, age))
                return false;
    if (!ic.procedureExclusions.empty())
        for (const auto& ch : visit.charges)
            if (excluded(ic.procedureExclusions, ch.first, age))
                return false;
    why->charge = match;
    why->diagnosis = diagnosis
                         ? diagnosis
                         : (visit.diagnoses.empty() ? nullptr : visit.diagnoses.front().second);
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
    CodeNumbers numbers;
    QList<IndexedCriterion> criteria;
    QHash<QString, int> idNumber;
    for (const ClaimsMeasure& m : list.measures) {
        if (!m.traditionalMips && !options.allPrograms)
            continue;
        for (const ClaimsCriterion& c : m.criteria) {
            IndexedCriterion ic;
            ic.measure = &m;
            ic.criterion = &c;
            ic.id = int(idNumber.size());
            ic.id = *idNumber.insert(c.id, idNumber.value(c.id, ic.id));
            for (const QStringList& l : c.diagnosisLists) {
                CodeSet set;
                for (const QString& code : l)
                    set.add(numbers.add(code));
                set.seal();
                ic.diagnosisLists.push_back(std::move(set));
            }
            for (const QString& code : c.additionalProcedures)
                ic.additional.add(numbers.add(code));
            ic.additional.seal();
            for (const ClaimsQualityOption& q : c.quality)
                for (const ClaimsCode& code : q.codes)
                    if (!c.additionalProcedures.contains(code.code))
                        ic.reporting.add(numbers.add(code.code));
            ic.reporting.seal();
            for (const ClaimsCode& p : c.procedures)
                ic.rules.add(numbers.add(p.code), &p);
            ic.rules.seal();
            for (const ClaimsExclusion& e : c.diagnosisExclusions)
                ic.diagnosisExclusions.add(numbers.add(e.code), &e);
            ic.diagnosisExclusions.seal();
            for (const ClaimsExclusion& e : c.procedureExclusions)
                ic.procedureExclusions.add(numbers.add(e.code), &e);
            ic.procedureExclusions.seal();
            criteria << ic;
        }
    }
    std::vector<std::vector<int>> byProcedure; // code number -> criteria it may open
    for (int i = 0; i < criteria.size(); ++i)
        for (const auto& [code, rule] : criteria.at(i).rules.entries) {
            if (byProcedure.size() <= size_t(code))
                byProcedure.resize(size_t(code) + 1);
            std::vector<int>& l = byProcedure[size_t(code)];
            if (l.empty() || l.back() != i)
                l.push_back(i);
        }
    QHash<QString, int> patientOf;
    for (int i = 0; i < patients.size(); ++i)
        patientOf.insert(patients.at(i).chartNumber, i);

    // What each (patient, criterion ID) pair has so far; the rows are made at the end.
    struct Tally
    {
        int patient = 0;
        int criterion = 0; // the way into the criterion that the latest eligible visit met
        int visit = -1;    // the latest eligible visit
        Eligibility why;
        int eligible = 0;
        int reported = 0;
    };
    std::vector<Tally> tallies;
    // The tally of each patient and criterion ID, -1 for none: one slot per pair.
    const size_t idCount = size_t(idNumber.size());
    std::vector<int> tallyOf(size_t(patients.size()) * idCount, -1);
    // Per visit: which criteria its charges open, and which IDs it already counts for.
    std::vector<int> openedBy(size_t(criteria.size()), -1);
    std::vector<int> countedBy(size_t(idNumber.size()), -1);
    std::vector<int> opened;
    NumberedVisit numbered;
    for (int v = 0; v < visits.size(); ++v) {
        const ClaimsVisit& visit = visits.at(v);
        if (visit.dateOfService.year() != options.year)
            continue;
        if (!visit.medicare && !options.allCarriers)
            continue;
        const int patientIndex = patientOf.value(visit.chartNumber, -1);
        if (patientIndex < 0)
            continue;
        const ClaimsPatient& patient = patients.at(patientIndex);
        numbered.charges.clear();
        numbered.diagnoses.clear();
        opened.clear();
        for (const ClaimsCharge& ch : visit.charges) {
            if (!ch.isCharge())
                continue;
            const int code = numbers.find(ch.procedureCode);
            numbered.charges.emplace_back(code, &ch);
            if (code < 0 || size_t(code) >= byProcedure.size())
                continue;
            for (int i : byProcedure[size_t(code)])
                if (openedBy[size_t(i)] != v) {
                    openedBy[size_t(i)] = v;
                    opened.push_back(i);
                }
        }
        if (opened.empty())
            continue;
        for (const QString& d : visit.diagnoses)
            numbered.diagnoses.emplace_back(numbers.find(d), &d);
        std::sort(opened.begin(), opened.end());
        const VisitAge age{claimsAgeInYears(patient.dateOfBirth, visit.dateOfService),
                           claimsAgeInMonths(patient.dateOfBirth, visit.dateOfService)};
        for (int i : opened) {
            const IndexedCriterion& ic = criteria.at(i);
            if (countedBy[size_t(ic.id)] == v)
                continue; // met already through another way into the criterion
            Eligibility why;
            if (!eligible(ic, patient, age, numbered, &why))
                continue;
            countedBy[size_t(ic.id)] = v;
            int& slot = tallyOf[size_t(patientIndex) * idCount + size_t(ic.id)];
            if (slot < 0) {
                slot = int(tallies.size());
                Tally fresh;
                fresh.patient = patientIndex;
                fresh.criterion = i;
                tallies.push_back(fresh);
            }
            Tally& t = tallies[size_t(slot)];
            if (t.visit < 0 || visit.dateOfService >= visits.at(t.visit).dateOfService) {
                t.criterion = i;
                t.visit = v;
                t.why = why;
            }
            ++t.eligible;
            if (std::any_of(numbered.charges.cbegin(), numbered.charges.cend(),
                            [&](const auto& ch) { return ic.reporting.contains(ch.first); }))
                ++t.reported;
        }
    }

    // The rows by chart number, then criterion, ordered through ranks rather than texts.
    std::vector<int> byChart(size_t(patients.size()));
    for (size_t i = 0; i < byChart.size(); ++i)
        byChart[i] = int(i);
    std::sort(byChart.begin(), byChart.end(), [&](int a, int b) {
        return patients.at(a).chartNumber < patients.at(b).chartNumber;
    });
    std::vector<int> chartRank(byChart.size());
    for (size_t r = 0; r < byChart.size(); ++r)
        chartRank[size_t(byChart[r])] = int(r);
    QStringList ids = idNumber.keys();
    std::sort(ids.begin(), ids.end());
    std::vector<int> idRank(size_t(ids.size()));
    for (int r = 0; r < ids.size(); ++r)
        idRank[size_t(idNumber.value(ids.at(r)))] = r;
    std::sort(tallies.begin(), tallies.end(), [&](const Tally& a, const Tally& b) {
        const int ra = chartRank[size_t(a.patient)], rb = chartRank[size_t(b.patient)];
        if (ra != rb)
            return ra < rb;
        return idRank[size_t(criteria.at(a.criterion).id)] <
               idRank[size_t(criteria.at(b.criterion).id)];
    });

    QList<ClaimsResult> results;
    results.reserve(qsizetype(tallies.size()));
    for (const Tally& t : tallies) {
        const IndexedCriterion& ic = criteria.at(t.criterion);
        const ClaimsPatient& patient = patients.at(t.patient);
        const ClaimsVisit& visit = visits.at(t.visit);
        ClaimsResult r;
        r.topic = ic.measure->title;
        r.measure = ic.criterion->id;
        r.chartNumber = visit.chartNumber;
        r.firstName = patient.firstName;
        r.lastName = patient.lastName;
        r.caseNumber = visit.caseNumber;
        r.claimNumber = visit.claimNumber;
        r.diagnosis = t.why.diagnosis ? *t.why.diagnosis : QString();
        r.procedureCode = t.why.charge->procedureCode;
        r.insuranceName = visit.carrierName;
        r.isMedicare = visit.medicare;
        r.placeOfService = t.why.charge->placeOfService.trimmed();
        r.gender = patient.sex;
        r.dateOfBirth = patient.dateOfBirth;
        r.dateOfService = visit.dateOfService;
        r.eligibleVisits = t.eligible;
        r.reportedVisits = t.reported;
        r.reportWith = ic.criterion->reportWith.join(QLatin1Char(' '));
        results << r;
    }
    return results;
}
