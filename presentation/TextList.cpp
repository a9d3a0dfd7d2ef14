#include "TextList.h"

#include "AppError.h"

#include <QRegularExpression>
#include <new>

namespace {

qsizetype cellsOf(const QString& line)
{
    qsizetype cells = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char('\t'))
            cells = (cells / TextList::TabCells + 1) * TextList::TabCells;
        else
            ++cells;
    }
    return cells;
}

} // namespace

TextList::TextList(QObject* parent) : QObject(parent) {}

void TextList::clear()
{
    std::vector<QString>().swap(m_lines);
    m_widestCells = 0;
    emit cleared();
}

void TextList::addLine(const QString& line)
{
    if (!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r'))) {
        if (count() >= m_capacity)
            throw AppError(QStringLiteral("The text list is full: it holds at most %1 lines.")
                               .arg(m_capacity));
        append(line);
    } else {
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        const QStringList pieces = line.split(lineBreak);
        if (count() > m_capacity - pieces.size())
            throw AppError(QStringLiteral("The text list is full: it holds at most %1 lines.")
                               .arg(m_capacity));
        for (const QString& piece : pieces)
            append(piece);
    }
    scheduleNotice();
}

void TextList::append(const QString& line)
{
    try {
        m_lines.push_back(line);
    } catch (const std::bad_alloc&) {
        throw AppError(QStringLiteral("The text list is full: there is no memory left for "
                                      "another line after %1 lines.")
                           .arg(count()));
    }
    m_widestCells = std::max(m_widestCells, cellsOf(line));
}

QStringList TextList::lines() const
{
    QStringList result;
    result.reserve(count());
    for (const QString& line : m_lines)
        result.append(line);
    return result;
}

QByteArray TextList::toUtf8() const
{
    QByteArray text;
    for (const QString& line : m_lines) {
        text += line.toUtf8();
        text += '\n';
    }
    return text;
}

void TextList::setCapacity(qsizetype maxLines)
{
    m_capacity = std::clamp<qsizetype>(maxLines, 0, DefaultCapacity);
}

void TextList::scheduleNotice()
{
    if (m_noticePending)
        return;
    m_noticePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_noticePending = false;
            emit linesAdded();
        },
        Qt::QueuedConnection);
}
