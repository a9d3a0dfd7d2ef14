#pragma once

#include "ResultRows.h"

#include <QString>
#include <QStringList>
#include <functional>

// Reads every row of a results file in one pass over the table, on a read-only connection of
// its own, and puts them in the results table's order (chart number, then measure). Text loses
// its trailing blanks, as the table's own reads give it. The reading runs on a thread of its
// own while the calling thread calls pump about every 20 ms (to keep a window drawn).
// Failure -> DatabaseError whose message starts with prefix.
ResultRows readResultsFile(const QString& path, const QStringList& fields, const QString& prefix,
                           const std::function<void()>& pump = {});
