#pragma once

#include <QString>

// Checks where a run is about to write, before it opens anything: the results file and its
// side files must be files of the companion folder itself, that folder must not be the practice
// folder, and every path the run opens must fit the database engine's limit. Throws AppError
// naming the setting or file at fault.
void checkResultsPlace(const QString& dictionaryPath, const QString& resultsFile);
