// The AGE, GENDER, MODIFIER and PLACE OF SERVICE cells of a code list, read into rules.

#include "ClaimsFieldText.h"

#include <QRegularExpression>

namespace ClaimsFieldText {

namespace {

const QChar kNotEqual(0x2260); // ≠

// "GQ, GT or 95" -> GQ GT 95; false when an item is not one code of letters and digits.
bool splitCodes(QString text, QStringList* out)
{
    // The word "or" becomes a comma, so "73 or 74" and "73, 74" split alike.
    static const QRegularExpression orWord(QStringLiteral("\\bor\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    text.replace(orWord, QStringLiteral(","));
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9]{1,4}$"));
    // Items are appended, not assigned, which is why the callers clear their lists first; empty
    // text returns true with nothing added.
    for (QString item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        if (!code.match(item).hasMatch())
            return false;
        *out << item.toUpper();
    }
    return true;
}

} // namespace

// Returns true with the default, any age, for an empty cell; the text is lower-cased with spaces
// squeezed first.
bool parseAge(const QString& text, ClaimsAge* age)
{
    *age = ClaimsAge{};
    QString t = text.simplified().toLower();
    if (t.isEmpty())
        return true;
    // A trailing "mo", "month" or "months" switches to months and is cut off: "≥ 6 mo" -> "≥ 6".
    static const QRegularExpression months(QStringLiteral("\\s*(mo|months?)$"));
    const QRegularExpressionMatch m = months.match(t);
    if (m.hasMatch()) {
        age->inMonths = true;
        t.truncate(m.capturedStart());
    }
    static const QRegularExpression range(
        QStringLiteral("^(\\d{1,3})\\s*(?:-|thru|to|through)\\s*(\\d{1,3})$"));
    static const QRegularExpression lower(QStringLiteral("^(\\x{2265}|>=|>)\\s*(\\d{1,3})$"));
    // "18 thru 75" gives 18 to 75; a reversed range such as "75 - 18" returns false.
    if (const QRegularExpressionMatch r = range.match(t); r.hasMatch()) {
        age->minAge = r.captured(1).toInt();
        age->maxAge = r.captured(2).toInt();
        return age->minAge <= age->maxAge;
    }
    if (const QRegularExpressionMatch l = lower.match(t); l.hasMatch()) {
        // A strict ">" adds one so the lower end stays inclusive: "> 65" -> 66, while "≥ 65" and
        // ">= 65" -> 65.
        age->minAge = l.captured(2).toInt() + (l.captured(1) == QLatin1String(">") ? 1 : 0);
        return true;
    }
    return false;
}

bool parseGender(const QString& text, QChar* sex)
{
    // Upper-cased with spaces removed, so "m, f" reads as "M,F".
    QString t = text.toUpper();
    t.remove(QLatin1Char(' '));
    if (t.isEmpty() || t == QLatin1String("M,F") || t == QLatin1String("F,M")) {
        *sex = QChar();
        return true;
    }
    if (t == QLatin1String("M") || t == QLatin1String("F")) {
        *sex = t.at(0);
        return true;
    }
    return false;
}

bool parseModifiers(const QString& text, QStringList* required, QStringList* excluded)
{
    required->clear();
    excluded->clear();
    // Text before the first ≠ is required and after it excluded: "8P, ≠ 1P, 2P" gives required 8P
    // (the empty item after its comma is skipped) and excluded 1P, 2P.
    const qsizetype not_ = text.indexOf(kNotEqual);
    if (not_ < 0)
        return splitCodes(text, required);
    return splitCodes(text.left(not_), required) && splitCodes(text.mid(not_ + 1), excluded);
}

bool parsePlaces(const QString& text, QStringList* allowed, QStringList* excluded)
{
    allowed->clear();
    excluded->clear();
    QString t = text.trimmed();
    // A leading ≠ lists excluded places and needs at least one; a ≠ anywhere else is refused.
    if (t.startsWith(kNotEqual))
        return splitCodes(t.mid(1), excluded) && !excluded->isEmpty();
    if (t.contains(kNotEqual))
        return false;
    // A leading "=" is dropped, so "= 32, 33" and "32, 33" both list allowed places; empty text
    // allows any place.
    if (t.startsWith(QLatin1Char('=')))
        t = t.mid(1);
    return splitCodes(t, allowed);
}

} // namespace ClaimsFieldText
