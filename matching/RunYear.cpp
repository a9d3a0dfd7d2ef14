#include "RunYear.h"

#include "AppError.h"

QList<int> pqrsYears()
{
    return {2015, 2016};
}

PqrsYear pqrsYear(int year)
{
    if (!pqrsYears().contains(year))
        throw AppError(QStringLiteral("The year %1 cannot be searched").arg(year));
    // Both years are looked up in the one measure table the program comes with.
    return {year, QDate(year, 1, 1), QDate(year, 12, 31), QStringLiteral("2016PQRSMeasures.adt")};
}
