// Look-ups over a year's criteria.

#include "ClaimsCriteria.h"

// Additional procedures are checked first, so a code that is also a quality code reports nothing;
// otherwise a code in any option counts, whatever the option's kind.
bool ClaimsCriterion::isReportingCode(const QString& code) const
{
    if (additionalProcedures.contains(code))
        return false;
    for (const ClaimsQualityOption& option : quality)
        for (const ClaimsCode& c : option.codes)
            if (c.code == code)
                return true;
    return false;
}

// Linear search; the first match wins, and the pointer stays valid only while measures is
// unchanged.
const ClaimsMeasure* ClaimsCodeList::measure(const QString& id) const
{
    for (const ClaimsMeasure& m : measures)
        if (m.id == id)
            return &m;
    return nullptr;
}

// Searches all measures in order; with alternatives sharing one ID, the first is returned.
const ClaimsCriterion* ClaimsCodeList::criterion(const QString& id) const
{
    for (const ClaimsMeasure& m : measures)
        for (const ClaimsCriterion& c : m.criteria)
            if (c.id == id)
                return &c;
    return nullptr;
}
