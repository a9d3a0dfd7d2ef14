#pragma once

#include "TextListSink.h"

#include <QObject>
#include <QStringList>
#include <limits>
#include <memory>
#include <vector>

// The lines of the text window. Appending is cheap however long the list grows; views hear
// of new lines at most once per turn of the event loop, so a long run does not redraw per line.
// The lines are kept as UTF-8 text, one after another in large blocks, so that a list of a
// million lines takes about the size of its text file, not one allocation per line.
class TextList : public QObject, public TextListSink
{
    Q_OBJECT

public:
    // Rows are addressed with int by the views and the scroll bar.
    static constexpr qsizetype DefaultCapacity = std::numeric_limits<int>::max();

    explicit TextList(QObject* parent = nullptr);

    void clear() override;
    // A line holding line breaks becomes several lines. Raises AppError when the list is full
    // or memory runs out; the lines already held stay.
    void addLine(const QString& line) override;
    void addUtf8Line(std::string_view line) override;

    qsizetype count() const { return static_cast<qsizetype>(m_lines.size()); }
    QString at(qsizetype row) const;
    QStringList lines() const;
    // The lines as UTF-8 text, each ended by a line feed.
    QByteArray toUtf8() const;
    // The widest line in character cells, tabs advancing to the next multiple of TabCells.
    qsizetype widestCells() const { return m_widestCells; }
    static constexpr int TabCells = 8;

    qsizetype capacity() const { return m_capacity; }
    void setCapacity(qsizetype maxLines);

signals:
    void cleared();
    // New lines were added since the last notice.
    void linesAdded();

private:
    void append(const QString& line);
    // AppError unless the list can take this many more lines.
    void requireRoomFor(qsizetype lines) const;
    // Where a line of the given UTF-8 bytes goes: the end of the last block, or of a new one.
    char* room(size_t bytes, qsizetype characters);
    // Keeps the bytes just written at room() as the next line.
    void stored(size_t bytes, qsizetype cells);
    void scheduleNotice();

    // Where a line's text is: a block and the byte range in it.
    struct Line
    {
        quint32 block;
        quint32 offset;
        quint32 bytes;
    };
    struct Block
    {
        std::unique_ptr<char[]> text;
        size_t used = 0;
        size_t size = 0;
    };

    std::vector<Line> m_lines;
    std::vector<Block> m_blocks;
    qsizetype m_bytes = 0; // the text of every line
    qsizetype m_capacity = DefaultCapacity;
    qsizetype m_widestCells = 0;
    bool m_noticePending = false;
};
