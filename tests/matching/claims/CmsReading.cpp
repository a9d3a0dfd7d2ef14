/*
 * Compares the claims criteria the program builds from a code list with CMS's structured JSON
 * reading of the same measures, and prints a list as text for comparing two readings. Both sides
 * become canonical strings first: a code carries its sorted, de-duplicated modifier and place
 * lists, a quality option is its kind plus its sorted codes, and an age is "min-max". Comparing
 * then reduces to set comparison in compareSets, which appends one line for each field that
 * differs. compareWithCmsReading walks each JSON measure, pairs its eligibility options with the
 * measure's criteria by position, and checks age, sex, diagnoses, exclusions, procedures and
 * quality codes. describeCodeList prints every rule of every criterion in these same text forms.
 */
#include "CmsReading.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace {

// Duplicates are removed before sorting, so the joined text depends only on the set of items and
// not on their order or repeats: ["B","A","B"] becomes ["A","B"].
QStringList sorted(QStringList list)
{
    list.removeDuplicates();
    std::sort(list.begin(), list.end());
    return list;
}

// Trims and upper-cases each item, so " gq" from the JSON compares equal to "GQ" from the list. A
// value that is not an array gives an empty list, and an item that is not a string becomes an
// empty string.
QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& item : v.toArray())
        out << item.toString().trimmed().toUpper();
    return out;
}

// A code with its conditions as "code[+required -excluded @allowed !excludedPlaces]". Each list is
// sorted, so two readings that name the same modifiers in another order give the same text: 4004F
// requiring 8P and excluding 2P and 1P gives "4004F[+8P -1P,2P @ !]".
QString codeText(const QString& code, const QStringList& required, const QStringList& excluded,
                 const QStringList& allowed, const QStringList& excludedPlaces)
{
    return QStringLiteral("%1[+%2 -%3 @%4 !%5]")
        .arg(code, sorted(required).join(QLatin1Char(',')), sorted(excluded).join(QLatin1Char(',')),
             sorted(allowed).join(QLatin1Char(',')), sorted(excludedPlaces).join(QLatin1Char(',')));
}

QString codeText(const ClaimsCode& c)
{
    return codeText(c.code, c.requiredModifiers, c.excludedModifiers, c.allowedPlaces,
                    c.excludedPlaces);
}

// Reads the code and its four condition lists from the JSON keys and normalises them the same way
// as the list's side, so the same code gives the same text on both sides. A missing key gives an
// empty list.
QString codeText(const QJsonObject& o)
{
    return codeText(o.value(QLatin1String("code")).toString().trimmed().toUpper(),
                    strings(o.value(QLatin1String("modifiers"))),
                    strings(o.value(QLatin1String("modifierExclusions"))),
                    strings(o.value(QLatin1String("placesOfService"))),
                    strings(o.value(QLatin1String("placesOfServiceExclusions"))));
}

// Maps each kind to the string used by the JSON "optionType", so that optionText gives the same
// prefix on both sides. The empty string after the switch is reached only for a value outside the
// four enumerators.
QString kindName(ClaimsQualityOption::Kind kind)
{
    switch (kind) {
    case ClaimsQualityOption::Kind::PerformanceMet:
        return QStringLiteral("performanceMet");
    case ClaimsQualityOption::Kind::PerformanceNotMet:
        return QStringLiteral("performanceNotMet");
    case ClaimsQualityOption::Kind::Exclusion:
        return QStringLiteral("eligiblePopulationExclusion");
    case ClaimsQualityOption::Kind::Exception:
        return QStringLiteral("eligiblePopulationException");
    }
    return QString();
}

// One quality option as "kind:code+code". The code texts are sorted and de-duplicated, so the
// order in which the codes are stored does not matter.
QString optionText(const ClaimsQualityOption& o)
{
    QStringList codes;
    for (const ClaimsCode& c : o.codes)
        codes << codeText(c);
    return kindName(o.kind) + QLatin1Char(':') + sorted(codes).join(QLatin1Char('+'));
}

// Takes the prefix from "optionType" as it stands, without normalising it, and takes the codes
// from "qualityCodes".
QString optionText(const QJsonObject& o)
{
    QStringList codes;
    for (const QJsonValue& c : o.value(QLatin1String("qualityCodes")).toArray())
        codes << codeText(c.toObject());
    return o.value(QLatin1String("optionType")).toString() + QLatin1Char(':') +
           sorted(codes).join(QLatin1Char('+'));
}

// Appends a line to out only when the two lists differ as sets, so order and repeats are ignored.
// The line names what only each side has. Each side is cut to its first six items followed by its
// full count, so eight items unique to the list show six codes and " ... (8)".
void compareSets(QStringList* out, const QString& what, const QStringList& ours,
                 const QStringList& cms)
{
    const QSet<QString> a(ours.cbegin(), ours.cend());
    const QSet<QString> b(cms.cbegin(), cms.cend());
    if (a == b)
        return;
    QStringList onlyOurs = sorted(QStringList(a.cbegin(), a.cend()));
    QStringList onlyCms = sorted(QStringList(b.cbegin(), b.cend()));
    // Sorting before filtering makes the report order stable, because QSet iteration order is
    // unspecified. Each side keeps only the items the other set lacks.
    onlyOurs.erase(std::remove_if(onlyOurs.begin(), onlyOurs.end(),
                                  [&](const QString& s) { return b.contains(s); }),
                   onlyOurs.end());
    onlyCms.erase(std::remove_if(onlyCms.begin(), onlyCms.end(),
                                 [&](const QString& s) { return a.contains(s); }),
                  onlyCms.end());
    auto shortList = [](const QStringList& l) {
        return l.size() <= 6
                   ? l.join(QLatin1Char(' '))
                   : l.mid(0, 6).join(QLatin1Char(' ')) + QStringLiteral(" ... (%1)").arg(l.size());
    };
    *out << QStringLiteral("%1: list only [%2], CMS only [%3]")
                .arg(what, shortList(onlyOurs), shortList(onlyCms));
}

// From 2021 to 2023 CMS lists the diagnoses and procedures that take a patient out as exclusion
// quality codes; the program keeps them as the criterion's exclusions. Such an option is one
// code that the criterion excludes.
bool isExclusionByCode(const QJsonObject& option, const QSet<QString>& excluded)
{
    // An option qualifies only when its type is "eligiblePopulationExclusion", it has exactly one
    // quality code, and that code is in excluded. The code is compared as it stands, not trimmed
    // or upper-cased.
    const QJsonArray codes = option.value(QLatin1String("qualityCodes")).toArray();
    return option.value(QLatin1String("optionType")).toString() ==
               QLatin1String("eligiblePopulationExclusion") &&
           codes.size() == 1 &&
           excluded.contains(codes.at(0).toObject().value(QLatin1String("code")).toString());
}

// Collects the codes of all diagnosis and procedure exclusions, whether or not they are
// age-limited. The result is used to drop CMS's exclusion-by-code options before quality codes are
// compared.
QSet<QString> exclusionCodes(const ClaimsCriterion& c)
{
    QSet<QString> codes;
    for (const ClaimsExclusion& e : c.diagnosisExclusions)
        codes.insert(e.code);
    for (const ClaimsExclusion& e : c.procedureExclusions)
        codes.insert(e.code);
    return codes;
}

// Formats an age as "min-max", adding "mo" for months. A maximum of -1 stands for no upper bound,
// so "6 months and over" prints as "6--1mo".
QString ageText(double minAge, double maxAge, bool months)
{
    return QStringLiteral("%1-%2%3").arg(minAge).arg(maxAge).arg(months ? "mo" : "");
}

} // namespace

// If the file cannot be opened, the result is a single line naming the path and the error. Text
// that is not a JSON array reads as an empty array, which leaves only the "not in CMS's reading"
// lines. Each measure ID goes into seen, so that list measures the JSON never mentions can be
// reported at the end.
QStringList compareWithCmsReading(const ClaimsCodeList& list, const QString& optionsJsonPath)
{
    QStringList out;
    QFile file(optionsJsonPath);
    if (!file.open(QIODevice::ReadOnly))
        return {optionsJsonPath + QStringLiteral(": ") + file.errorString()};
    const QJsonArray measures = QJsonDocument::fromJson(file.readAll()).array();
    QSet<QString> seen;
    for (const QJsonValue& mv : measures) {
        const QJsonObject m = mv.toObject();
        const QString id = m.value(QLatin1String("measureId")).toString();
        seen.insert(id);
        const ClaimsMeasure* measure = list.measure(id);
        // A measure that the JSON has and the list lacks is reported, and its options are skipped.
        if (!measure) {
            out << id + QStringLiteral(": not in the list");
            continue;
        }
        const QJsonArray options = m.value(QLatin1String("eligibilityOptions")).toArray();
        // Criteria and eligibility options are paired by position. When their counts differ, the
        // difference is reported and only the first min(count) pairs are compared below.
        if (options.size() != measure->criteria.size())
            out << QStringLiteral("%1: %2 criteria, CMS %3")
                       .arg(id)
                       .arg(measure->criteria.size())
                       .arg(options.size());
        const QJsonArray performance = m.value(QLatin1String("performanceOptions")).toArray();
        // A measure counts as grouped when any of its performance options has an "optionGroup".
        // Grouped measures have their quality codes compared per criterion; the others are
        // compared per measure.
        bool grouped = false;
        for (const QJsonValue& p : performance)
            grouped = grouped || p.toObject().contains(QLatin1String("optionGroup"));
        // Where CMS groups its options, two ways share a criterion ID exactly when CMS puts
        // them in one group.
        for (qsizetype i = 0; grouped && i < std::min(options.size(), measure->criteria.size());
             ++i)
            for (qsizetype j = i + 1; j < std::min(options.size(), measure->criteria.size()); ++j)
                if ((measure->criteria.at(i).id == measure->criteria.at(j).id) !=
                    (options.at(i).toObject().value(QLatin1String("optionGroup")) ==
                     options.at(j).toObject().value(QLatin1String("optionGroup"))))
                    out << QStringLiteral("%1 and %2: grouped otherwise than by CMS")
                               .arg(measure->criteria.at(i).id, measure->criteria.at(j).id);
        for (qsizetype i = 0; i < std::min(options.size(), measure->criteria.size()); ++i) {
            const ClaimsCriterion& c = measure->criteria.at(i);
            const QJsonObject o = options.at(i).toObject();
            const QString at = c.id + QLatin1Char(' ');
            // The JSON states ages in years. When the criterion counts in months, the JSON ages
            // are multiplied by 12 before formatting, so a JSON minimum of 0.5 becomes 6 months.
            const double unit = c.age.inMonths ? 12.0 : 1.0;
            // Any negative upper bound on the list's side is shown as -1. This matches the JSON
            // side, where a missing "maxAge" also becomes -1.
            const QString ours =
                ageText(c.age.minAge, c.age.maxAge < 0 ? -1 : c.age.maxAge, c.age.inMonths);
            const QString cms = ageText(o.value(QLatin1String("minAge")).toDouble(0) * unit,
                                        o.contains(QLatin1String("maxAge"))
                                            ? o.value(QLatin1String("maxAge")).toDouble() * unit
                                            : -1,
                                        c.age.inMonths);
            if (ours != cms)
                out << at + QStringLiteral("age: list %1, CMS %2").arg(ours, cms);
            const QString sex = o.value(QLatin1String("sexCode")).toString();
            // A missing "sexCode" reads as an empty string, which matches a criterion whose sex is
            // null.
            if (sex != (c.sex.isNull() ? QString() : QString(c.sex)))
                out << at + QStringLiteral("sex: list %1, CMS %2")
                                .arg(c.sex.isNull() ? QString() : QString(c.sex), sex);
            // The criterion's first and second diagnosis lists are compared with "diagnosisCodes"
            // and "additionalDiagnosisCodes". value() gives an empty list when the criterion has
            // fewer lists.
            compareSets(&out, at + QStringLiteral("diagnoses"), c.diagnosisLists.value(0),
                        strings(o.value(QLatin1String("diagnosisCodes"))));
            compareSets(&out, at + QStringLiteral("second diagnoses"), c.diagnosisLists.value(1),
                        strings(o.value(QLatin1String("additionalDiagnosisCodes"))));
            // Only diagnosis exclusions without an age limit of their own take part in this
            // comparison.
            QStringList exclusions;
            for (const ClaimsExclusion& e : c.diagnosisExclusions)
                if (!e.ageLimited)
                    exclusions << e.code;
            QStringList cmsExclusions = strings(o.value(QLatin1String("diagnosisExclusionCodes")));
            const QString group = o.value(QLatin1String("optionGroup")).toString();
            const QSet<QString> exclusionSet(exclusions.cbegin(), exclusions.cend());
            // For grouped measures, a single-code exclusion option in this criterion's group
            // counts as a JSON exclusion too, but only when the list already holds that code as an
            // exclusion.
            for (const QJsonValue& p : performance) {
                const QJsonObject option = p.toObject();
                if (grouped && option.value(QLatin1String("optionGroup")).toString() == group &&
                    isExclusionByCode(option, exclusionSet))
                    cmsExclusions << option.value(QLatin1String("qualityCodes"))
                                         .toArray()
                                         .at(0)
                                         .toObject()
                                         .value(QLatin1String("code"))
                                         .toString();
            }
            compareSets(&out, at + QStringLiteral("diagnosis exclusions"), exclusions,
                        cmsExclusions);
            // Procedures are compared by their full canonical text, so a different modifier or
            // place counts as a different code. Additional procedures are compared by code alone.
            QStringList procedures, cmsProcedures, additional;
            for (const ClaimsCode& p : c.procedures)
                procedures << codeText(p);
            for (const QJsonValue& p : o.value(QLatin1String("procedureCodes")).toArray())
                cmsProcedures << codeText(p.toObject());
            compareSets(&out, at + QStringLiteral("procedures"), procedures, cmsProcedures);
            for (const QJsonValue& p : o.value(QLatin1String("additionalProcedureCodes")).toArray())
                additional << p.toObject().value(QLatin1String("code")).toString();
            compareSets(&out, at + QStringLiteral("additional procedures"), c.additionalProcedures,
                        additional);
            // For grouped measures, the criterion's quality options are compared with the
            // performance options of its own group. Single-code options whose code the criterion
            // already excludes are left out.
            if (grouped) {
                QStringList quality, cmsQuality;
                for (const ClaimsQualityOption& q : c.quality)
                    quality << optionText(q);
                const QSet<QString> excluded = exclusionCodes(c);
                for (const QJsonValue& p : performance)
                    if (p.toObject().value(QLatin1String("optionGroup")).toString() == group &&
                        !isExclusionByCode(p.toObject(), excluded))
                        cmsQuality << optionText(p.toObject());
                compareSets(&out, at + QStringLiteral("quality codes"), quality, cmsQuality);
            }
        }
        if (!grouped) {
            // Before 2021 CMS lists the quality codes of the measure, not of each criterion.
            QStringList quality, cmsQuality;
            // Without groups, the quality options of all criteria are pooled. The exclusions of
            // every criterion are used to filter the JSON's options.
            QSet<QString> excluded;
            for (const ClaimsCriterion& c : measure->criteria) {
                for (const ClaimsQualityOption& q : c.quality)
                    quality << optionText(q);
                excluded.unite(exclusionCodes(c));
            }
            for (const QJsonValue& p : performance)
                if (!isExclusionByCode(p.toObject(), excluded))
                    cmsQuality << optionText(p.toObject());
            compareSets(&out, id + QStringLiteral(" quality codes"), quality, cmsQuality);
        }
    }
    // Reports list measures whose IDs never appeared in the JSON.
    for (const ClaimsMeasure& m : list.measures)
        if (!seen.contains(m.id))
            out << m.id + QStringLiteral(": not in CMS's reading");
    return out;
}

// Prints one line per measure with its ID, quoted title and two flags, then one line per
// criterion. Each criterion line holds, in a fixed order, its ID, measure, age and sex, then the
// tagged parts "dx:", "dxx:", "px:", "proc:", "also:", the quality options and "reportWith:".
// Diagnosis lists, options and codes keep their stored order, so two readings match only if they
// also order these alike.
QStringList describeCodeList(const ClaimsCodeList& list)
{
    QStringList lines;
    for (const ClaimsMeasure& m : list.measures) {
        // The flags print as 0 or 1, as in "inverse=0 mips=1".
        lines << QStringLiteral("%1 \"%2\" inverse=%3 mips=%4")
                     .arg(m.id, m.title)
                     .arg(m.inverse)
                     .arg(m.traditionalMips);
        for (const ClaimsCriterion& c : m.criteria) {
            // A null sex leaves an empty part, which gives two spaces in the joined line, as in
            // "6--1mo  proc:".
            QStringList parts{c.id, c.measure, ageText(c.age.minAge, c.age.maxAge, c.age.inMonths),
                              c.sex.isNull() ? QString() : QString(c.sex)};
            for (const QStringList& d : c.diagnosisLists)
                parts << QStringLiteral("dx:") + d.join(QLatin1Char(','));
            for (const ClaimsExclusion& e : c.diagnosisExclusions)
                parts << QStringLiteral("dxx:%1/%2/%3")
                             .arg(e.code)
                             .arg(e.ageLimited)
                             .arg(ageText(e.age.minAge, e.age.maxAge, e.age.inMonths));
            for (const ClaimsExclusion& e : c.procedureExclusions)
                parts << QStringLiteral("px:%1/%2/%3")
                             .arg(e.code)
                             .arg(e.ageLimited)
                             .arg(ageText(e.age.minAge, e.age.maxAge, e.age.inMonths));
            for (const ClaimsCode& p : c.procedures)
                parts << QStringLiteral("proc:") + codeText(p);
            parts << QStringLiteral("also:") + c.additionalProcedures.join(QLatin1Char(','));
            for (const ClaimsQualityOption& q : c.quality)
                parts << optionText(q);
            parts << QStringLiteral("reportWith:") + c.reportWith.join(QLatin1Char(','));
            lines << parts.join(QLatin1Char(' '));
        }
    }
    return lines;
}
