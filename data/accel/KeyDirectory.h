#pragma once

#include "FlatStringMap.h"

#include <QStringList>
#include <QVariantList>
#include <sqlite3.h>
#include <string>

// The full index keys of a table's rows, each with the first of its rows in index order (the
// smallest rowid), so that a find by the whole key is answered without the engine. Keys are
// compared as the table's text fields compare them: exactly, trailing blanks aside.
class KeyDirectory
{
public:
    bool isValid() const { return m_valid; }
    void clear();

    // Reads the key of every row of table (quoted, schema-qualified); false, and not valid,
    // when a key field holds anything but text or blanks: the engine compares those otherwise.
    bool build(sqlite3* db, const QString& table, const QStringList& keyColumns);

    // The key of these values; false when one is not a text, which the engine must compare.
    static bool keyOf(const QVariantList& values, std::string& key);

    // -1 when no row has this key.
    qint64 find(const std::string& key) const;
    // A row added with this key: the first row of its key unless one with a smaller rowid is.
    void add(const std::string& key, qint64 rowid);

    // The file's data version the directory was last known to agree with.
    unsigned int version = 0;

private:
    static void appendPart(std::string& key, const char* text, int size);

    bool m_valid = false;
    FlatStringMap<qint64> m_first;
};
