/*
 * Stores appended lines as UTF-8 bytes packed end to end in large blocks, with one small index
 * entry (block, offset, byte count) per line. Both add paths first check the line limit with
 * requireRoomFor. Then room() finds space, the bytes are written there, and stored() records the
 * index entry and updates the byte total and the widest width. Reads decode a line back from its
 * byte range. Additions reach views through one queued linesAdded signal per event-loop turn.
 */
#include "TextList.h"

#include "AppError.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <cstring>
#include <new>

namespace {

// A new block holds at least this many bytes; a longer line gets a block of its own.
constexpr size_t kBlockBytes = size_t(1) << 20;

// Tabs jump to the next multiple of TabCells: with TabCells 8, "ab\tc" counts 2, then 8 at the
// tab, then 9.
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
    // Swapping with empty vectors releases their memory, which clear() on the vectors would keep.
    std::vector<Line>().swap(m_lines);
    std::vector<Block>().swap(m_blocks);
    m_bytes = 0;
    m_widestCells = 0;
    emit cleared();
}

void TextList::addLine(const QString& line)
{
    if (!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r'))) {
        requireRoomFor(1);
        append(line);
    } else {
        // "\r\n" comes first so a Windows break splits once rather than leaving an empty line
        // between; a trailing break still yields an empty last piece, so "a\n" adds "a" and "".
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        const QStringList pieces = line.split(lineBreak);
        // The limit is checked for all pieces before any is appended, so a full list never takes
        // only part of a split line.
        requireRoomFor(pieces.size());
        for (const QString& piece : pieces)
            append(piece);
    }
    scheduleNotice();
}

void TextList::addUtf8Line(std::string_view line)
{
    // A plain ASCII line without breaks, which is nearly every line of a run, is kept as it
    // comes; any other goes the way of a text line, so both keep the same text.
    qsizetype cells = 0;
    for (const char c : line) {
        if (c == '\t')
            cells = (cells / TabCells + 1) * TabCells;
        else if ((c & 0x80) || c == '\n' || c == '\r')
            return TextListSink::addUtf8Line(line);
        else
            ++cells;
    }
    requireRoomFor(1);
    // Every byte here is one ASCII character, so the byte count also serves as the character count
    // for room()'s error message.
    char* start = room(line.size(), line.size());
    memcpy(start, line.data(), line.size());
    stored(line.size(), cells);
    scheduleNotice();
}

void TextList::requireRoomFor(qsizetype lines) const
{
    // With capacity 10 and 9 lines held, adding 2 gives 9 > 8 and throws, while adding 1 gives 9 >
    // 9, false, and fits.
    if (count() > m_capacity - lines)
        throw AppError(
            QStringLiteral("The text list is full: it holds at most %1 lines.").arg(m_capacity));
}

char* TextList::room(size_t bytes, qsizetype characters)
{
    // Line records sizes and offsets as quint32, so a longer line could not be indexed.
    if (bytes > std::numeric_limits<quint32>::max())
        throw AppError(
            QStringLiteral("The text list cannot hold a line of %1 characters.").arg(characters));
    try {
        // A line that does not fit the rest of the last block starts a new one, and that block's
        // unused tail stays empty. A line over kBlockBytes gets a block of exactly its size.
        if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < bytes) {
            Block block;
            block.size = std::max(kBlockBytes, bytes);
            block.text.reset(new char[block.size]);
            m_blocks.push_back(std::move(block));
        }
        // Growing the index here, inside the try, means the push_back in stored() does not need to
        // allocate. A bad_alloc therefore becomes an AppError before any byte is counted.
        if (m_lines.size() == m_lines.capacity())
            m_lines.reserve(std::max<size_t>(1024, m_lines.capacity() * 2));
    } catch (const std::bad_alloc&) {
        throw AppError(QStringLiteral("The text list is full: there is no memory left for "
                                      "another line after %1 lines.")
                           .arg(count()));
    }
    Block& block = m_blocks.back();
    return block.text.get() + block.used;
}

void TextList::stored(size_t bytes, qsizetype cells)
{
    Block& block = m_blocks.back();
    m_lines.push_back({quint32(m_blocks.size() - 1), quint32(block.used), quint32(bytes)});
    block.used += bytes;
    m_bytes += qsizetype(bytes);
    m_widestCells = std::max(m_widestCells, cells);
}

void TextList::append(const QString& line)
{
    // UTF-8 takes at most three bytes for each UTF-16 unit.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // The worst case is reserved, but stored() keeps only the bytes actually written (the returned
    // end minus start), so the spare tail is reused by the next line.
    char* start = room(size_t(encoder.requiredSpace(line.size())), line.size());
    stored(size_t(encoder.appendToBuffer(start, line) - start), cellsOf(line));
}

QString TextList::at(qsizetype row) const
{
    // row is not checked; callers must keep 0 <= row < count().
    const Line& line = m_lines[static_cast<size_t>(row)];
    return QString::fromUtf8(m_blocks[line.block].text.get() + line.offset, line.bytes);
}

QStringList TextList::lines() const
{
    QStringList result;
    result.reserve(count());
    for (qsizetype row = 0; row < count(); ++row)
        result.append(at(row));
    return result;
}

QByteArray TextList::toUtf8() const
{
    QByteArray text;
    // The text plus one line feed for each line.
    text.reserve(m_bytes + count());
    for (const Line& line : m_lines) {
        text.append(m_blocks[line.block].text.get() + line.offset, line.bytes);
        text += '\n';
    }
    return text;
}

void TextList::setCapacity(qsizetype maxLines)
{
    // Lowering the capacity below count() keeps the lines held, but makes every further add throw.
    m_capacity = std::clamp<qsizetype>(maxLines, 0, DefaultCapacity);
}

void TextList::scheduleNotice()
{
    // At most one notice is queued; lines added before it runs are covered by that same
    // linesAdded.
    if (m_noticePending)
        return;
    m_noticePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before emitting, so lines added by a slot connected to linesAdded queue a
            // fresh notice.
            m_noticePending = false;
            emit linesAdded();
        },
        Qt::QueuedConnection);
}
