/*
 * Moves a target window with the pointer. A left press inside the reacting area records where the
 * window was grabbed, each move puts the window back under that point, and a left release ends the
 * drag. The press, release and double-click handlers also run CustomWidget's, so its click signals
 * still go out. Without a target, or once it is destroyed, no drag starts.
 */
#include "widgets/DragableWidget.h"

#include <QMouseEvent>

DragableWidget::DragableWidget(QWidget *parent)
    : CustomWidget(parent)
{
}

void DragableWidget::setTarget(QWidget *window, bool maximizeOnDoubleClick, int margin)
{
    m_target = window;
    m_maximizeOnDoubleClick = maximizeOnDoubleClick;
    m_margin = margin;
}

bool DragableWidget::reacts(const QPoint &position) const
{
    return m_target && rect().adjusted(m_margin, m_margin, -m_margin, -m_margin).contains(position);
}

void DragableWidget::mousePressEvent(QMouseEvent *event)
{
    CustomWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !reacts(event->pos()))
        return;
    m_dragging = true;
    // Measured on the screen, since this widget may travel with the window. With the pointer at
    // (500, 300) and the frame at (400, 280) the grab is (100, 20), so a pointer at (510, 300)
    // moves the frame to (410, 280).
    m_grab = event->globalPos() - m_target->frameGeometry().topLeft();
    event->accept();
}

void DragableWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !m_target || !(event->buttons() & Qt::LeftButton)) {
        CustomWidget::mouseMoveEvent(event);
        return;
    }
    // A maximised window stays where it is.
    if (!m_target->isMaximized() && !m_target->isFullScreen())
        m_target->move(event->globalPos() - m_grab);
    event->accept();
}

void DragableWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    CustomWidget::mouseReleaseEvent(event);
}

void DragableWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    CustomWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || !m_maximizeOnDoubleClick || !reacts(event->pos()))
        return;
    m_dragging = false;
    if (m_target->isMaximized())
        m_target->showNormal();
    else
        m_target->showMaximized();
    // The base handler left the event ignored, so it can only be accepted after that call.
    event->accept();
    emit stateChanged();
}
