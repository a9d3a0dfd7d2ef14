/*
 * Parses a measure code list held entirely in memory. The constructor reads the whole file,
 * decodes it as UTF-8, skips a leading byte-order mark and consumes the header record, so next()
 * starts at the first data row. readRecord splits one record at a time. It advances m_line on
 * every line feed it passes and records in m_recordLine the line where the record starts. next()
 * checks the split fields, and every error goes through fail(), which throws.
 */
#include "MeasureCsvReader.h"

#include "AppError.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

MeasureCsvReader::MeasureCsvReader(const QString& path) : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // readAll returns whatever it got, so a read failure shows only through error().
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    m_text = decoder(bytes);
    if (decoder.hasError())
        throw AppError(QStringLiteral("%1: not UTF-8 text").arg(path));
    // Skipping the mark keeps it out of the first header field, which would otherwise fail the
    // comparison below.
    if (m_text.startsWith(QChar(0xFEFF)))
        m_pos = 1;

    QStringList header;
    if (!readRecord(header))
        fail(1, QStringLiteral("empty file; header \"Measure,PQRS Topic,Coding System,Code\" "
                               "expected"));
    const QStringList expected{QStringLiteral("Measure"), QStringLiteral("PQRS Topic"),
                               QStringLiteral("Coding System"), QStringLiteral("Code")};
    // The comparison is exact and case-sensitive, with no trimming, so " Measure" or a fifth
    // column is refused.
    if (header != expected)
        fail(m_recordLine,
             QStringLiteral("header \"%1\" expected, found \"%2\"")
                 .arg(expected.join(QLatin1Char(',')), header.join(QLatin1Char(','))));
}

void MeasureCsvReader::fail(int line, const QString& reason) const
{
    throw AppError(QStringLiteral("%1, line %2: %3").arg(m_path).arg(line).arg(reason));
}

bool MeasureCsvReader::readRecord(QStringList& fields)
{
    fields.clear();
    const int size = int(m_text.size());
    // Blank lines carry no record.
    while (m_pos < size &&
           (m_text.at(m_pos) == QLatin1Char('\n') || m_text.at(m_pos) == QLatin1Char('\r'))) {
        if (m_text.at(m_pos) == QLatin1Char('\n'))
            ++m_line;
        ++m_pos;
    }
    if (m_pos >= size)
        return false;
    // Set before parsing, so errors name the record's first line even when a quoted field spans
    // several lines.
    m_recordLine = m_line;
    QString field;
    for (;;) {
        if (m_pos < size && m_text.at(m_pos) == QLatin1Char('"')) {
            const int quoteLine = m_line;
            ++m_pos;
            for (;;) {
                if (m_pos >= size)
                    fail(quoteLine, QStringLiteral("quoted field not closed"));
                const QChar c = m_text.at(m_pos++);
                if (c == QLatin1Char('"')) {
                    // A doubled quote inside quotes stands for one quote, so "a""b" yields a"b.
                    if (m_pos < size && m_text.at(m_pos) == QLatin1Char('"')) {
                        field += c;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                if (c == QLatin1Char('\n'))
                    ++m_line;
                field += c;
            }
            if (m_pos < size && m_text.at(m_pos) != QLatin1Char(',') &&
                m_text.at(m_pos) != QLatin1Char('\r') && m_text.at(m_pos) != QLatin1Char('\n'))
                fail(m_line, QStringLiteral("unexpected text after a closing quote"));
        } else {
            while (m_pos < size) {
                const QChar c = m_text.at(m_pos);
                if (c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                    break;
                if (c == QLatin1Char('"'))
                    fail(m_line, QStringLiteral("quote inside an unquoted field"));
                field += c;
                ++m_pos;
            }
        }
        fields.append(field);
        field.clear();
        // After a comma another field is always parsed, so a trailing comma adds an empty field:
        // a,b, gives three fields.
        if (m_pos < size && m_text.at(m_pos) == QLatin1Char(',')) {
            ++m_pos;
            continue;
        }
        // End of the record: CRLF, LF, a lone CR or the end of the text.
        if (m_pos < size && m_text.at(m_pos) == QLatin1Char('\r'))
            ++m_pos;
        if (m_pos < size && m_text.at(m_pos) == QLatin1Char('\n')) {
            ++m_pos;
            ++m_line;
        }
        return true;
    }
}

bool MeasureCsvReader::next(MeasureCode& row)
{
    QStringList fields;
    if (!readRecord(fields))
        return false;
    if (fields.size() != 4)
        fail(m_recordLine, QStringLiteral("%1 fields, 4 expected (Measure, PQRS Topic, Coding "
                                          "System, Code)")
                               .arg(fields.size()));
    // Trimming happens after unquoting, so blanks inside quotes are removed too. Lengths are
    // counted in UTF-16 units of the trimmed text.
    row.measure = fields.at(0).trimmed();
    row.topic = fields.at(1).trimmed();
    row.codingSystem = fields.at(2).trimmed();
    row.code = fields.at(3).trimmed();
    if (row.measure.isEmpty())
        fail(m_recordLine, QStringLiteral("empty Measure"));
    if (row.codingSystem.isEmpty())
        fail(m_recordLine, QStringLiteral("empty Coding System"));
    if (row.code.isEmpty())
        fail(m_recordLine, QStringLiteral("empty Code"));
    if (row.measure.size() > maxMeasureLength)
        fail(m_recordLine,
             QStringLiteral("Measure longer than %1 characters").arg(maxMeasureLength));
    if (row.topic.size() > maxTopicLength)
        fail(m_recordLine,
             QStringLiteral("PQRS Topic longer than %1 characters").arg(maxTopicLength));
    return true;
}
