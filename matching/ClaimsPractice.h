#pragma once

// What a claims year's search reads of the practice: its patients, and the year's visits (one
// chart number on one date of service) with their charges, diagnoses and claim.

#include "ClaimsVisit.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// The tables and fields the claims search reads where a practice names them otherwise than
// the practice system does by default.
struct ClaimsFieldNames
{
    QString patientTable = QStringLiteral("MWPAT");
    QString patientChart = QStringLiteral("Chart Number");
    QString firstName = QStringLiteral("First Name");
    QString lastName = QStringLiteral("Last Name");
    QString dateOfBirth = QStringLiteral("Date of Birth");
    QString sex = QStringLiteral("Sex");
    QString placeOfService = QStringLiteral("Place of Service");
    QString modifiers[4] = {QStringLiteral("Modifier 1"), QStringLiteral("Modifier 2"),
                            QStringLiteral("Modifier 3"), QStringLiteral("Modifier 4")};
    // The carrier codes ("Code" of MWINS) whose claims are Medicare's; when empty, a carrier is
    // Medicare's when its name holds "Medicare" in any letter case.
    QStringList medicareCarriers;
    // Where the names above are set, for the message that names a field that is not there.
    QString setIn;
};

struct ClaimsPractice
{
    QList<ClaimsPatient> patients;
    QList<ClaimsVisit> visits;  // in the order their first charge comes in the file
    qint64 transactionRows = 0; // charges of the year read
};

namespace ClaimsPracticeData {

// The patients and the visits of the year on conn (a connected dictionary). A field that is
// not there is an AppError naming its table and field, and where its name can be set; a case or
// claim number that is no whole number names its field and value.
ClaimsPractice read(Connection& conn, int year, const ClaimsFieldNames& names,
                    const std::function<void()>& pump);

// Whether a carrier of this code and name counts as Medicare's.
bool isMedicare(const QString& code, const QString& name, const ClaimsFieldNames& names);

} // namespace ClaimsPracticeData
