#pragma once

#include <QHeaderView>
#include <QPoint>

// Column headers whose sections can be dragged out (onto the group-by area). A press that is
// released without dragging is an ordinary click, which sorts; presses near a section edge
// resize as usual.
class GridHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridHeaderView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool nearSectionEdge(const QPoint& pos) const;

    int m_pressedSection = -1;
    QPoint m_pressPos;
};
