#include "setup/SetupFrame.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

SetupFrame::SetupFrame(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
}

void SetupFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStart = event->globalPos() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void SetupFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPos() - m_dragStart);
    QWidget::mouseMoveEvent(event);
}

void SetupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor("#EAF2FF"));
    background.setColorAt(0.5, QColor("#FFFFFF"));
    painter.fillRect(rect(), background);
    painter.setPen(QColor("#AAAAAA"));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
