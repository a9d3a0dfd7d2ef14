/*
 * Writes an Advantage data dictionary: one Database object, then one Table object per entry, whose
 * Property holds the table file's path.
 */
#include "AdtDictionaryWriter.h"

#include "AdtTableWriter.h"

namespace {

// A Table object's Property: a 16-bit length, then the path and its NUL.
QByteArray pathProperty(const QString& file)
{
    // The length counts the trailing NUL and is stored low byte first. .\MWTRN.ADT is 11
    // characters plus the NUL, so the property starts 0x0C 0x00.
    const QByteArray path = toCp1252(file) + '\0';
    QByteArray property;
    property.append(char(path.size() & 0xFF));
    property.append(char((path.size() >> 8) & 0xFF));
    property.append(path);
    return property;
}

} // namespace

void writeAdtDictionary(const QString& path, const QList<AdtDictionaryTable>& tables)
{
    AdtTableWriter w(AdtTableWriter::Kind::Dictionary);
    w.addField(QStringLiteral("Object ID"), 15);
    w.addField(QStringLiteral("Parent ID"), 11);
    w.addField(QStringLiteral("Object Type"), 4, 10);
    w.addField(QStringLiteral("Object Name"), 4, 200);
    w.addField(QStringLiteral("Property"), 16, 275);
    w.addField(QStringLiteral("More Property"), 6);
    w.addField(QStringLiteral("Info1"), 11);
    w.addField(QStringLiteral("Info2"), 11);
    w.addField(QStringLiteral("Comment"), 5);
    // The Database object has ID 1 and no parent. Tables take IDs 2, 3, ... in list order with
    // parent 1, and a deleted entry is written as a deleted record.
    w.addRecord({1, QVariant(), QStringLiteral("Database"), QStringLiteral("mwddf")});
    qint64 id = 2;
    for (const AdtDictionaryTable& t : tables)
        w.addRecord({id++, 1, QStringLiteral("Table"), t.name, pathProperty(t.file)}, t.deleted);
    w.save(path);
}
