/*
 * Draws a window without a system title bar and moves it by hand: a left press stores where the
 * pointer is within the frame, and each later move keeps that distance. Notices go to the handler
 * if one is set, otherwise to a modal message box.
 */
#include "setup/SetupFrame.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

SetupFrame::SetupFrame(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
}

void SetupFrame::notice(const QString &text)
{
    if (m_notice)
        m_notice(text);
    else
        QMessageBox::information(this, "提示", text, QMessageBox::Ok);
}

QLabel *SetupFrame::makeLogo()
{
    auto *logo = new QLabel("Morvatelle");
    logo->setObjectName("setupLogo");
    logo->setFixedSize(248, 60);
    logo->setAlignment(Qt::AlignCenter);
    return logo;
}

void SetupFrame::mousePressEvent(QMouseEvent *event)
{
    // With the window at (100, 50), a press at (130, 90) stores (30, 40); moving to (150, 95) then
    // puts the window at (120, 55).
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
    // A one-pixel outline reaches one pixel past the rectangle's size, so without the shrinking
    // its right and bottom edges would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
