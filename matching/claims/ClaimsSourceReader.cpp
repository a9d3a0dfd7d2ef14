// A code list's file, CSV or workbook, into rows of text by its column titles.

#include "ClaimsSourceReader.h"

#include "AppError.h"
#include "XlsxSheetReader.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// A column title without blanks and line breaks, upper-cased: "MEASURE \n#" -> "MEASURE#".
QString titleKey(const QString& title)
{
    QString key;
    // U+FEFF is dropped along with spaces, so a byte order mark at the start of the first title
    // does not stop it from matching.
    for (const QChar c : title)
        if (!c.isSpace() && c != QChar(0xFEFF))
            key += c.toUpper();
    return key;
}

} // namespace

// Reads the text as a sequence of records with a small state machine. Inside quotes, commas and
// line breaks belong to the field. A quote counts as opening only at the start of a field;
// anywhere else it is kept as text. lineOf receives each record's starting line, and line breaks
// inside quoted fields are counted, so rows after a multi-line field still report their own line.
QList<QStringList> ClaimsSourceReader::parseCsv(const QString& text, QList<int>* lineOf,
                                                const QString& where)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int line = 1;
    int recordLine = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one quote: "a""b" gives a"b.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one break; a lone CR or LF also ends the record.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            record << field;
            // A blank line becomes a record with one empty field; fromTable skips it later.
            records << record;
            if (lineOf)
                lineOf->append(recordLine);
            record.clear();
            field.clear();
            fieldStarted = false;
            recordLine = ++line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // The error points to the line where the unclosed record began, not to the end of the text.
    if (quoted)
        throw AppError(
            QStringLiteral("%1, line %2: a quoted field is not closed").arg(where).arg(recordLine));
    // This keeps a last record that has no final line break, and a record ending in a comma gets
    // its empty last field. After a trailing break nothing is left, so no empty record is added.
    if (fieldStarted || !record.isEmpty()) {
        record << field;
        records << record;
        if (lineOf)
            lineOf->append(recordLine);
    }
    return records;
}

QList<ClaimsSourceRow> ClaimsSourceReader::fromTable(const QList<QStringList>& table,
                                                     const QList<int>& lineOf, const QString& where)
{
    enum Column { Measure, Element, System, Code, Modifier, Place, Age, Gender, Count };
    const char* const titles[Count] = {
        "MEASURE ID", "DATA ELEMENT NAME", "CODING SYSTEM", "CODE",
        "MODIFIER",   "PLACE OF SERVICE",  "AGE",           "GENDER"};
    // The header is the first row that is not blank (a workbook's sheet may start lower).
    qsizetype header = 0;
    // A row counts as blank only when all of its cells together trim to nothing.
    while (header < table.size() && table.at(header).join(QString()).trimmed().isEmpty())
        ++header;
    if (header == table.size())
        throw AppError(QStringLiteral("%1: the code list is empty").arg(where));
    int index[Count];
    std::fill(std::begin(index), std::end(index), -1);
    const QStringList& head = table.at(header);
    for (int i = 0; i < head.size(); ++i) {
        const QString key = titleKey(head.at(i));
        for (int c = 0; c < Count; ++c) {
            // For each title, the first column that matches is used. The measure column may also
            // be titled "Measure #", whose key is "MEASURE#" rather than "MEASUREID".
            if (index[c] < 0 && (key == titleKey(QLatin1String(titles[c])) ||
                                 (c == Measure && key == QLatin1String("MEASURE#"))))
                index[c] = i;
        }
    }
    // All eight columns are required, even the ones that are often empty, such as Modifier.
    for (int c = 0; c < Count; ++c)
        if (index[c] < 0)
            throw AppError(QStringLiteral("%1: no column \"%2\" in the header")
                               .arg(where, QLatin1String(titles[c])));
    QList<ClaimsSourceRow> rows;
    for (qsizetype r = header + 1; r < table.size(); ++r) {
        const QStringList& cells = table.at(r);
        auto cell = [&](int c) {
            const int i = index[c];
            // A row shorter than the header gives empty cells for the missing columns instead of
            // failing.
            return i < cells.size() ? cells.at(i).trimmed() : QString();
        };
        ClaimsSourceRow row{
            cell(Measure), cell(Element),  cell(System),
            cell(Code),    cell(Modifier), cell(Place),
            cell(Age),     cell(Gender),   r < lineOf.size() ? lineOf.at(r) : int(r + 1)};
        // A row is skipped when these four cells are empty, even if its other cells have something
        // in them.
        if (row.measureId.isEmpty() && row.element.isEmpty() && row.code.isEmpty() &&
            row.codingSystem.isEmpty())
            continue;
        if (row.measureId.isEmpty() || row.element.isEmpty() || row.code.isEmpty())
            throw AppError(QStringLiteral("%1, line %2: a row without its measure, data element "
                                          "or code")
                               .arg(where)
                               .arg(row.line));
        rows << row;
    }
    return rows;
}

QList<ClaimsSourceRow> ClaimsSourceReader::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // A workbook is a zip archive, so its first four bytes identify it. Such files are read from
    // the sheet named "Codes".
    if (file.peek(4) == QByteArray("PK\x03\x04", 4)) {
        file.close();
        QList<QStringList> table;
        QList<int> lineOf;
        for (const XlsxSheetReader::Row& row :
             XlsxSheetReader::readSheet(path, QStringLiteral("Codes"))) {
            table << row.cells;
            lineOf << row.number;
        }
        return fromTable(table, lineOf, path);
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Bytes that are not valid UTF-8 are an error; they are not turned into replacement
    // characters.
    if (decoder.hasError())
        throw AppError(QStringLiteral("%1: not a UTF-8 text file").arg(path));
    QList<int> lineOf;
    const QList<QStringList> table = parseCsv(text, &lineOf, path);
    return fromTable(table, lineOf, path);
}
