#pragma once

#include <QList>
#include <QString>

// A data dictionary in the Advantage layout whose Table objects name their table files.
struct AdtDictionaryTable
{
    QString name; // "MWTRN"
    QString file; // relative to the dictionary's folder, as Windows writes it: ".\MWTRN.ADT"
    bool deleted = false; // a dropped object, kept as a deleted record
};

// Writes the dictionary to path (mode 0600, through a staged file); throws AppError naming it.
void writeAdtDictionary(const QString& path, const QList<AdtDictionaryTable>& tables);
