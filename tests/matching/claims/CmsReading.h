#pragma once

#include "ClaimsCriteria.h"

#include <QString>
#include <QStringList>

// Compares a year's criteria, as the program reads them from the code list, with CMS's own
// structured reading of the same list (YYYY-claims-options.json). Returns one line per
// difference: "226.01 procedures: ...".
QStringList compareWithCmsReading(const ClaimsCodeList& list, const QString& optionsJsonPath);

// Every rule of every criterion as text, one line per criterion, for comparing two readings.
QStringList describeCodeList(const ClaimsCodeList& list);
