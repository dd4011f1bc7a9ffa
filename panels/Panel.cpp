/*
 * Tags each panel with a style property and supplies a do-nothing page switch and a factory for
 * tool buttons, so that derived panels override just what they need.
 */
#include "panels/Panel.h"

#include <QIcon>
#include <QPushButton>
#include <QVariant>

Panel::Panel(QWidget *parent)
    : CustomWidget(parent)
{
    setProperty("panel", QVariant(true));
}

void Panel::switchPageTo(int) { }

QPushButton *Panel::toolButton(const QString &icon, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(QIcon(icon));
    button->setObjectName(objectName);
    button->setFixedSize(25, 25);
    button->setIconSize(QSize(18, 18));
    return button;
}
