#include "app/UIPlaySpeedMenu.h"

#include "widgets/CustomWidget.h"
#include "widgets/RadioGroup.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <iterator>

UIPlaySpeedMenu::UIPlaySpeedMenu(QWidget *parent)
    : CustomMenu(4, parent)
{
    CustomWidget *central = CustomWidget::create("speedmenu-central");
    QVBoxLayout *rows = UI::vbox(13, 11, 13, 12, 0, central);
    auto *title = new QLabel("播放速度");
    title->setObjectName("speedmenu-title");
    rows->addWidget(title);
    rows->addSpacing(15);

    QHBoxLayout *choices = UI::hbox(0, 6);
    rows->addLayout(choices);
    auto *group = new RadioGroup(this, false);
    for (size_t index = 0; index < std::size(Speeds); ++index) {
        auto *button = new QPushButton;
        button->setObjectName("speed-button");
        button->setFixedSize(28, 24);
        button->setFocusPolicy(Qt::NoFocus);
        group->addButton(button, QString::number(Speeds[index]), QString(), QString(), QString(), index == 0);
        choices->addWidget(button);
    }
    rows->addStretch(0);

    auto *entry = new QWidgetAction(this);
    entry->setDefaultWidget(central);
    addAction(entry);

    connect(group, &RadioGroup::oneChecked, this, [this](int idx) {
        if (idx >= 0 && idx < int(std::size(Speeds)))
            emit changed(Speeds[idx]);
    });
}
