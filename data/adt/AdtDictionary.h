#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// A data dictionary in the Advantage layout (the practice's mwddf.add): which file holds each of
// its tables. Its Table objects name their files relative to the dictionary's folder; deleted
// objects are ignored.
class AdtDictionary
{
public:
    // Reads the dictionary at path; throws DatabaseError naming it when it cannot.
    explicit AdtDictionary(const QString& path);

    const QString& path() const { return m_path; }
    // The tables' names as the dictionary spells them.
    QStringList tableNames() const;
    // The file of table name (compared without regard to case), found without regard to letter
    // case. Throws DatabaseError when the dictionary has no such table or its file is missing.
    QString tableFile(const QString& name) const;

private:
    QString m_path;
    QString m_folder;
    QHash<QString, QString> m_files; // upper-cased table name -> path relative to m_folder
    QStringList m_names;
};
