#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>

class QHBoxLayout;
class QLabel;
class QMimeData;

// The strip above the column headers: a column header dropped here groups the rows by that
// column. The grouped columns show as chips, in grouping order, each with a button that
// removes its grouping.
class GroupByArea : public QFrame
{
    Q_OBJECT

public:
    static const QString mimeType;
    static QString placeholderText();

    explicit GroupByArea(QWidget* parent = nullptr);

    void setGroupedColumns(const QList<int>& columns, const QStringList& titles);

    // The drag payload of a column header, and its column (-1 when it is none).
    static QMimeData* mimeDataForColumn(int column);
    static int columnFromMimeData(const QMimeData* data);

signals:
    // position: where among the grouped columns the header was dropped.
    void columnDropped(int column, int position);
    void removeRequested(int column);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int dropPosition(int x) const;

    QHBoxLayout* m_layout = nullptr;
    QLabel* m_placeholder = nullptr;
    QList<QWidget*> m_chips;
};
