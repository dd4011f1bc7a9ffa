/*
 * Keeps one current colour in step across the wheel, the fore/back button, the HSV sliders and the
 * brush manager, and edits the stored colour groups. Colours from the controls, cards and engine
 * meet in setCurrentColor. Groups live in the colour settings: methods here change them, emit
 * changed() and mark them for saving, and onSettingChanged adds the widgets that are lacking. Each
 * group has one widget on the wheel page and one on the palette page, and both must go before the
 * group does.
 */
#include "panels/PanelColor.h"

#include "engine/BrushPkgManager.h"
#include "engine/EngineRuntime.h"
#include "panels/ColorCard.h"
#include "panels/UIColorDialog.h"
#include "panels/UIFoldableColorGroup.h"
#include "panels/UIHsvSliders.h"
#include "services/Setting.h"
#include "widgets/ColorPicker.h"
#include "widgets/CustomMenu.h"
#include "widgets/ForeBackColorSwitchButton.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/RadioGroup.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int MemoryColorLimit = 10;
constexpr int GroupColorLimit = 40;

setting::ColorPanel &colorSettings()
{
    return appSetting()->colorPanel;
}

// Blocks until the user closes the box.
void notice(const QString &text)
{
    QyxMessageBox box(text, "提示", false);
    box.exec();
}

} // namespace

PanelColor::PanelColor(QWidget *parent)
    : Panel(parent)
{
    QVBoxLayout *layout = UI::vbox(0, 0, this);
    layout->addWidget(buildPageBar());

    auto *wheelPage = new CustomWidget;
    m_wheelPage = wheelPage;
    QVBoxLayout *wheelLayout = UI::vbox(0, 0, wheelPage);
    buildWheelArea(wheelLayout);
    m_hsvSliders = new UIHsvSliders(this);
    wheelLayout->addWidget(m_hsvSliders);
    auto *line = new CustomWidget;
    line->setFixedHeight(1);
    line->setStyleSheet("background:#E5E5E5;");
    wheelLayout->addWidget(line);
    m_wheelGroupsLayout = UI::vbox(0, 4);
    // The groups keep their own height and sit at the top; what the column has left stays below them.
    m_wheelGroupsLayout->setAlignment(Qt::AlignTop);
    wheelLayout->addLayout(m_wheelGroupsLayout, 1);
    // The second argument is the widget's mode: 0 and 1 are the memory colours on the wheel and
    // palette pages, 2 and 3 the other groups on the same pages. removeColorGroup picks the
    // palette widgets by modes 1 and 3.
    m_wheelMemoryGroup = new UIFoldableColorGroup(colorSettings().historyColors(), 0);
    m_wheelGroupsLayout->addWidget(m_wheelMemoryGroup);
    auto *spacer = new CustomWidget;
    spacer->setFixedHeight(8);
    wheelLayout->addWidget(spacer);
    layout->addWidget(wheelPage);

    auto *palettePage = new CustomWidget;
    m_palettePage = palettePage;
    layout->addWidget(palettePage);
    palettePage->hide();
    QVBoxLayout *paletteLayout = UI::vbox(0, 4, palettePage);
    auto *paletteMemoryGroup = new UIFoldableColorGroup(colorSettings().historyColors(), 1);
    connect(paletteMemoryGroup, &UIFoldableColorGroup::cardChecked, this, &PanelColor::onColorCardChecked);
    paletteLayout->addWidget(paletteMemoryGroup);
    m_paletteGroupsLayout = UI::vbox(0, 0);
    m_paletteGroupsLayout->setAlignment(Qt::AlignTop);
    paletteLayout->addLayout(m_paletteGroupsLayout, 1);
    paletteLayout->addSpacing(4);
    CustomWidget *bottom = CustomWidget::create("bottom");
    bottom->setFixedHeight(35);
    QHBoxLayout *bottomLayout = UI::hbox(0, 1, 10, 0, 10, bottom);
    bottomLayout->addStretch();
    const std::pair<const char *, void (PanelColor::*)()> tools[] = {
        {":/rc/svgs/baocun.svg", &PanelColor::createNewColor},
        {":/rc/svgs/guanbiwenjianjia.svg", &PanelColor::createNewColorGroup},
        {":/rc/svgs/shanchu.svg", &PanelColor::removeColorGroup},
    };
    for (const auto &[icon, slot] : tools) {
        QPushButton *button = toolButton(icon);
        bottomLayout->addWidget(button);
        connect(button, &QPushButton::clicked, this, slot);
    }
    paletteLayout->addWidget(bottom);

    connect(m_wheelMemoryGroup, &UIFoldableColorGroup::cardChecked, this, &PanelColor::onColorCardChecked);
    connect(m_wheel, &ColorPicker::colorChanged, this,
            [this](const QColor &color) { setCurrentColor(color, true, false, false); });
    connect(m_foreBack, &ForeBackColorSwitchButton::changed, this,
            [this](ForeBack, const QColor &color) { setCurrentColor(color, false, false, true); });
    connect(m_hsvSliders, &UIHsvSliders::changed, this,
            [this](const QColor &color) { setCurrentColor(color, false, true, false); });

    // Needs the wheel, the fore/back button and the sliders, so it must stay after all three are
    // built.
    setCurrentColor(colorSettings().color1, false, false, false);

    // The memory colours' line and spacer follow the switch before the groups are looked at.
    // Guarded: the panel's children go before its connections while it is being destroyed.
    connect(&colorSettings(), &setting::ColorPanel::changed, this,
            [line = QPointer<QWidget>(line), spacer = QPointer<QWidget>(spacer)] {
                for (QWidget *widget : {line.data(), spacer.data()}) {
                    if (widget)
                        widget->setVisible(colorSettings().showHistoryColor);
                }
            });
    connect(&colorSettings(), &setting::ColorPanel::changed, this, &PanelColor::onSettingChanged);
    // Emitted by hand for the first build: onSettingChanged sets the visibility and makes the
    // group widgets. The signals after it let the widgets take in their groups' colours.
    emit colorSettings().changed();
    emit colorSettings().historyColors()->changed();
    for (setting::ColorGroup *group : colorSettings().groups())
        emit group->changed();

    connect(appEngineRuntime(), &EngineRuntime::pickNewColor, this, &PanelColor::onPickNewColor);
}

PanelColor::~PanelColor() = default;

QWidget *PanelColor::buildPageBar()
{
    auto *bar = new CustomWidget;
    QHBoxLayout *layout = UI::hbox(10, 0, bar);
    auto *pages = new RadioGroup(this, false);
    auto *left = new QPushButton;
    left->setObjectName("btn-page-left");
    left->setFixedHeight(25);
    auto *right = new QPushButton;
    right->setObjectName("btn-page-right");
    right->setFixedHeight(25);
    pages->addButton(left, "色环", QString(), QString(), QString(), true);
    pages->addButton(right, "色板");
    // switchPageTo takes 0 as the wheel page and 1 as the palette page, in the order in which the
    // buttons are added.
    connect(pages, &RadioGroup::oneChecked, this, [this](int id) { switchPageTo(id); });
    layout->addWidget(left);
    layout->addWidget(right);
    layout->addStretch();

    auto *menuButton = new QPushButton;
    menuButton->setObjectName("btn-menu");
    menuButton->setIcon(QIcon(":/rc/svgs/gengduo.svg"));
    menuButton->setIconSize(QSize(18, 18));
    menuButton->setFixedSize(25, 25);
    menuButton->setMenu(buildMenu());
    layout->addWidget(menuButton);
    return bar;
}

CustomMenu *PanelColor::buildMenu()
{
    m_menu = new CustomMenu(3, this);
    const std::pair<const char *, bool setting::ColorPanel::*> rows[] = {
        {"色环显示HSV滑块", &setting::ColorPanel::showHsvSlider},
        {"显示记忆色板", &setting::ColorPanel::showHistoryColor},
    };
    for (const auto &[text, member] : rows) {
        QAction *action = UIMenuItem::addToMenu(m_menu, text, QString(), UIMenuItem::PanelCheckable);
        // setChecked() does not emit triggered(), so showing the stored value changes no setting.
        action->setChecked(colorSettings().*member);
        // The member is copied into a capture of its own because C++17 does not let a lambda
        // capture a structured binding directly.
        connect(action, &QAction::triggered, this, [member = member](bool checked) {
            // Written before changed() is emitted, since the slots read the setting again instead
            // of getting the value.
            colorSettings().*member = checked;
            emit colorSettings().changed();
            colorSettings().markChanged();
        });
    }
    return m_menu;
}

void PanelColor::buildWheelArea(QVBoxLayout *layout)
{
    auto *area = new CustomWidget;
    area->setFixedSize(220, 190);
    m_wheel = new ColorPicker(area);
    const int side = 180;
    // Centres the wheel in whole pixels: 219 / 2 - 90 = 19 and 189 / 2 - 90 = 4, so the 180 px
    // square starts at (19, 4).
    m_wheel->setGeometry((220 - 1) / 2 - side / 2, (190 - 1) / 2 - side / 2, side, side);
    m_foreBack = new ForeBackColorSwitchButton(area);
    // This button and the save button overlap the corners of the wheel's square. They are made
    // after the wheel and so lie above it and get the clicks there.
    m_foreBack->setGeometry(168, 0, 40, 40);
    QPushButton *save = toolButton(":/rc/svgs/baocun.svg", "btn-tool", area);
    save->setFixedSize(26, 26);
    // Leaves 11 px to the right and 5 px below, which puts the corner at (183, 159).
    save->move(220 - 11 - 26, 190 - 5 - 26);
    connect(save, &QPushButton::clicked, this, &PanelColor::addWheelColor);
    layout->addWidget(area);
}

void PanelColor::switchPageTo(int id)
{
    // An id other than 0 or 1 hides both pages.
    m_wheelPage->setVisible(id == 0);
    m_palettePage->setVisible(id == 1);
}

void PanelColor::setCurrentColor(QColor color, bool fromPicker, bool fromSliders, bool fromForeBack)
{
    // Greys, white and black have no hue of their own; the controls all take them with hue 0.
    if (color.hsvHue() < 0)
        color = QColor::fromHsv(0, color.hsvSaturation(), color.value(), 255);
    // Each flag names the control the colour came from, and that control is skipped so that it is
    // not set back while the user works with it. With all flags false, as for a card, all three
    // are set.
    if (!fromPicker)
        m_wheel->setColor(color);
    // The colour goes into whichever of the two places is current; the choice between them stays.
    if (!fromForeBack)
        m_foreBack->setColor(m_foreBack->current(), color);
    if (!fromSliders)
        m_hsvSliders->setColor(color);
    // The cast keeps the 32 bits: opaque red, 0xFFFF0000, becomes -65536. onPickNewColor casts the
    // other way.
    BrushPkgManager::instance()->setColor(int(color.rgba()));
}

void PanelColor::onColorCardChecked(QColor color)
{
    setCurrentColor(color, false, false, false);
}

void PanelColor::onPickNewColor(int rgba)
{
    const QColor color = QColor::fromRgba(QRgb(rgba));
    setCurrentColor(color, false, false, false);
    setting::ColorGroup *memory = colorSettings().historyColors();
    // Removing before prepending moves a known colour to the front instead of storing it twice.
    // With ten colours stored, a new one makes eleven and the oldest, at the end, is dropped.
    memory->colors.removeAll(color);
    memory->colors.prepend(color);
    while (memory->colors.size() > MemoryColorLimit)
        memory->colors.removeLast();
    emit memory->changed();
    memory->markChanged();
}

UIFoldableColorGroup *PanelColor::makeGroupWidget(setting::ColorGroup *group, int mode, QVBoxLayout *layout,
                                                  QList<UIFoldableColorGroup *> &list)
{
    for (UIFoldableColorGroup *widget : list) {
        // One widget for each group in each list. This lets onSettingChanged run on every settings
        // change without doubling widgets; null tells it that nothing was made.
        if (widget->colorGroup() == group)
            return nullptr;
    }
    auto *widget = new UIFoldableColorGroup(group, mode);
    connect(widget, &UIFoldableColorGroup::cardChecked, this, &PanelColor::onColorCardChecked);
    layout->addWidget(widget);
    list.append(widget);
    return widget;
}

void PanelColor::onSettingChanged()
{
    m_hsvSliders->setVisible(colorSettings().showHsvSlider);
    m_wheelMemoryGroup->setVisible(colorSettings().showHistoryColor);
    // Copied: a new widget's first refresh may check a card, and the colour it makes current saves the settings.
    const QList<setting::ColorGroup *> groups = colorSettings().groups();
    for (setting::ColorGroup *group : groups) {
        // Both results are stored first. Calling makeGroupWidget inside the || would skip the
        // palette widget whenever the wheel one was made.
        const bool madeOnWheel = makeGroupWidget(group, 2, m_wheelGroupsLayout, m_wheelGroups);
        const bool madeOnPalette = makeGroupWidget(group, 3, m_paletteGroupsLayout, m_paletteGroups);
        if (madeOnWheel || madeOnPalette)
            emit group->changed();
    }
}

void PanelColor::createNewColorGroup()
{
    UIColorDialog dialog(this);
    QString name;
    if (dialog.execNewGroup(&name))
        colorSettings().addGroup(name);
}

bool PanelColor::ensureOwnGroup()
{
    const auto onlyBuiltIn = [] {
        const QList<setting::ColorGroup *> &groups = colorSettings().groups();
        return groups.size() == 1 && groups.first()->isBuiltIn();
    };
    // The dialog can be cancelled, so the same test is made again afterwards: if the built-in
    // group is still alone, the caller gets false and stops.
    if (onlyBuiltIn())
        createNewColorGroup();
    return !onlyBuiltIn();
}

void PanelColor::appendColor(int groupIndex, const QColor &color)
{
    const QList<setting::ColorGroup *> &groups = colorSettings().groups();
    // Also catches the -1 that callers start with. Built-in groups are never added to.
    if (groupIndex < 0 || groupIndex >= groups.size() || groups[groupIndex]->isBuiltIn())
        return;
    setting::ColorGroup *group = groups[groupIndex];
    group->colors.append(color);
    // One colour was added, so removing one is enough: 40 become 41 and the oldest, at the front,
    // goes. The memory colours run the other way, newest first.
    if (group->colors.size() > GroupColorLimit)
        group->colors.removeFirst();
    emit group->changed();
    group->markChanged();
}

void PanelColor::createNewColor()
{
    if (!ensureOwnGroup())
        return;
    UIColorDialog dialog(this);
    // The wheel's colour is the dialog's starting value, and the dialog may replace it.
    QColor color = m_wheel->color();
    int groupIndex = -1;
    if (!dialog.execNewColor(&color, &groupIndex))
        return;
    appendColor(groupIndex, color);
}

void PanelColor::addWheelColor()
{
    if (!ensureOwnGroup())
        return;
    UIColorDialog dialog(this);
    int groupIndex = -1;
    if (!dialog.execAddColor(m_wheel->color(), &groupIndex))
        return;
    appendColor(groupIndex, m_wheel->color());
}

void PanelColor::removeColorGroup()
{
    const QList<UIFoldableColorGroup *> widgets = UIFoldableColorGroup::instances();
    for (UIFoldableColorGroup *widget : widgets) {
        // Just the palette page's widgets count, so a card checked on the wheel page is not what
        // gets deleted.
        if (widget->mode() != 1 && widget->mode() != 3)
            continue;
        setting::ColorGroup *group = widget->colorGroup();
        if (!group)
            continue;

        // Within a widget a selected group goes before a checked card. The first widget that has
        // either decides, and the search ends there.
        if (widget->isSelected()) {
            UIColorDialog dialog(this);
            if (!dialog.execDeleteGroup(group->name))
                return;
            for (QList<UIFoldableColorGroup *> *list : {&m_wheelGroups, &m_paletteGroups}) {
                // Runs backwards because takeAt() shifts the later entries down.
                for (int i = list->size() - 1; i >= 0; --i) {
                    if (list->at(i)->colorGroup() == group)
                        delete list->takeAt(i);
                }
            }
            // The widgets point at the group, so they are deleted first. onSettingChanged adds
            // widgets but does not remove any, which is why it is done by hand above.
            colorSettings().removeGroup(group);
            emit colorSettings().changed();
            colorSettings().markChanged();
            return;
        }

        // A checked card that has lost its colour is no colour to delete.
        const QList<ColorCard *> &cards = widget->cards();
        int j = -1;
        for (int i = 0; i < cards.size() && j < 0; ++i) {
            if (cards[i]->isChecked() && !cards[i]->isEmpty())
                j = i;
        }
        if (j < 0)
            continue;
        if (group == colorSettings().historyColors()) {
            notice("记忆色无法删除！");
        } else if (group->isBuiltIn()) {
            notice("内置颜色无法删除！");
        } else {
            // When the last colour goes, the check moves to the card before it. With three colours
            // and j = 2, card 1 is checked and colour 2 removed; with j = 1 the check stays and
            // the third colour moves up to index 1. A single colour has no neighbour to take the
            // check.
            if (j + 1 >= group->colors.size() && j > 0)
                cards[j - 1]->setChecked(true);
            // Card positions serve as colour positions, so the index is held against the list's
            // own size before removal.
            if (j < group->colors.size())
                group->colors.removeAt(j);
            emit group->changed();
            group->markChanged();
        }
        return;
    }
    // Reached when no palette widget had a selected group or a checked card with a colour.
    notice("请选择色卡或颜色！");
}
