// A code list's rows into criteria: each row's role from its data element name, its criterion
// from the numbers on the name and the measure ID.

#include "ClaimsCodeListBuilder.h"

#include "AppError.h"
#include "ClaimsFieldText.h"
#include "ClaimsSourceReader.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringDecoder>
#include <map>

namespace {

// What a data element name says about its rows.
struct Role
{
    // Diagnosis and Procedure rows set a criterion's age and sex in fillCriterion, the two
    // exclusion kinds come from an "X" or "EXL" token, Quality rows carry a ClaimsQualityOption
    // kind, and Additional comes from a "DENOM_CODE" core.
    enum Kind {
        Diagnosis,
        DiagnosisExclusion,
        Procedure,
        ProcedureExclusion,
        Additional,
        Quality,
        Reporting, // the "_PD" list of every code that reports the measure: already in the others
    };
    Kind kind = Diagnosis;
    int criterion = 0; // from a trailing "_N"; 0 when the name has none
    int list = 0;      // 0 for the first diagnosis list ("_A" or none), 1 for "_B"
    int set = -1;      // the middle digit of a quality code's name
    // Read only when kind is Quality, set from the name's core: PN, PN_X, PD_EXL or PD_EXE.
    ClaimsQualityOption::Kind quality = ClaimsQualityOption::Kind::PerformanceMet;
};

// True for a non-empty token that toInt reads as a whole number of zero or more, so "1" and "02"
// count but "A", "PD" and "-1" do not; && runs toInt, which sets ok, before ok is read.
bool isNumber(const QString& s)
{
    bool ok = false;
    return !s.isEmpty() && s.toInt(&ok) >= 0 && ok;
}

// Reads the upper-cased name split on '_': the first two tokens pick the family and the rest
// qualify it. Example: "DX_CODE_B_2" gives prefix DX_CODE with tokens B and 2, so Diagnosis, list
// 1, criterion 2. Returns false for any name it cannot place, so build can name the row.
bool parseRole(const QString& element, Role* role)
{
    // CMS's 2018 workbook writes "G_C0DE_1_PD" (a zero) where its CSV has "G_CODE_1_PD".
    QStringList tokens = element.trimmed()
                             .toUpper()
                             .replace(QLatin1String("C0DE"), QLatin1String("CODE"))
                             .split(QLatin1Char('_'));
    // A name needs both prefix tokens.
    if (tokens.size() < 2)
        return false;
    const QString prefix = tokens.at(0) + QLatin1Char('_') + tokens.at(1);
    // What is left are the qualifiers after the prefix.
    tokens = tokens.mid(2);
    *role = Role{};
    // Denominator families: the qualifiers may come in any order, and each must be a number (the
    // criterion), A or B (diagnosis only), X or EXL (exclusion) or PD, which is passed over;
    // anything else refuses the name.
    if (prefix == QLatin1String("DX_CODE") || prefix == QLatin1String("ENCOUNTER_CODE") ||
        prefix == QLatin1String("PROC_CODE")) {
        const bool diagnosis = prefix == QLatin1String("DX_CODE");
        bool exclusion = false;
        for (const QString& t : tokens) {
            // A later number replaces an earlier one.
            if (isNumber(t))
                role->criterion = t.toInt();
            else if (diagnosis && (t == QLatin1String("A") || t == QLatin1String("B")))
                role->list = t == QLatin1String("B") ? 1 : 0;
            else if (t == QLatin1String("X") || t == QLatin1String("EXL"))
                exclusion = true;
            else if (t != QLatin1String("PD"))
                return false;
        }
        if (diagnosis)
            role->kind = exclusion ? Role::DiagnosisExclusion : Role::Diagnosis;
        else
            role->kind = exclusion ? Role::ProcedureExclusion : Role::Procedure;
        return true;
    }
    // Quality families: a leading set digit and a trailing criterion number are taken off the
    // tokens, and the rest, joined again with '_', is the core that names the kind.
    if (prefix != QLatin1String("G_CODE") && prefix != QLatin1String("CPT_II"))
        return false;
    // A leading number counts as a set only when something follows it. Example: "G_CODE_2_PN_2"
    // has tokens 2, PN, 2, so set 2, then tokens PN, 2 give criterion 2 and core "PN".
    if (tokens.size() >= 2 && isNumber(tokens.first()))
        role->set = tokens.takeFirst().toInt();
    // The same guard at the end: in "G_CODE_PN_X" the X is no number and stays in the core "PN_X".
    if (tokens.size() >= 2 && isNumber(tokens.last()))
        role->criterion = tokens.takeLast().toInt();
    const QString core = tokens.join(QLatin1Char('_'));
    using Q = ClaimsQualityOption::Kind;
    role->kind = Role::Quality;
    // "PD" alone is the reporting list and adds nothing; "DENOM_CODE" rows are additional
    // procedures.
    if (core == QLatin1String("PN"))
        role->quality = Q::PerformanceMet;
    else if (core == QLatin1String("PN_X"))
        role->quality = Q::PerformanceNotMet;
    else if (core == QLatin1String("PD_EXL"))
        role->quality = Q::Exclusion;
    else if (core == QLatin1String("PD_EXE"))
        role->quality = Q::Exception;
    else if (core == QLatin1String("PD"))
        role->kind = Role::Reporting;
    else if (core == QLatin1String("DENOM_CODE"))
        role->kind = Role::Additional;
    else
        return false;
    return true;
}

// The measure ID's parts: "24.01" -> ("024", 1).
bool splitMeasureId(const QString& text, QString* base, int* suffix)
{
    // Only digits and dots are kept, so marks such as "ᵻ" and spaces drop out before the split.
    QString digits;
    for (const QChar c : text)
        if (c.isDigit() || c == QLatin1Char('.'))
            digits += c;
    const QStringList parts = digits.split(QLatin1Char('.'));
    bool ok = false;
    const int number = parts.value(0).toInt(&ok);
    // No leading number, a second dot, or a number outside 1 to 999 refuses the text; "24.01"
    // splits into "24" and "01".
    if (!ok || parts.size() > 2 || number <= 0 || number > 999)
        return false;
    *base = QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    *suffix = 0;
    // A trailing dot ("1.") leaves suffix 0, and so does "1.0", so both give the plain ID.
    if (parts.size() == 2 && !parts.at(1).isEmpty()) {
        *suffix = parts.at(1).toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// Criterion 1 (or 0) is the plain ID; criterion n above 1 gets suffix n - 1 in two digits: ("226",
// 2) -> "226.01", ("226", 3) -> "226.02".
QString criterionId(const QString& base, int number)
{
    return number <= 1 ? base
                       : QStringLiteral("%1.%2").arg(base).arg(number - 1, 2, 10, QLatin1Char('0'));
}

// One source row with its role and criterion; source points into the rows passed to build, which
// must outlive it.
struct ParsedRow
{
    const ClaimsSourceRow* source;
    Role role;
    int number; // the criterion, from 1; 0 when the row belongs to several
    // The measure ID's own suffix: 0 for the plain ID, 1 for ".01".
    int suffix;
};

// Each parse error names where and the row's line, so the user can find the row in the source
// list.
[[noreturn]] void fail(const QString& where, const ClaimsSourceRow& row, const QString& what)
{
    throw AppError(QStringLiteral("%1, line %2: %3").arg(where).arg(row.line).arg(what));
}

// Upper-cases the code and reads the modifier and place cells into its lists; any unreadable cell
// stops the whole build.
ClaimsCode codeOf(const ClaimsSourceRow& row, const QString& where)
{
    ClaimsCode code;
    code.code = row.code.trimmed().toUpper();
    if (!ClaimsFieldText::parseModifiers(row.modifier, &code.requiredModifiers,
                                         &code.excludedModifiers))
        fail(where, row, QStringLiteral("MODIFIER \"%1\" is not understood").arg(row.modifier));
    if (!ClaimsFieldText::parsePlaces(row.placeOfService, &code.allowedPlaces,
                                      &code.excludedPlaces))
        fail(where, row,
             QStringLiteral("PLACE OF SERVICE \"%1\" is not understood").arg(row.placeOfService));
    return code;
}

ClaimsAge ageOf(const ClaimsSourceRow& row, const QString& where)
{
    ClaimsAge age;
    if (!ClaimsFieldText::parseAge(row.age, &age))
        fail(where, row, QStringLiteral("AGE \"%1\" is not understood").arg(row.age));
    return age;
}

// Fills one criterion from its rows, in the list's order.
void fillCriterion(ClaimsCriterion* c, const QList<const ParsedRow*>& rows, const QString& where)
{
    // The criterion's age comes from its first diagnosis or procedure row, or from its first row
    // of any kind when it has neither.
    const ParsedRow* first = nullptr;
    for (const ParsedRow* r : rows)
        if (r->role.kind == Role::Diagnosis || r->role.kind == Role::Procedure) {
            first = r;
            break;
        }
    // rows is never empty here: build makes an entry in rowsOf only by appending a row to it.
    if (!first)
        first = rows.first();
    c->age = ageOf(*first->source, where);
    // Diagnoses may be limited to one sex each (breast cancer of women and of men): the
    // criterion is limited only when all its diagnoses and procedures are.
    bool sexKnown = false;
    // Example: genders F and F give 'F'; F then M clears it to null, and once null it stays null,
    // since any later letter differs from null. An empty cell reads as null too.
    for (const ParsedRow* r : rows) {
        if (r->role.kind != Role::Diagnosis && r->role.kind != Role::Procedure)
            continue;
        QChar sex;
        if (!ClaimsFieldText::parseGender(r->source->gender, &sex))
            fail(where, *r->source,
                 QStringLiteral("GENDER \"%1\" is not understood").arg(r->source->gender));
        if (!sexKnown)
            c->sex = sex;
        else if (c->sex != sex)
            c->sex = QChar();
        sexKnown = true;
    }
    std::map<std::pair<int, int>, int> sets; // (kind, middle digit) -> index in c->quality
    for (const ParsedRow* r : rows) {
        const ClaimsSourceRow& s = *r->source;
        // Every row's cells are read, Reporting rows included, so a bad modifier or place fails
        // the build even on a row that adds nothing.
        const ClaimsCode code = codeOf(s, where);
        // Every row's age and gender must be readable, also where the criterion's are used.
        const ClaimsAge age = ageOf(s, where);
        QChar sex;
        if (!ClaimsFieldText::parseGender(s.gender, &sex))
            fail(where, s, QStringLiteral("GENDER \"%1\" is not understood").arg(s.gender));
        switch (r->role.kind) {
        case Role::Diagnosis:
            // The lists grow to the row's index, so a "_B" row with no "_A" row leaves an empty
            // first list.
            while (c->diagnosisLists.size() <= r->role.list)
                c->diagnosisLists.append(QStringList());
            c->diagnosisLists[r->role.list].append(code.code);
            break;
        case Role::DiagnosisExclusion:
        case Role::ProcedureExclusion: {
            // An exclusion is age-limited only when its own AGE cell is filled and reads
            // differently from the criterion's age; otherwise its age is reset to the default.
            // Example: criterion 18 - 75, exclusion "≥ 66" gives a limit of 66 and up.
            ClaimsExclusion e{code.code, age != c->age && !s.age.isEmpty(), age};
            if (!e.ageLimited)
                e.age = ClaimsAge{};
            (r->role.kind == Role::DiagnosisExclusion ? c->diagnosisExclusions
                                                      : c->procedureExclusions)
                .append(e);
            break;
        }
        case Role::Procedure:
            c->procedures.append(code);
            break;
        case Role::Additional:
            c->additionalProcedures.append(code.code);
            break;
        case Role::Quality: {
            // Only performance-met codes go into reportWith, though every quality kind becomes an
            // option.
            if (r->role.quality == ClaimsQualityOption::Kind::PerformanceMet)
                c->reportWith.append(code.code);
            // Rows with a set digit join the option already opened for the same kind and set, so
            // all "G_CODE_2_PN" codes form one option; a row without a set digit becomes an option
            // of its own code only.
            if (r->role.set >= 0) {
                const auto key = std::make_pair(int(r->role.quality), r->role.set);
                const auto it = sets.find(key);
                if (it != sets.end()) {
                    c->quality[it->second].codes.append(code);
                    break;
                }
                // Recorded before the append, so the index names the option appended on the next
                // line.
                sets[key] = int(c->quality.size());
            }
            c->quality.append(ClaimsQualityOption{r->role.quality, {code}});
            break;
        }
        // Reporting rows are checked above but add nothing.
        case Role::Reporting:
            break;
        }
    }
    // Each code once, where it first came.
    for (QStringList& list : c->diagnosisLists)
        list.removeDuplicates();
    // removeDuplicates keeps each code's first place.
    c->additionalProcedures.removeDuplicates();
    c->reportWith.removeDuplicates();
}

} // namespace

QString ClaimsCodeListBuilder::canonicalMeasureId(const QString& text)
{
    QString base;
    int suffix = 0;
    // Empty for text with no measure number; readFacts refuses such a row.
    if (!splitMeasureId(text, &base, &suffix))
        return QString();
    // suffix + 1 turns the ID's suffix back into a criterion number: "24.01" -> ("024", 1) ->
    // criterion 2 -> "024.01".
    return criterionId(base, suffix + 1);
}

// Two passes: every row is parsed and filed under its three-digit base in the order bases first
// appear; then per measure the shared criteria are found, each row goes to its criterion or to all
// shared ones, and each criterion is filled in number order. The first unreadable row throws.
ClaimsCodeList ClaimsCodeListBuilder::build(int year, const QList<ClaimsSourceRow>& rows,
                                            const QList<ClaimsMeasureFacts>& facts,
                                            const QString& where)
{
    // Parse every row; keep the measures in the order the list first names them.
    QList<ParsedRow> parsed;
    parsed.reserve(rows.size());
    QStringList order;
    QHash<QString, QList<int>> byMeasure;
    for (const ClaimsSourceRow& row : rows) {
        ParsedRow p{&row, Role{}, 0, 0};
        QString base;
        if (!splitMeasureId(row.measureId, &base, &p.suffix))
            fail(where, row,
                 QStringLiteral("measure ID \"%1\" is not a measure number").arg(row.measureId));
        if (!parseRole(row.element, &p.role))
            fail(where, row,
                 QStringLiteral("data element name \"%1\" is not understood").arg(row.element));
        // The name's trailing number wins, else the ID suffix plus one, else 0 for a shared row.
        // Example: "226" with "DX_CODE_2" -> 2; "226.01" with "DX_CODE" -> 2; "226" with "DX_CODE"
        // -> 0.
        p.number = p.role.criterion > 0 ? p.role.criterion : (p.suffix > 0 ? p.suffix + 1 : 0);
        if (!byMeasure.contains(base))
            order << base;
        // Indexes, not pointers, are kept while parsed still grows.
        byMeasure[base].append(int(parsed.size()));
        parsed << p;
    }
    QHash<QString, const ClaimsMeasureFacts*> factsById;
    for (const ClaimsMeasureFacts& f : facts)
        factsById.insert(f.id, &f);

    ClaimsCodeList list;
    list.year = year;
    for (const QString& base : order) {
        const QList<int>& indexes = byMeasure.value(base);
        QSet<int> numbers{1};
        QSet<int> shared; // criteria numbered on rows of the plain ID
        for (int i : indexes) {
            const ParsedRow& p = parsed.at(i);
            if (p.number > 0)
                numbers.insert(p.number);
            // Only rows of the plain ID whose name carries a number mark a shared criterion.
            if (p.suffix == 0 && p.role.criterion > 0)
                shared.insert(p.role.criterion);
        }
        // With none, unnumbered rows go to criterion 1.
        if (shared.isEmpty())
            shared.insert(1);
        // Criteria numbered only on the plain ID's denominator rows, none of them named as a
        // suffixed ID and none with quality codes of its own, are ways into one criterion
        // (254's two pairs of diagnosis lists): they keep the plain ID.
        bool alternatives = shared.size() > 1;
        // Any row of a shared criterion that comes under a suffixed ID, or that is not a
        // diagnosis, procedure or exclusion, turns the alternatives off; rows numbered 0 do not
        // count here.
        for (int i : indexes) {
            const ParsedRow& p = parsed.at(i);
            if (!shared.contains(p.number))
                continue;
            if (p.suffix > 0 || (p.role.kind != Role::Diagnosis && p.role.kind != Role::Procedure &&
                                 p.role.kind != Role::DiagnosisExclusion &&
                                 p.role.kind != Role::ProcedureExclusion))
                alternatives = false;
        }
        // QMap orders the criteria by number whatever the row order; a row numbered 0 goes into
        // every shared criterion.
        QMap<int, QList<const ParsedRow*>> rowsOf;
        for (int i : indexes) {
            const ParsedRow& p = parsed.at(i);
            if (p.number > 0) {
                rowsOf[p.number].append(&p);
            } else {
                for (int n : shared)
                    rowsOf[n].append(&p);
            }
        }
        ClaimsMeasure measure;
        measure.id = base;
        // Facts are looked up by the three-digit base; without a match the measure keeps
        // ClaimsMeasure's defaults.
        if (const ClaimsMeasureFacts* f = factsById.value(base)) {
            measure.title = f->title;
            measure.inverse = f->inverse;
            measure.traditionalMips = f->traditionalMips;
        } else if (!facts.isEmpty()) {
            // The year's measures do not name it as a claims measure (2024 lists 113's codes
            // still): searched only with the other programs' measures.
            measure.traditionalMips = false;
        }
        for (auto it = rowsOf.cbegin(); it != rowsOf.cend(); ++it) {
            ClaimsCriterion c;
            // Example: 254 with DX_CODE_A_1, DX_CODE_B_1, DX_CODE_A_2, DX_CODE_B_2 and unnumbered
            // quality rows has shared {1, 2} and keeps its alternatives, so both criteria get ID
            // "254" and both hold the quality rows; otherwise they are "254" and "254.01".
            c.id = alternatives && shared.contains(it.key()) ? base : criterionId(base, it.key());
            c.measure = base;
            fillCriterion(&c, it.value(), where);
            measure.criteria.append(c);
        }
        list.measures.append(measure);
    }
    return list;
}

// Reads the whole file as UTF-8, splits it as CSV, finds the four columns by their exact header
// names and returns one fact per row that is not blank.
QList<ClaimsMeasureFacts> ClaimsCodeListBuilder::readFacts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        throw AppError(QStringLiteral("%1: not a UTF-8 text file").arg(path));
    QList<int> lineOf;
    const QList<QStringList> table = ClaimsSourceReader::parseCsv(text, &lineOf, path);
    if (table.isEmpty())
        throw AppError(QStringLiteral("%1: the measures file is empty").arg(path));
    const QStringList head = table.first();
    // Header names must match exactly, case included; other columns are ignored.
    const int measure = int(head.indexOf(QStringLiteral("Measure")));
    const int title = int(head.indexOf(QStringLiteral("Title")));
    const int inverse = int(head.indexOf(QStringLiteral("Inverse")));
    const int traditional = int(head.indexOf(QStringLiteral("Traditional MIPS")));
    if (measure < 0 || title < 0 || inverse < 0 || traditional < 0)
        throw AppError(QStringLiteral("%1: the header must name Measure, Title, Inverse and "
                                      "Traditional MIPS")
                           .arg(path));
    QList<ClaimsMeasureFacts> facts;
    for (qsizetype r = 1; r < table.size(); ++r) {
        const QStringList& row = table.at(r);
        // A row whose cells are all blank is skipped.
        if (row.join(QString()).trimmed().isEmpty())
            continue;
        // IDs are stored canonical, so "1.0" and "001" both become "001".
        const QString id = canonicalMeasureId(row.value(measure));
        if (id.isEmpty())
            throw AppError(QStringLiteral("%1, line %2: \"%3\" is not a measure number")
                               .arg(path)
                               .arg(lineOf.value(r))
                               .arg(row.value(measure)));
        // Inverse only on exactly "Y"; traditional MIPS unless exactly "N", so a blank cell counts
        // as yes.
        facts << ClaimsMeasureFacts{id, row.value(title).trimmed(),
                                    row.value(inverse).trimmed() == QLatin1String("Y"),
                                    row.value(traditional).trimmed() != QLatin1String("N")};
    }
    return facts;
}
