#pragma once

#include "ClaimsCriteria.h"
#include "ClaimsVisit.h"

#include <QDate>
#include <QList>
#include <QString>

struct ClaimsRulesOptions
{
    int year = 0;
    bool allCarriers = false; // every carrier's claims, not only Medicare's
    bool allPrograms = false; // also measures outside traditional MIPS
};

// One patient and criterion with at least one eligible visit in the year.
struct ClaimsResult
{
    QString topic;   // the measure's title, whole
    QString measure; // the criterion, "226.01"
    QString chartNumber;
    QString firstName;
    QString lastName;
    // Of the latest eligible visit:
    int caseNumber = 0;
    int claimNumber = 0;
    QString diagnosis;     // the diagnosis that made it eligible (its first, when none needed)
    QString procedureCode; // the encounter or procedure code that made it eligible
    QString insuranceName;
    bool isMedicare = false;
    QString placeOfService;
    QChar gender;
    QDate dateOfBirth;
    QDate dateOfService;
    int eligibleVisits = 0;
    int reportedVisits = 0; // eligible visits that carry one of the criterion's quality codes
    QString reportWith;     // the performance-met codes, blank-separated
};

// The claims rules of one year. A visit of that year (on a Medicare claim unless allCarriers)
// is eligible for a criterion when the patient's age on its date (whole years, or months) and
// sex fit; one of its charges carries one of the criterion's encounter or procedure codes
// without an excluded modifier, with every required one, at an allowed place of service; its
// diagnoses match one code of each of the criterion's diagnosis lists; one of the codes that
// must also be billed is; and none of its diagnoses or procedures is an exclusion of the
// criterion (at the exclusion's age, when it has one). An eligible visit is reported when a
// charge carries one of the criterion's quality codes. Results are ordered by chart number,
// then criterion.
QList<ClaimsResult> applyClaimsRules(const ClaimsCodeList& list,
                                     const QList<ClaimsPatient>& patients,
                                     const QList<ClaimsVisit>& visits,
                                     const ClaimsRulesOptions& options);

// Whole years from birth to date (a birthday on 29 February comes on 28 February in other
// years);
// -1 when either date is not valid or the date is before the birth.
int claimsAgeInYears(const QDate& birth, const QDate& date);
// Whole months from birth to date; -1 likewise.
int claimsAgeInMonths(const QDate& birth, const QDate& date);
