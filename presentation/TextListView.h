#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

class TextList;

// Shows a text list a line per row, tabs as tab stops, without wrapping. Only the rows in view
// are laid out and painted, so a list of a million lines scrolls as freely as a short one.
// Text is selected with the mouse (Shift extends) or Ctrl+A, and copied with Ctrl+C or the
// context menu.
class TextListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TextListView(QWidget* parent = nullptr);

    void setTextList(TextList* list);
    TextList* textList() const { return m_list; }

    int rowHeight() const;
    // The first row shown, and the last one shown whole (-1 when the list is empty).
    int firstVisibleRow() const;
    int lastVisibleRow() const;
    void scrollToBottom();

    // A place in the text: a line and a character offset in it.
    struct Position
    {
        int row = 0;
        int column = 0;
        bool operator<(const Position& other) const
        {
            return row != other.row ? row < other.row : column < other.column;
        }
        bool operator==(const Position& other) const
        {
            return row == other.row && column == other.column;
        }
    };
    bool hasSelection() const { return !(m_anchor == m_cursor); }
    // The selected text, its lines joined by line feeds.
    QString selectedText() const;
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int rowCount() const;
    int fullRowsPerPage() const;
    void listCleared();
    void updateScrollBars();
    Position positionAt(const QPoint& point) const;

    QPointer<TextList> m_list;
    // The widest line measured while painting; lines never painted are estimated.
    qreal m_widestPainted = 0;
    Position m_anchor;
    Position m_cursor;
};
