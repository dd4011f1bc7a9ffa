#include "widgets/CustomMenu.h"

#include <QMouseEvent>

CustomMenu::CustomMenu(int mode, QWidget *parent)
    : QMenu(parent)
    , m_mode(mode)
{
    setUp();
}

CustomMenu::CustomMenu(const QString &title, int mode, QWidget *parent)
    : QMenu(title, parent)
    , m_mode(mode)
{
    setUp();
}

void CustomMenu::setUp()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty("pd", m_mode != 4);
}

int CustomMenu::mode() const
{
    return m_mode;
}

bool CustomMenu::keepsClicks(const QMouseEvent *event) const
{
    return m_mode == 4 && rect().contains(event->pos());
}

void CustomMenu::mousePressEvent(QMouseEvent *event)
{
    if (keepsClicks(event)) {
        event->accept();
        return;
    }
    QMenu::mousePressEvent(event);
}

void CustomMenu::mouseReleaseEvent(QMouseEvent *event)
{
    if (keepsClicks(event)) {
        event->accept();
        return;
    }
    QMenu::mouseReleaseEvent(event);
}
