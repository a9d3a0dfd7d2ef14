/*
 * Ties a menu action to a push button. Triggering the action clicks the button. An event filter on
 * the button copies the button's enabled state and tooltip onto the action whenever either
 * changes.
 */
#include "ButtonAction.h"

#include <QAbstractButton>
#include <QEvent>

ButtonAction::ButtonAction(const QString& text, QAbstractButton* button, QObject* parent)
    : QAction(text, parent), m_button(button)
{
    connect(this, &QAction::triggered, m_button, &QAbstractButton::click);
    m_button->installEventFilter(this);
    // Takes the button's present state at once, since the filter sees only later changes.
    follow();
}

bool ButtonAction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button &&
        (event->type() == QEvent::EnabledChange || event->type() == QEvent::ToolTipChange))
        follow();
    return QAction::eventFilter(watched, event);
}

void ButtonAction::follow()
{
    setEnabled(m_button->isEnabled());
    // A disabled command's menu entry tells why, as its button does.
    setToolTip(m_button->toolTip().isEmpty() ? text().remove('&') : m_button->toolTip());
    setStatusTip(m_button->isEnabled() ? QString() : m_button->toolTip());
}
