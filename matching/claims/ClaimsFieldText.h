#pragma once

#include "ClaimsCriteria.h"

#include <QString>
#include <QStringList>

// The text of a code list's AGE, GENDER, MODIFIER and PLACE OF SERVICE cells, read into rules.
// Each returns false for text it does not understand, so the caller can name the row.
namespace ClaimsFieldText {

// "18 - 75", "18 thru 75", "18 to 75", "65-85" (both inclusive), "≥ 65", "> 65", "≥ 6 mo";
// empty means any age.
bool parseAge(const QString& text, ClaimsAge* age);
// "M, F" or empty (null: either), "F", "M".
bool parseGender(const QString& text, QChar* sex);
// "8P" (must carry), "≠ GQ, GT, 95" (must not), "8P, ≠ 1P, 2P, 3P", "≠ 52, 53, 73 or 74".
bool parseModifiers(const QString& text, QStringList* required, QStringList* excluded);
// "≠ 02, 10" (never these) or "23", "= 32, 33, 34, 54, or 56" (only these).
bool parsePlaces(const QString& text, QStringList* allowed, QStringList* excluded);

} // namespace ClaimsFieldText
