#pragma once

#include <QString>

// One row of a measure table: one code of one coding system that belongs to one measure.
struct MeasureCode
{
    QString measure;
    QString topic;
    QString codingSystem;
    QString code;
};
