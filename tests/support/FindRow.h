#pragma once

#include "Table.h"

#include <QStringList>

// Stands an open table on the first row, in row id order, whose leading index fields hold key
// (trailing blanks not counting, letter case counting), for the tests that look a row up; true
// when there is one. Otherwise the table stays on the row it stood on.
inline bool findRow(Table& table, const QStringList& key)
{
    const QStringList fields = table.indexFieldNames().split(QLatin1Char(';'));
    auto rightTrimmed = [](QString text) {
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text;
    };
    const qint64 was = table.currentRowId();
    const int rows = table.recordCount();
    for (qint64 id = 1, seen = 0; seen < rows; ++id) {
        if (!table.gotoRowId(id))
            continue;
        ++seen;
        bool same = true;
        for (int i = 0; i < key.size() && same; ++i)
            same = table.fieldAsString(fields.at(i).trimmed()) == rightTrimmed(key.at(i));
        if (same)
            return true;
    }
    if (was >= 0)
        table.gotoRowId(was);
    return false;
}
