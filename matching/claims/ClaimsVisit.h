#pragma once

// What the claims rules read of a practice: patients and their visits, as plain values.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct ClaimsPatient
{
    QString chartNumber;
    QString firstName;
    QString lastName;
    QChar sex;         // 'M', 'F', or null when not known
    QDate dateOfBirth; // invalid when not known
};

// One charge transaction of a visit.
struct ClaimsCharge
{
    QString procedureCode;
    QChar type;             // the transaction type letter; charges are the types below 'I'
    QString modifiers[4];   // "Modifier 1" to "Modifier 4", blank when not used
    QString placeOfService; // two digits, "11"

    bool isCharge() const { return !type.isNull() && type < QLatin1Char('I'); }
    bool hasModifier(const QString& modifier) const;
};

// One chart number's transactions on one date of service, with what its claim says.
struct ClaimsVisit
{
    QString chartNumber;
    QDate dateOfService;
    QList<ClaimsCharge> charges;
    QStringList diagnoses; // ICD-10 codes, "E11.9"
    int caseNumber = 0;
    int claimNumber = 0;
    QString carrierName;   // the claim's first carrier
    bool medicare = false; // whether that carrier counts as Medicare
};
