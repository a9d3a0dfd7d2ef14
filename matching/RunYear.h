#pragma once

#include <QDate>
#include <QList>
#include <QString>

// What a run of one calendar year reads: the dates of service it walks, inclusive at both ends,
// and the measure table it looks the codes up in.
struct PqrsYear
{
    int year = 0;
    QDate first;
    QDate last;
    QString measureTable;
};

// The years a run can be asked for, oldest first.
QList<int> pqrsYears();

// The dates and measure table of year; throws AppError for a year that is not offered.
PqrsYear pqrsYear(int year);
