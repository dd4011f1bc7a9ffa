/*
 * Keeps one on/off flag and shows it as one of two icons; a left press flips it through setOn, the
 * same path that code uses.
 */
#include "widgets/SwitchButton.h"

#include <QMouseEvent>

SwitchButton::SwitchButton(bool on, QWidget *parent)
    : QPushButton(parent)
    , m_on(on)
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(36, 24);
    setIconSize(QSize(36, 24));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet("border:none;background:transparent;padding:0px;");
    showState();
}

void SwitchButton::setOn(bool on)
{
    // Stops a handler of statusChanged that sets the same state again from looping.
    if (on == m_on)
        return;
    m_on = on;
    showState();
    emit statusChanged(on);
}

void SwitchButton::showState()
{
    setIcon(QIcon(m_on ? ":/rc/svgs/kaiguankai.svg" : ":/rc/svgs/kaiguanguan.svg"));
}

void SwitchButton::mousePressEvent(QMouseEvent *event)
{
    // The base class is not called, so the mouse causes no clicked signal; listeners need
    // statusChanged.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    setOn(!m_on);
}

void SwitchButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
