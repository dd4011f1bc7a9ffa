/*
 * Gives the option bars their building blocks: each add method appends one control to a single
 * horizontal row, so the order of calls is the order on screen. Choices reach the derived bar
 * through the callbacks it passes in, and numbers through the parameter set and onParam. finish
 * comes last.
 */
#include "widgets/Toolbar.h"

#include "engine/Params.h"
#include "widgets/RadioGroup.h"
#include "widgets/SwitchButton.h"
#include "widgets/UI.h"
#include "widgets/UISliderItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

Toolbar::Toolbar(Tool::ToolId tool, QWidget *parent)
    : CustomWidget(parent)
    , m_layout(UI::hbox(10, 0, 10, 0, 18, this))
    , m_tool(tool)
{
    setObjectName("toolbar");
    setFixedHeight(Height);
}

void Toolbar::addTitle()
{
    auto *title = new QLabel(Tool::name(m_tool));
    title->setObjectName("lb-12-3-6");
    m_layout->addWidget(title);
}

UISliderItem *Toolbar::addSlider(const QString &label, Params *params, const QString &name)
{
    auto *item = new UISliderItem(label, params, name);
    // Must come before fitSlider, which sizes the editor.
    item->addEditor(false, true);
    fitSlider(item);
    m_layout->addWidget(item);
    return item;
}

// The item must already have its editor, as the editor's size is set here too.
void Toolbar::fitSlider(UISliderItem *item)
{
    item->setMargins(0, 0, 0, 0);
    item->setFixedWidth(240);
    // Room for "100%" and "5000px".
    item->editor()->setFixedSize(54, 22);
}

RadioGroup *Toolbar::addChoice(const QStringList &texts, int checked, std::function<void(int)> changed)
{
    auto *group = new RadioGroup(this);
    auto *buttons = UI::hbox(0, 4);
    for (int i = 0; i < texts.size(); ++i) {
        auto *button = new QPushButton;
        button->setObjectName("btn-checkable");
        button->setCheckable(true);
        button->setFixedSize(48, 24);
        group->addButton(button, texts[i], {}, {}, {}, i == checked);
        buttons->addWidget(button);
    }
    // Set before the connection below, so the initial choice does not run the callback. An index
    // out of range leaves every button unchecked.
    group->setCurrent(checked);
    connect(group, &RadioGroup::oneChecked, this, std::move(changed));
    m_layout->addLayout(buttons);
    return group;
}

SwitchButton *Toolbar::addSwitch(const QString &text, bool on, std::function<void(bool)> changed)
{
    auto *pair = UI::hbox(0, 6);
    auto *label = new QLabel(text);
    label->setObjectName("lb-12-4-2");
    pair->addWidget(label);
    // The state goes in through the constructor, which emits nothing, so the callback runs for
    // later changes only.
    auto *button = new SwitchButton(on);
    pair->addWidget(button);
    connect(button, &SwitchButton::statusChanged, this, std::move(changed));
    // The label and the button were made without a parent; adding their layout to the row gives
    // them the bar as parent.
    m_layout->addLayout(pair);
    return button;
}

QPushButton *Toolbar::addButton(const QString &text, std::function<void()> clicked, const QString &look)
{
    auto *button = new QPushButton(text);
    button->setObjectName(look);
    button->setFixedHeight(24);
    // Wide enough for four characters and the padding on both sides.
    button->setMinimumWidth(60);
    // The lambda owns the callback and drops the checked flag that clicked carries.
    connect(button, &QPushButton::clicked, this, [clicked = std::move(clicked)] { clicked(); });
    m_layout->addWidget(button);
    return button;
}

void Toolbar::onParam(const QString &name, std::function<void(double)> changed)
{
    connect(params(), &Params::changedF, this,
            [name, changed = std::move(changed)](const QString &which, double value) {
                // The signal covers every number of the set, so a bar listening for "opacity" has
                // to pass over changes of other names.
                if (which == name)
                    changed(value);
            });
}

void Toolbar::finish()
{
    // The stretch takes the spare width and keeps the controls at the left; a control added after
    // it would land at the right end.
    m_layout->addStretch(1);
}
