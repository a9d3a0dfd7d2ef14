#pragma once

// The claims quality measures of one year as the rules read them: per measure its facts, per
// submission criterion ("226", "226.01") who is eligible and which codes report it.

#include <QList>
#include <QString>
#include <QStringList>

// An age range in whole years, or in whole months where the list says "mo". Both ends are
// inclusive; maxAge < 0 means no upper end.
struct ClaimsAge
{
    int minAge = 0;
    int maxAge = -1;
    bool inMonths = false;

    bool operator==(const ClaimsAge& o) const
    {
        return minAge == o.minAge && maxAge == o.maxAge && inMonths == o.inMonths;
    }
    bool operator!=(const ClaimsAge& o) const { return !(*this == o); }
};

// A billed code with the modifiers it must carry and must not carry, and the places of service
// it may be billed at (allowedPlaces: only these when not empty; excludedPlaces: never these).
struct ClaimsCode
{
    QString code;
    QStringList requiredModifiers;
    QStringList excludedModifiers;
    QStringList allowedPlaces;
    QStringList excludedPlaces;
};

// A code that takes the visit out of the criterion; when limited, only at that age.
struct ClaimsExclusion
{
    QString code;
    bool ageLimited = false;
    ClaimsAge age;
};

// One way of reporting a criterion: every code of the set billed on the visit.
struct ClaimsQualityOption
{
    enum class Kind { PerformanceMet, PerformanceNotMet, Exclusion, Exception };
    Kind kind = Kind::PerformanceMet;
    QList<ClaimsCode> codes;
};

// One way into a submission criterion. A criterion has several ways when the list gives it
// several sets of codes (254's two pairs of diagnosis lists); they share the criterion's ID,
// and a visit that meets any of them meets the criterion.
struct ClaimsCriterion
{
    QString id;      // "226.01": the measure's three-digit number and, after the first, a suffix
    QString measure; // "226"
    ClaimsAge age;
    QChar sex; // 'M', 'F', or null for both
    // Each list must be matched by one of the visit's diagnoses; none means no diagnosis needed.
    QList<QStringList> diagnosisLists;
    QList<ClaimsExclusion> diagnosisExclusions;
    QList<ClaimsExclusion> procedureExclusions;
    QList<ClaimsCode> procedures;     // encounter and procedure codes; one must be billed
    QStringList additionalProcedures; // when not empty, one of them must also be billed
    QList<ClaimsQualityOption> quality;
    // The codes that report performance met, each once, in the list's order.
    QStringList reportWith;

    // Whether the code is one of the quality codes that report this criterion. A code that
    // must also be billed for the visit to count (an additional procedure) reports nothing
    // by itself.
    bool isReportingCode(const QString& code) const;
};

struct ClaimsMeasure
{
    QString id; // "001"
    QString title;
    bool inverse = false;
    bool traditionalMips = true;
    QList<ClaimsCriterion> criteria;
};

struct ClaimsCodeList
{
    int year = 0;
    QList<ClaimsMeasure> measures;

    const ClaimsMeasure* measure(const QString& id) const;
    const ClaimsCriterion* criterion(const QString& id) const;
};
