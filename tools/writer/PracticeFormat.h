#pragma once

#include "PracticeSink.h"

#include <QString>
#include <memory>

// The two layouts a practice's files can be written in: the SQLite stand-in, and the genuine
// Advantage layout of a real practice.
enum class PracticeFormat { Sqlite, Adt };

// "sqlite" or "adt"; throws AppError naming the text otherwise.
PracticeFormat parsePracticeFormat(const QString& text);

// The writer of a practice's dictionary (and, for the genuine layout, its table files).
std::unique_ptr<PracticeSink> makePracticeWriter(PracticeFormat format,
                                                 const QString& dictionaryPath, bool overwrite);
