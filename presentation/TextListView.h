#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

class TextList;

// Shows a text list a line per row, tabs as tab stops, without wrapping. Only the rows in view
// are laid out and painted, so a list of a million lines scrolls as freely as a short one.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int rowCount() const;
    int fullRowsPerPage() const;
    void listCleared();
    void updateScrollBars();

    QPointer<TextList> m_list;
    // The widest line measured while painting; lines never painted are estimated.
    qreal m_widestPainted = 0;
};
