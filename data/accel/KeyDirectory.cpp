/*
 * Builds a map in memory from each full index key of a table to the smallest rowid that holds it,
 * so that a find by the whole key needs no query. build() reads every row in rowid order, so the
 * first row stored for a key is its smallest rowid. keyOf() encodes caller values into the same
 * bytes that build() makes from the engine's text, and add() keeps the map current as rows are
 * added. A key field holding anything but text or null makes the whole directory invalid.
 */
#include "KeyDirectory.h"

#include "SqliteUtil.h"

// The version field is left as it is; only validity and the keys go.
void KeyDirectory::clear()
{
    m_valid = false;
    m_first.clear();
}

// Trailing spaces are cut before the length is taken, so "AB  " becomes a 4-byte length of 2
// followed by "AB". Without the length, the parts ("A","BC") and ("AB","C") would give the same
// bytes.
void KeyDirectory::appendPart(std::string& key, const char* text, int size)
{
    while (size > 0 && text[size - 1] == ' ')
        --size;
    // Each part with its length first, so that no two lists of parts make the same key.
    const quint32 length = quint32(size);
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key.append(text, size_t(size));
}

// This must give exactly the bytes build() makes from the engine's UTF-8 text for equal values, or
// find() would miss rows.
bool KeyDirectory::keyOf(const QVariantList& values, std::string& key)
{
    key.clear();
    for (const QVariant& value : values) {
        // Any value that is not a QString, a null QVariant included, makes the key unusable, and
        // the partial key is then left in key.
        if (value.typeId() != QMetaType::QString)
            return false;
        const QString& text = *static_cast<const QString*>(value.constData());
        // Plain ASCII, the usual case, is its own UTF-8.
        const qsizetype size = SqliteUtil::lengthBeforeTrailingBlanks(text);
        const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
        qsizetype ascii = 0;
        while (ascii < size && chars[ascii] < 0x80)
            ++ascii;
        // Each UTF-16 unit below 0x80 is one UTF-8 byte, so this writes what appendPart would
        // write for the converted text, without converting it.
        if (ascii == size) {
            const quint32 length = quint32(size);
            key.append(reinterpret_cast<const char*>(&length), sizeof length);
            for (qsizetype i = 0; i < size; ++i)
                key.push_back(char(chars[i]));
            continue;
        }
        // appendPart cuts trailing spaces from the UTF-8 bytes itself.
        const QByteArray utf8 = text.toUtf8();
        appendPart(key, utf8.constData(), int(utf8.size()));
    }
    return true;
}

bool KeyDirectory::build(sqlite3* db, const QString& table, const QStringList& keyColumns)
{
    clear();
    QStringList columns;
    for (const QString& column : keyColumns)
        columns << SqliteUtil::quoted(column);
    // Ordering by rowid matters because FlatStringMap::insert keeps the first value stored for a
    // key, which is then the smallest rowid.
    const QString sql = QStringLiteral("SELECT %1, _rowid_ FROM %2 ORDER BY _rowid_")
                            .arg(columns.join(QStringLiteral(", ")), table);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const int parts = int(keyColumns.size());
    std::string key;
    bool usable = true;
    int rc = SQLITE_DONE;
    // The loop stops at the first row that makes the directory unusable.
    while (usable && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        key.clear();
        bool findable = true;
        for (int i = 0; i < parts && usable; ++i) {
            // A NULL part makes only this row unfindable, but its remaining parts are still
            // checked. An integer, real or blob part makes the directory unusable, because the
            // engine would compare those values differently.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_TEXT:
                appendPart(key, reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                           sqlite3_column_bytes(stmt, i));
                break;
            case SQLITE_NULL:
                findable = false; // equal to nothing
                break;
            default:
                usable = false;
                break;
            }
        }
        // The rowid is the column just after the key columns.
        if (usable && findable)
            m_first.insert(key, sqlite3_column_int64(stmt, parts));
    }
    // A step that ends in an error rather than SQLITE_DONE also leaves the directory unusable.
    if (usable && rc != SQLITE_DONE)
        usable = false;
    sqlite3_finalize(stmt);
    // The partial map is dropped, so an invalid directory holds no keys.
    if (!usable) {
        m_first.clear();
        return false;
    }
    m_valid = true;
    return true;
}

qint64 KeyDirectory::find(const std::string& key) const
{
    const qint64* rowid = m_first.find(key);
    return rowid ? *rowid : -1;
}

// If the key already maps to rowid 7, add(key, 3) lowers it to 3, and add(key, 9) leaves it at 7.
void KeyDirectory::add(const std::string& key, qint64 rowid)
{
    const auto [first, added] = m_first.insert(key, rowid);
    if (!added && rowid < *first)
        *first = rowid;
}
