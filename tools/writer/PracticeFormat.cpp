/*
 * Turns a format name into a PracticeFormat and builds the PracticeSink that writes that format.
 */
#include "PracticeFormat.h"

#include "AdtPracticeWriter.h"
#include "AppError.h"
#include "PracticeWriter.h"

PracticeFormat parsePracticeFormat(const QString& text)
{
    // Matching is exact and case-sensitive, so "ADT" is refused.
    if (text == QLatin1String("sqlite"))
        return PracticeFormat::Sqlite;
    if (text == QLatin1String("adt"))
        return PracticeFormat::Adt;
    throw AppError(QStringLiteral("unknown format '%1' (adt or sqlite)").arg(text));
}

std::unique_ptr<PracticeSink> makePracticeWriter(PracticeFormat format,
                                                 const QString& dictionaryPath, bool overwrite)
{
    // Any format other than Adt gets a PracticeWriter.
    if (format == PracticeFormat::Adt)
        return std::make_unique<AdtPracticeWriter>(dictionaryPath, overwrite);
    return std::make_unique<PracticeWriter>(dictionaryPath, overwrite);
}
