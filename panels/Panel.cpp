#include "panels/Panel.h"

#include <QVariant>

Panel::Panel(QWidget *parent)
    : CustomWidget(parent)
{
    setProperty("panel", QVariant(true));
}

void Panel::switchPageTo(int) { }
