#include "widgets/QyxListViewItem.h"

#include <QApplication>
#include <QMouseEvent>

QyxListViewItem::QyxListViewItem(QWidget *parent)
    : CustomWidget(parent)
{
}

void QyxListViewItem::onRecycled() { }

void QyxListViewItem::startDrag(const QPoint &) { }

void QyxListViewItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->pos();
        m_dragArmed = true;
    }
    CustomWidget::mousePressEvent(event);
}

void QyxListViewItem::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragArmed && (event->buttons() & Qt::LeftButton)
        && (event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // A drag runs its own event loop and swallows the release, so it is disarmed before it starts.
        m_dragArmed = false;
        startDrag(m_pressPos);
        return;
    }
    CustomWidget::mouseMoveEvent(event);
}

void QyxListViewItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragArmed = false;
    CustomWidget::mouseReleaseEvent(event);
}
