#pragma once

#include "PracticeFormat.h"

#include <QString>

// The demo: a small practice (about three hundred patients, 2015 and 2016, and a few patients
// seen in 2024 to 2026 for the claims years) with its companion
// folder and registry file, written under one folder as PracticeLayout lays it out. Besides
// everyday visits it holds a patient for each case the candidate search must get right (see
// DemoPractice.cpp). The same arguments always give the same practice.
class DemoPractice
{
public:
    static constexpr quint64 seed = 20160101;
    static constexpr int backgroundRows = 6000;

    struct Summary
    {
        qint64 transactions = 0;
        int measureRows = 0;
    };

    // measuresCsv empty: the built-in measure rows. Refuses to replace an existing practice
    // unless overwrite; on an error no file is left half-written.
    static Summary write(const QString& outDir, const QString& measuresCsv, bool overwrite,
                         PracticeFormat format = PracticeFormat::Sqlite);
};
