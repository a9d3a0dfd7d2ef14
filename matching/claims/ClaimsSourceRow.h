#pragma once

#include <QString>

// One row of a claims code list as CMS publishes it, with its text as written.
struct ClaimsSourceRow
{
    QString measureId;    // "1", "1.0", "226.01", "112ᵻ"
    QString element;      // the data element name: "DX_CODE", "G_CODE_PN_X_1", ...
    QString codingSystem; // "I10", "C4", "HCPCS", "CPT_II"
    QString code;
    QString modifier;       // "≠ GQ, GT, 95", "8P", "8P, ≠ 1P, 2P, 3P"
    QString placeOfService; // "≠ 02, 10" or allowed codes
    QString age;            // "18 - 75", "≥ 65", "≥ 6 mo"
    QString gender;         // "M, F", "F", "M"
    int line = 0;           // where the row starts in its file (the sheet's row in a workbook)
};
