#pragma once

#include <QDate>
#include <QList>
#include <QString>

// What a run of one calendar year reads: the dates of service it walks, inclusive at both ends,
// and the measure table it looks the codes up in. The years after 2016 are claims years: their
// search runs the claims rules against that year's claims measure table.
struct PqrsYear
{
    int year = 0;
    QDate first;
    QDate last;
    QString measureTable;
    bool claims = false;
};

// The years a run can be asked for, oldest first: 2015 to 2026, or to the clock's year when
// that is later.
QList<int> pqrsYears();

// Whether year is searched with the claims rules.
bool isClaimsYear(int year);

// The dates and measure table of year; throws AppError for a year that is not offered.
PqrsYear pqrsYear(int year);
