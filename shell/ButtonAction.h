#pragma once

#include <QAction>

class QAbstractButton;

// A menu command that stands for a push button of the window: triggering it clicks the button,
// and it is enabled, and tells why not, exactly when the button is.
class ButtonAction : public QAction
{
    Q_OBJECT

public:
    ButtonAction(const QString& text, QAbstractButton* button, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QAbstractButton* m_button;
};
