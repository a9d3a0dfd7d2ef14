// One sheet of a workbook as rows of text, through the zip archive and the workbook's XML parts.

#include "XlsxSheetReader.h"

#include "AppError.h"

#include <QFile>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

// An open workbook: a zip archive whose members are XML parts.
class Package
{
public:
    // Opens the archive read-only. On failure zip_open hands back only an error code, so it is
    // turned into text through a temporary zip_error_t, which is released before the throw; a
    // Package therefore always holds an open archive once constructed.
    explicit Package(const QString& path) : m_path(path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const QString why = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            throw AppError(QStringLiteral("%1: not an Excel workbook (%2)").arg(path, why));
        }
    }
    // zip_discard closes the archive without writing anything back, which fits one opened
    // read-only. Copying is deleted so that no two Packages can discard the same archive.
    ~Package() { zip_discard(m_zip); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Member names are matched as UTF-8 with no flags, so the path must match exactly, including
    // letter case.
    bool has(const QString& member) const
    {
        return zip_name_locate(m_zip, member.toUtf8().constData(), 0) >= 0;
    }

    // Locates the member, reads its size, opens it and reads it in one piece. Each failed step
    // throws an AppError that names both the file and the member.
    QByteArray read(const QString& member) const
    {
        const zip_int64_t index = zip_name_locate(m_zip, member.toUtf8().constData(), 0);
        if (index < 0)
            throw AppError(QStringLiteral("%1: not an Excel workbook (no %2)").arg(m_path, member));
        zip_stat_t st;
        zip_stat_init(&st);
        // The buffer is allocated from the recorded size, so a member whose size libzip does not
        // report is treated as unreadable.
        if (zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw AppError(QStringLiteral("%1: cannot read %2").arg(m_path, member));
        // A part larger than this is not a code list; refuse it rather than allocate for it.
        constexpr zip_uint64_t kMaxPart = 512u * 1024u * 1024u;
        // 512 MiB, that is 536,870,912 bytes.
        if (st.size > kMaxPart)
            throw AppError(QStringLiteral("%1: %2 is too large").arg(m_path, member));
        zip_file_t* file = zip_fopen_index(m_zip, index, 0);
        if (!file)
            throw AppError(QStringLiteral("%1: cannot read %2 (%3)")
                               .arg(m_path, member, QString::fromUtf8(zip_strerror(m_zip))));
        // Left uninitialized because zip_fread fills it; a short read is caught below, before the
        // data is used.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(file, data.data(), st.size);
        // Closed before the count is checked, so the throw below does not leave the member open.
        zip_fclose(file);
        if (got < 0 || zip_uint64_t(got) != st.size)
            throw AppError(QStringLiteral("%1: %2 is damaged").arg(m_path, member));
        return data;
    }

    const QString& path() const { return m_path; }

private:
    QString m_path;
    zip_t* m_zip = nullptr;
};

// Called once a reader has stopped. A document that ends early also counts as an error, so a
// truncated part is reported with the line reached.
void failOnXmlError(const QXmlStreamReader& xml, const QString& path, const QString& member)
{
    if (xml.hasError())
        throw AppError(QStringLiteral("%1: %2 is not well-formed XML (line %3: %4)")
                           .arg(path, member)
                           .arg(xml.lineNumber())
                           .arg(xml.errorString()));
}

// The text of the current <si> or <is> element: its <t> elements' text; a phonetic reading
// (<rPh>) is not part of it. Leaves the reader on the element's end.
QString stringItemText(QXmlStreamReader& xml)
{
    // depth counts the open elements, with 1 standing for the <si> or <is> the caller is on.
    // readElementText and skipCurrentElement consume their own end tags, so only other wrappers
    // such as <r> change depth. For example, <si><r><t>A</t></r><r><t>B</t></r></si> yields "AB".
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh")) {
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("t")) {
                text += xml.readElementText();
            } else {
                ++depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// Returns an empty list when the workbook has no shared-strings part. Any cell of type "s" then
// fails the index check in readSheet. Entries stay in <si> order because cells refer to them by
// position.
QStringList sharedStrings(const Package& package)
{
    const QString member = QStringLiteral("xl/sharedStrings.xml");
    QStringList strings;
    if (!package.has(member))
        return strings;
    QXmlStreamReader xml(package.read(member));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings << stringItemText(xml);
    }
    failOnXmlError(xml, package.path(), member);
    return strings;
}

// The member that holds the named sheet, through the workbook and its relationships.
QString sheetMember(const Package& package, const QString& sheetName)
{
    // Two steps: workbook.xml maps the sheet's name to a relationship id, and workbook.xml.rels
    // maps that id to the part's path.
    QString relationId;
    {
        const QString member = QStringLiteral("xl/workbook.xml");
        QXmlStreamReader xml(package.read(member));
        while (!xml.atEnd()) {
            xml.readNext();
            // CMS's 2018 workbook names its sheet " Codes".
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet") &&
                xml.attributes()
                        .value(QLatin1String("name"))
                        .trimmed()
                        .compare(sheetName, Qt::CaseInsensitive) == 0) {
                // name() is the attribute's local name, so the namespaced "r:id" matches whatever
                // prefix the workbook uses.
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id"))
                        relationId = a.value().toString();
            }
        }
        failOnXmlError(xml, package.path(), member);
    }
    // An empty id means no <sheet> matched the name.
    if (relationId.isEmpty())
        throw AppError(
            QStringLiteral("%1: the workbook has no sheet \"%2\"").arg(package.path(), sheetName));
    const QString member = QStringLiteral("xl/_rels/workbook.xml.rels");
    QXmlStreamReader xml(package.read(member));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
            xml.attributes().value(QLatin1String("Id")) == relationId) {
            const QString target = xml.attributes().value(QLatin1String("Target")).toString();
            // Targets are relative to the xl folder unless they start with '/', which marks the
            // package root. So "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and
            // "/xl/worksheets/sheet1.xml" drops its slash.
            return target.startsWith(QLatin1Char('/')) ? target.mid(1)
                                                       : QStringLiteral("xl/") + target;
        }
    }
    // If the loop ends without a match, an XML error is reported first; otherwise the sheet has no
    // relationship.
    failOnXmlError(xml, package.path(), member);
    throw AppError(QStringLiteral("%1: the workbook names no part for sheet \"%2\"")
                       .arg(package.path(), sheetName));
}

// "C12" -> 2 (column C, from 0); -1 when the reference has no letters.
int columnOf(QStringView reference)
{
    // Reads the leading capital letters as base 26 with digits 1 to 26. "AB7" gives A → 1, then
    // 1·26 + 2 = 28, stops at '7' and returns 27. Lowercase letters end the run. A fourth letter
    // gives -1, as does a reference with no letters.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

} // namespace

// Shared strings are loaded before the sheet because cells of type "s" hold only an index into
// them. Each <row> starts a Row, and the <c> elements after it fill that Row's cells.
QList<XlsxSheetReader::Row> XlsxSheetReader::readSheet(const QString& path,
                                                       const QString& sheetName)
{
    Package package(path);
    const QStringList strings = sharedStrings(package);
    const QString member = sheetMember(package, sheetName);
    QXmlStreamReader xml(package.read(member));
    QList<Row> rows;
    // Points into rows.last(). It is reset after every append, so a reallocation of rows never
    // leaves it stale.
    Row* row = nullptr;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            rows.append(Row{});
            row = &rows.last();
            // A missing or non-positive r continues from the previous row's number, or starts at
            // 1. Rows r="3" then no r give 3 and 4.
            const int number = xml.attributes().value(QLatin1String("r")).toInt();
            row->number =
                number > 0 ? number : (rows.size() > 1 ? rows.at(rows.size() - 2).number + 1 : 1);
            nextColumn = 0;
        } else if (xml.name() == QLatin1String("c") && row) {
            const QXmlStreamAttributes attributes = xml.attributes();
            // Without a usable reference, the cell takes the column after the previous cell in the
            // same row. nextColumn restarts at 0 on each row.
            int column = columnOf(attributes.value(QLatin1String("r")));
            if (column < 0)
                column = nextColumn;
            nextColumn = column + 1;
            const QStringView type = attributes.value(QLatin1String("t"));
            QString value;
            // readNextStartElement walks the children of <c> and returns false at </c>. <v> holds
            // a number or a shared-string index, and <is> holds inline text. A formula's <f> is
            // skipped, so a formula cell gives its stored result.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                } else if (xml.name() == QLatin1String("is")) {
                    value = stringItemText(xml);
                } else {
                    xml.skipCurrentElement();
                }
            }
            // A cell of type "s" whose <v> is 5 becomes strings[5]. An index that is not a number
            // or is out of range aborts the read with the row number.
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= strings.size())
                    throw AppError(QStringLiteral("%1: sheet \"%2\" row %3 refers to a string "
                                                  "that is not in the workbook")
                                       .arg(path, sheetName)
                                       .arg(row->number));
                value = strings.at(index);
            }
            // Cells at column 256 or beyond are dropped only after their children have been read,
            // so the reader stays in step with the XML.
            constexpr int kMaxColumns = 256;
            if (column >= kMaxColumns)
                continue;
            // Pads with empty strings so each value lands at its column index. Cells in A and C
            // give ["a", "", "c"].
            while (row->cells.size() <= column)
                row->cells.append(QString());
            row->cells[column] = value;
        }
    }
    // Also catches a sheet part that ends early.
    failOnXmlError(xml, path, member);
    return rows;
}
