#include "RunYear.h"

#include "AppError.h"
#include "ClaimsMeasureTable.h"

#include <QtGlobal>

namespace {
constexpr int kFirstYear = 2015;
// The last year the program was made for; a later clock adds its own year.
constexpr int kLastKnownYear = 2026;
} // namespace

QList<int> pqrsYears()
{
    QList<int> years;
    for (int y = kFirstYear; y <= qMax(kLastKnownYear, QDate::currentDate().year()); ++y)
        years << y;
    return years;
}

bool isClaimsYear(int year)
{
    return year > 2016;
}

PqrsYear pqrsYear(int year)
{
    if (!pqrsYears().contains(year))
        throw AppError(QStringLiteral("The year %1 cannot be searched").arg(year));
    // 2015 and 2016 are looked up in the one measure table the program comes with; each later
    // year in its own claims measure table.
    const QString table = isClaimsYear(year) ? ClaimsMeasureTable::fileName(year)
                                             : QStringLiteral("2016PQRSMeasures.adt");
    return {year, QDate(year, 1, 1), QDate(year, 12, 31), table, isClaimsYear(year)};
}
