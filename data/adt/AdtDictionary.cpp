/*
 * Reads a data dictionary through the table-file reader and keeps, for each object whose Object
 * Type is Table, its name and the relative path packed in its Property. The constructor does all
 * the reading. tableFile then resolves a name without regard to case through m_files and locates
 * the file under m_folder without regard to letter case. tableNames returns the names in the order
 * the records were read.
 */
#include "AdtDictionary.h"

#include "AdtFieldValue.h"
#include "AdtTableFile.h"
#include "AppError.h"
#include "CaseInsensitivePath.h"
#include "Cp1252.h"

#include <QFileInfo>

namespace {

int requireField(const AdtTableFile& file, const QString& name)
{
    // fieldIndex signals a missing field with a negative index.
    const int i = file.fieldIndex(name);
    if (i < 0)
        throw DatabaseError(
            QStringLiteral("%1: the dictionary has no field \"%2\"").arg(file.path(), name));
    // Checked here so that reads of this field in the record loop cannot fail because of its type.
    file.requireReadable(i);
    return i;
}

// A Table object's Property starts with a 16-bit length and that many bytes: the table file's
// path, NUL-terminated, relative to the dictionary's folder.
QString tablePath(const QByteArray& property)
{
    // A property too short to hold the length prefix gives the empty path, which the constructor
    // reports as naming no file.
    if (property.size() < 2)
        return QString();
    const auto* p = reinterpret_cast<const unsigned char*>(property.constData());
    // The length is little-endian: the bytes 0x0A 0x00 give 10.
    const int length = p[0] | (p[1] << 8);
    // A length that runs past the end of the buffer also gives the empty path rather than a
    // partial read.
    if (length > property.size() - 2)
        return QString();
    int n = 0;
    // The path stops at the first NUL within length bytes; with no NUL, all length bytes count.
    while (n < length && p[2 + n] != 0)
        ++n;
    // In the Windows code page, as all text of the file.
    QString path = Cp1252::toQString(p + 2, n);
    // Backslash separators become slashes so that the relative path can be joined to the folder.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// A text field as UTF-8, or a raw field's bytes.
QByteArray bytesOf(AdtTableFile& file, int field, const char* record)
{
    std::string scratch;
    const AdtScalar v = AdtFieldValue::read(file, field, record, scratch);
    // The bytes are copied because v.bytes may point into scratch, which dies at return.
    return QByteArray(v.bytes.data(), qsizetype(v.bytes.size()));
}

} // namespace

AdtDictionary::AdtDictionary(const QString& path)
    : m_path(path), m_folder(QFileInfo(path).absolutePath())
{
    AdtTableFile file(path);
    if (file.kind() != AdtTableFile::Kind::Dictionary)
        throw DatabaseError(QStringLiteral("%1: a table file, not a data dictionary").arg(path));
    const int type = requireField(file, QStringLiteral("Object Type"));
    const int name = requireField(file, QStringLiteral("Object Name"));
    const int property = requireField(file, QStringLiteral("Property"));

    file.forEachRecord([&](uint32_t, const char* record) {
        // The type is compared without regard to case; any object that is not a Table is skipped.
        if (QString::fromUtf8(bytesOf(file, type, record))
                .compare(QLatin1String("Table"), Qt::CaseInsensitive) != 0)
            return;
        const QString tableName = QString::fromUtf8(bytesOf(file, name, record));
        const QString relative = tablePath(bytesOf(file, property, record));
        if (relative.isEmpty())
            throw DatabaseError(
                QStringLiteral("%1: the Table object %2 names no file").arg(path, tableName));
        // The upper-cased key matches the lookup in tableFile. A repeated name replaces the
        // earlier path in m_files, while m_names keeps both spellings.
        m_files.insert(tableName.toUpper(), relative);
        m_names.append(tableName);
    });
}

QString AdtDictionary::tableFile(const QString& name) const
{
    const auto it = m_files.constFind(name.toUpper());
    if (it == m_files.constEnd())
        throw DatabaseError(QStringLiteral("%1: the dictionary has no table %2").arg(m_path, name));
    // The path that find returns is checked for existence before it is handed out.
    const QString file = CaseInsensitivePath::find(m_folder, it.value());
    if (!QFileInfo::exists(file))
        throw DatabaseError(QStringLiteral("%1: the table %2 points at %3, which is missing")
                                .arg(m_path, name, file));
    return file;
}

QStringList AdtDictionary::tableNames() const
{
    return m_names;
}
