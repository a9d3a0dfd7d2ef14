#pragma once

#include "MeasureCode.h"

#include <QVector>

// The measure rows a demo companion folder gets when no code list is given.
QVector<MeasureCode> builtinMeasureCodes();
