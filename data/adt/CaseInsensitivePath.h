#pragma once

#include <QString>

// Files of a folder copied from Windows may carry any letter case (MWTRN.ADT, mwtrn.adt).
namespace CaseInsensitivePath {

// folder/name when it exists; else the one entry of folder whose name equals name without
// regard to case; else folder/name as given. name may hold folders ("sub/MWTRN.ADT"), each
// matched the same way.
QString find(const QString& folder, const QString& name);

} // namespace CaseInsensitivePath
