#pragma once

// The program's settings file, settings.ini beside the registry file
// (${XDG_CONFIG_HOME:-$HOME/.config}/kestrowan/settings.ini): where a practice whose tables
// name the fields of the claims search otherwise says what they are called.
//
//   [Practice fields]
//   Patients=MWPAT
//   Patient Chart Number=Chart Number
//   First Name=First Name
//   Last Name=Last Name
//   Date of Birth=Date of Birth
//   Sex=Sex
//   Place of Service=Place of Service
//   Modifier 1=Modifier 1      (and Modifier 2 to Modifier 4)
//   Medicare Carriers=MED00, MED01   (codes; when not given, carriers named "...Medicare...")

#include "ClaimsPractice.h"

#include <QString>

namespace ClaimsSettings {

// settings.ini in the folder of the registry file.
QString filePath();

// The names the settings file at path gives, the defaults for those it does not (and for a file
// that is not there). AppError naming the file and key for an empty name.
ClaimsFieldNames fieldNames(const QString& path = filePath());

} // namespace ClaimsSettings
