#include "widgets/FramelessWidget.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

FramelessWidget::FramelessWidget(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::FramelessWindowHint)
{
}

void FramelessWidget::setContentWidget(QWidget *widget)
{
    setCentralWidget(widget);
    if (m_waitingMask)
        m_waitingMask->raise();
}

void FramelessWidget::showWaiting(const QString &text)
{
    hideWaiting();
    m_waitingMask = new QWidget(this);
    m_waitingMask->setAttribute(Qt::WA_NoMousePropagation);
    m_waitingMask->setCursor(Qt::BusyCursor);

    auto *label = new QLabel(text);
    label->setObjectName("lb-waiting");
    label->setStyleSheet("background:rgba(0,0,0,180);border-radius:6px;color:#FFFFFF;font-size:14px;");
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(160, 80);
    (new QVBoxLayout(m_waitingMask))->addWidget(label, 0, Qt::AlignCenter);

    m_waitingMask->setGeometry(rect());
    m_waitingMask->show();
}

void FramelessWidget::hideWaiting()
{
    delete std::exchange(m_waitingMask, nullptr);
}

void FramelessWidget::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_waitingMask)
        m_waitingMask->setGeometry(rect());
}
