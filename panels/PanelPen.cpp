/*
 * Builds the brush panel's two pages and keeps their controls, a parameter mirror and the selected
 * brush in step. A control writes a named value into the mirror, whose change signal returns to
 * the panel; `onParamChangedF` copies numbers to the brush, asks for a save and repaints the
 * preview, while the controls listen to the same signal to show the value. Selecting a brush runs
 * the other way: `resetParams` fills the mirror under `m_resetting`, so nothing is written back.
 * Pictures are stored by the brush first, and the mirror is told afterwards. The brush page has to
 * be built before the settings page and the menus, because those connect to the brush list it
 * creates.
 */
#include "panels/PanelPen.h"

#include "engine/BrushPkgManager.h"
#include "engine/EngineBrush.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/Params.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/PreviewBrushWidget.h"
#include "panels/DecryptPenTexRunnable.h"
#include "panels/UIFoldablePenBoxGroup.h"
#include "panels/UIPenButton.h"
#include "panels/UIPenShape.h"
#include "panels/UISettingItemBox.h"
#include "panels/UISettingItemBoxGroup.h"
#include "services/Setting.h"
#include "widgets/CustomMenu.h"
#include "widgets/RadioGroup.h"
#include "widgets/SwitchButton.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"
#include "widgets/UISliderItem.h"
#include "widgets/Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFloat16>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These names are shared by the mirror and the brush: `onParamChangedF` hands the name it receives
// straight to the brush, so no table translates between the two.
constexpr char WidthKey[] = "width";
constexpr char PenWidthKey[] = "penWidth";
constexpr char ShapeKey[] = "maskTexPath";
constexpr char TextureKey[] = "texPath";
constexpr char PressMethodKey[] = "pressUsePercent";
const QString PercentText = "百分比";
const QString AbsoluteText = "绝对值";

/// The step of the size keys at a width, by the table of the brush sizes.
float sizeStep(float width)
{
    // Each limit already belongs to the next row: a width of 9.5 steps by 1, 10 steps by 5, and
    // 300 or more steps by 100.
    if (width < 10)
        return 1;
    if (width < 50)
        return 5;
    if (width < 100)
        return 10;
    if (width < 200)
        return 25;
    if (width < 300)
        return 50;
    return 100;
}

UISettingItemBox *settingBox(int style, QWidget *widget)
{
    return (new UISettingItemBox)->setCornerStyle(style)->setWidget(widget);
}

} // namespace

// The header comes first because `switchPageTo` needs its page group and menu button, and the
// brush page precedes the settings page because the latter's reset button connects to
// `m_penBoxGroup`.
PanelPen::PanelPen(QWidget *parent)
    : Panel(parent)
    , m_brushParams(new Params(this))
{
    // First, so that the brush has every change before the controls follow it.
    connect(m_brushParams, &Params::changedF, this, &PanelPen::onParamChangedF);

    QVBoxLayout *layout = UI::vbox(0, 0, this);
    layout->addWidget(buildHeader());

    QHBoxLayout *previewRow = UI::hbox(10, 0, 10, 0, 0);
    // The preview widget comes from the engine runtime instead of being created here;
    // `onParamChangedF` repaints this same widget through the runtime.
    PreviewBrushWidget *preview = appEngineRuntime()->previewBrushWidget();
    preview->setFixedHeight(55);
    previewRow->addWidget(preview, 1);
    layout->addLayout(previewRow);

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildBrushPage());
    m_pages->addWidget(buildSettingPage());
    layout->addWidget(m_pages, 1);
    // Connected only once both pages exist, since `switchPageTo` uses `m_pages` without a check.
    // The call below then sets the page, the header button and the menu together.
    connect(m_pageGroup, &RadioGroup::oneChecked, this, &PanelPen::switchPageTo);

    switchPageTo(0);
    connect(&appSetting()->runTime, &setting::RunTime::incBrushSize, this, &PanelPen::onIncBrushSize);
}

// The pickers are created without a parent, so Qt's object tree does not delete them. This body
// runs before the base class deletes the child widgets, so they go before the buttons that open
// them.
PanelPen::~PanelPen()
{
    delete m_shapePicker;
    delete m_texturePicker;
}

CustomWidget *PanelPen::buildHeader()
{
    CustomWidget *header = CustomWidget::create();
    QHBoxLayout *layout = UI::hbox(10, 0, header);
    // `addButton` gets no page number, while `switchPageTo` uses one id for both this group and
    // `m_pages`. The buttons therefore have to be added in the order of the pages.
    m_pageGroup = new RadioGroup(this, false);
    auto *brushes = new QPushButton(header);
    brushes->setObjectName("btn-page-left");
    brushes->setFixedHeight(25);
    m_pageGroup->addButton(brushes, "画笔", QString(), QString(), QString(), true);
    auto *settings = new QPushButton(header);
    settings->setObjectName("btn-page-right");
    settings->setFixedHeight(25);
    m_pageGroup->addButton(settings, "画笔设置", QString(), QString(), QString(), false);
    layout->addWidget(brushes);
    layout->addWidget(settings);
    layout->addStretch();
    // The button has no menu yet; `updateMenu` assigns one as soon as the constructor selects the
    // first page, and again whenever the page or the brush changes.
    m_menuButton = new QPushButton(header);
    m_menuButton->setObjectName("btn-menu");
    m_menuButton->setIcon(QIcon(":/rc/svgs/gengduo.svg"));
    m_menuButton->setFixedSize(25, 25);
    m_menuButton->setIconSize(QSize(18, 18));
    layout->addWidget(m_menuButton);
    return header;
}

// Creates `m_penBoxGroup`, on which the settings page, the menus and every brush lookup depend.
// The three quick sliders write to the same mirror as the settings page, so opacity and flow can
// be changed on either page under one key.
CustomWidget *PanelPen::buildBrushPage()
{
    CustomWidget *page = CustomWidget::create();
    QVBoxLayout *layout = UI::vbox(0, 0, page);

    QVBoxLayout *sliders = UI::vbox(10, 4, 10, 4, 0);
    layout->addLayout(sliders);
    const auto quickSlider = [&](const QString &label, const QString &key) {
        auto *item = new UISliderItem(label, m_brushParams, key);
        item->setObjectName(key);
        return item;
    };
    // The range is given as parameter names, not numbers, because the size limits belong to the
    // brush and differ from the fixed limits of the two sliders below.
    UISliderItem *width =
        quickSlider("画笔大小", WidthKey)->setRangeParams("minWidth", "maxWidth", 1, QString(), false);
    UISliderItem *alpha = quickSlider("不透明度", "alpha")->setRange(0, 1, 100, "%", true);
    UISliderItem *flow = quickSlider("流量", "brushFlow")->setRange(0, 1, 100, "%", true);
    for (UISliderItem *item : {width, alpha, flow})
        sliders->addWidget(settingBox(UISettingItemBox::Bare, item->addEditor(false, true)->setMargins(0, 0, 0, 0)));

    CustomWidget *line = CustomWidget::create();
    line->setFixedHeight(1);
    line->setStyleSheet("background:#E5E5E5;");
    layout->addWidget(line);

    auto *scroll = new QScrollArea(page);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_penBoxGroup = new UIFoldablePenBoxGroup;
    scroll->setWidget(m_penBoxGroup);
    // This is the way a brush gets into the controls: the list reports the checked button, and
    // `resetParams` loads its brush into the mirror.
    connect(m_penBoxGroup, &UIFoldablePenBoxGroup::oneBrushChecked, this, &PanelPen::resetParams);
    layout->addWidget(scroll, 1);

    CustomWidget *bottom = CustomWidget::create("bottom");
    bottom->setFixedHeight(35);
    QHBoxLayout *bar = UI::hbox(10, 1, 10, 0, 10, bottom);
    bar->addStretch();
    // Each entry pairs an icon with the list method its button calls. The methods take no
    // arguments, so the `checked` flag of `clicked` is simply dropped.
    const std::pair<const char *, void (UIFoldablePenBoxGroup::*)()> tools[] = {
        {":/rc/svgs/baocun.svg", &UIFoldablePenBoxGroup::addNewPen},
        {":/rc/svgs/guanbiwenjianjia.svg", &UIFoldablePenBoxGroup::addNewBox},
        {":/rc/svgs/shanchu.svg", &UIFoldablePenBoxGroup::removePen},
    };
    for (const auto &[icon, slot] : tools) {
        QPushButton *button = toolButton(icon, "btn-tool", bottom);
        connect(button, &QPushButton::clicked, m_penBoxGroup, slot);
        bar->addWidget(button);
    }
    layout->addWidget(bottom);
    return page;
}

// Binds a box to one mirror key in both directions: a click stores 1 or 0, and a mirror change to
// any value above 0 checks the box. The echo ends by itself, as `QCheckBox` emits `stateChanged`
// only when its state really changes. The box has no parent yet, so the caller must place it in a
// widget that owns it.
QCheckBox *PanelPen::createCheckBox(const QString &label, const QString &key)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(key);
    connect(box, &QCheckBox::stateChanged, this,
            [this, key](int state) { m_brushParams->setI(key, state == Qt::Checked ? 1 : 0); });
    connect(m_brushParams, &Params::changedF, box, [box, key](const QString &name, double value) {
        if (name == key)
            box->setChecked(value > 0);
    });
    return box;
}

CustomWidget *PanelPen::createSwitchRow(const QString &label, const QString &key)
{
    CustomWidget *row = CustomWidget::create();
    QHBoxLayout *layout = UI::hbox(10, 0, 10, 0, 0, row);
    auto *text = new QLabel(label, row);
    text->setObjectName("lb-12-4-2");
    layout->addWidget(text);
    layout->addStretch();
    auto *button = new SwitchButton(false, row);
    button->setObjectName(key);
    layout->addWidget(button);
    connect(button, &SwitchButton::statusChanged, this, [this, key](bool on) { m_brushParams->setI(key, on ? 1 : 0); });
    // The button is the context object, so the connection ends with it and the captured pointer is
    // never used after its deletion. The key is captured by value because the caller's string may
    // be gone by then.
    connect(m_brushParams, &Params::changedF, button, [button, key](const QString &name, double value) {
        if (name == key)
            button->setOn(value > 0);
    });
    return row;
}

// Builds the sections from top to bottom, each bound to a mirror key, then the jump bar that
// scrolls to three of them. Boxes get their corner style from their place in the group, so adding
// or moving a row means revising the `First`, `Middle` and `Last` of its neighbours.
CustomWidget *PanelPen::buildSettingPage()
{
    CustomWidget *page = CustomWidget::create();
    QVBoxLayout *layout = UI::vbox(0, 8, 0, 0, 0, page);
    CustomWidget *line = CustomWidget::create();
    line->setFixedHeight(1);
    line->setStyleSheet("background:#E5E5E5;");
    layout->addWidget(line);

    m_settingScroll = new QScrollArea(page);
    m_settingScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_settingScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_settingScroll->setWidgetResizable(true);
    layout->addWidget(m_settingScroll, 1);

    CustomWidget *column = CustomWidget::create();
    column->setFixedWidth(206);
    QVBoxLayout *rows = UI::vbox(10, 8, 0, 8, 12, column);

    // The mirror keeps the raw value between `min` and `max`, and `scale` only serves the display:
    // spacing runs from 0.02 to 2.5 and, with a scale of 100, reads as 2 % to 250 %.
    const auto slider = [this](const QString &label, const QString &key, float min, float max, float scale,
                               const QString &suffix, bool linear) {
        auto *item = new UISliderItem(label, m_brushParams, key);
        item->setObjectName(key);
        item->setRange(min, max, scale, suffix, linear);
        return item->addEditor(true, false);
    };
    const auto sizeSlider = [this](const QString &label, const QString &key) {
        auto *item = new UISliderItem(label, m_brushParams, key);
        item->setObjectName(key);
        item->setRangeParams("minWidth", "maxWidth", 1, QString(), false);
        return item->addEditor(true, false);
    };
    // Adds the new group to the column at once, so the order of the calls is the order on screen.
    const auto group = [&](const QString &title) {
        auto *group = new UISettingItemBoxGroup;
        group->setTitle(title);
        rows->addWidget(group);
        return group;
    };
    using Box = UISettingItemBox;

    UISettingItemBoxGroup *tip = group(QString());
    // This slider edits `penWidth`, whereas the quick slider edits `width`. `onParamChangedF`
    // keeps the two equal, but only a change that starts at `width` also rescales the minimum
    // size; one made here leaves it alone.
    tip->addBox(settingBox(Box::First, sizeSlider("画笔大小", PenWidthKey)));
    tip->addBox(settingBox(Box::Middle, slider("不透明度", "alpha", 0, 1, 100, "%", true)));
    tip->addBox(settingBox(Box::Last, slider("流量", "brushFlow", 0, 1, 100, "%", true)));

    UISettingItemBoxGroup *spacing = group("间距");
    spacing->addBox(settingBox(Box::First, slider("间距", "spacing", 0.02f, 2.5f, 100, "%", true)));
    spacing->addBox(settingBox(Box::Last, slider("随机", "dynamicSpa", 0, 2.5f, 100, "%", true)));

    UISettingItemBoxGroup *rotation = group("旋转");
    rotation->addBox(settingBox(Box::First, slider("旋转", "rotation", 0, 360, 1, "°", true)));
    rotation->addBox(settingBox(Box::Middle, slider("随机", "dynamicrot", 0, 180, 1, "°", true)));
    rotation->addBox(settingBox(Box::Last, createCheckBox("沿画笔笔迹方向旋转", "rotFlowFinger")));

    group(QString())->addBox(settingBox(Box::Single, slider("硬度", "hardness", 0, 1, 100, "%", true)));

    UISettingItemBoxGroup *hollow = group(QString());
    hollow->addBox(settingBox(Box::First, slider("中空度", "hollowVal", 0, 0.5f, 100, QString(), true)));
    hollow->addBox(settingBox(Box::Last, createCheckBox("方形笔触", "square")));

    CustomWidget *pressRow = CustomWidget::create();
    QHBoxLayout *pressLayout = UI::hbox(1, 0, 0, 0, 0, pressRow);
    auto *pressLabel = new QLabel("压感指定方法", pressRow);
    pressLabel->setObjectName("lb-12-4-2");
    pressLayout->addWidget(pressLabel);
    pressLayout->addStretch();
    m_pressMethod = new QComboBox(pressRow);
    m_pressMethod->setObjectName(PressMethodKey);
    m_pressMethod->setFixedSize(90, 25);
    m_pressMethod->setView(new QListView(m_pressMethod));
    m_pressMethod->addItems({PercentText, AbsoluteText});
    pressLayout->addWidget(m_pressMethod);
    rows->addWidget(pressRow);
    // Connected after `addItems`, which already moves the index from -1 to 0; connected earlier,
    // it would write the percent mode into the mirror during construction. The choice is read from
    // the item's text, so an index of -1 gives an empty text and stores nothing.
    connect(m_pressMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        const QString text = m_pressMethod->itemText(index);
        if (text == PercentText)
            m_brushParams->setI(PressMethodKey, 1);
        else if (text == AbsoluteText)
            m_brushParams->setI(PressMethodKey, 0);
    });
    connect(m_brushParams, &Params::changedF, this, [this](const QString &name, double value) {
        if (name == PressMethodKey)
            onPressMethodChanged(value);
    });

    UISettingItemBoxGroup *sizePressure = group(QString());
    sizePressure->addBox(settingBox(Box::First, createSwitchRow("大小压感", "supportPressure")));
    // The percent and the absolute variant of the minimum size share a label and sit next to each
    // other; `onPressMethodChanged` shows one and hides the other. The flow section below has the
    // same kind of pair.
    m_smallWidthPercentBox = settingBox(Box::Middle, slider("最小直径", "smallWidthPercent", 0, 1, 100, "%", true));
    sizePressure->addBox(m_smallWidthPercentBox);
    m_smallWidthBox = settingBox(Box::Middle, sizeSlider("最小直径", "smallWidth"));
    sizePressure->addBox(m_smallWidthBox);
    sizePressure->addBox(settingBox(Box::Last, slider("随机", "dynamicWidth", 0, 1, 100, "%", true)));

    UISettingItemBoxGroup *flowPressure = group("流量压感");
    m_smallBrushFlowPercentBox = settingBox(Box::First, slider("最小", "smallBrushFlowPercent", 0, 1, 100, "%", true));
    flowPressure->addBox(m_smallBrushFlowPercentBox);
    m_smallBrushFlowBox = settingBox(Box::Middle, slider("最小", "smallBrushFlow", 0, 1, 100, "%", true));
    flowPressure->addBox(m_smallBrushFlowBox);
    flowPressure->addBox(settingBox(Box::Middle, slider("随机", "dynamicBrushFlow", 0, 1, 100, "%", true)));
    flowPressure->addBox(settingBox(Box::Last, createCheckBox("传递", "transmit")));

    // A picture button opens its picker; the check boxes beside it are placed by hand.
    const auto picturePanel = [this](const QString &objectName, UIPenShape *picker, QPushButton *&button) {
        CustomWidget *panel = CustomWidget::create(objectName);
        panel->setFixedHeight(72);
        // `button` is a reference to the member pointer passed in, so this assignment is what
        // fills `m_shapeButton` or `m_textureButton`.
        button = new QPushButton(panel);
        button->setGeometry(10, 10, 50, 50);
        button->setIconSize(QSize(48, 48));
        button->setStyleSheet("background:#FCFCFC;border:1px solid #C0C1C2;border-radius:0px;");
        button->setMenu(picker);
        return panel;
    };
    const auto placeCheckBox = [this](QWidget *panel, const QString &label, const QString &key, const QRect &rect) {
        QCheckBox *box = createCheckBox(label, key);
        // `createCheckBox` returns a box without a parent. The panel becomes its owner here, and
        // the rectangle is relative to that panel, which has no layout to move it.
        box->setParent(panel);
        box->setGeometry(rect);
    };

    // The flag tells shape from texture and has to agree with the first argument given to
    // `onPictureChosen`, which selects the brush method and the mirror key.
    m_shapePicker = new UIPenShape(true);
    connect(m_shapePicker, &UIPenShape::checked, this,
            [this](const QString &path, bool builtIn) { onPictureChosen(true, path, builtIn); });
    UISettingItemBoxGroup *shape = group(QString());
    shape->addBox(settingBox(Box::First, createSwitchRow("形状", "useshape")));
    QWidget *shapePanel = picturePanel("pen-item-box-b", m_shapePicker, m_shapeButton);
    placeCheckBox(shapePanel, "颜色", "shapecolor", QRect(60, 10, 60, 20));
    placeCheckBox(shapePanel, "反转", "reverseshape", QRect(130, 10, 60, 20));
    placeCheckBox(shapePanel, "RGB值影响透明度", "rgbToAlpha", QRect(60, 40, 130, 20));
    shape->addWidget(shapePanel);

    m_texturePicker = new UIPenShape(false);
    connect(m_texturePicker, &UIPenShape::checked, this,
            [this](const QString &path, bool builtIn) { onPictureChosen(false, path, builtIn); });
    UISettingItemBoxGroup *texture = group(QString());
    texture->addBox(settingBox(Box::First, createSwitchRow("纹理", "useTex")));
    QWidget *texturePanel = picturePanel("pen-item-box", m_texturePicker, m_textureButton);
    placeCheckBox(texturePanel, "偏移", "useTexOffset", QRect(60, 10, 60, 20));
    placeCheckBox(texturePanel, "反转", "reverseTex", QRect(130, 10, 60, 20));
    texture->addWidget(texturePanel);
    texture->addBox(settingBox(Box::Middle, slider("缩放", "texScale", 0, 10, 100, "%", false)));
    texture->addBox(settingBox(Box::Middle, slider("深度", "depth", 0, 100, 1, QString(), true)));
    texture->addBox(settingBox(Box::Last, slider("对比度", "contrast", -100, 100, 1, QString(), true)));

    auto *reset = new QPushButton("重置画笔设置");
    reset->setObjectName("reset-brush");
    reset->setFixedSize(215, 30);
    connect(reset, &QPushButton::clicked, m_penBoxGroup, &UIFoldablePenBoxGroup::resetBrush);
    group(QString())->addBox(settingBox(Box::Single, reset));

    // String parameters have a signal of their own, so picture paths never pass through
    // `onParamChangedF`; this handler only refreshes the icons.
    connect(m_brushParams, &Params::changedS, this,
            [this](const QString &name, const QString &value) { onParamChangedS(name, value); });
    m_settingScroll->setWidget(column);

    CustomWidget *jumpBar = CustomWidget::create("scroll-bottom");
    QHBoxLayout *jumpLayout = UI::hbox(0, 0, jumpBar);
    // The order must match the texts below, and `followScrollBar` relies on the indices 1 and 2.
    // All three are direct children of the scrolled column, so their `y()` can be used as a scroll
    // bar value without conversion.
    m_jumpTargets = {tip, pressRow, shape};
    const QString jumpTexts[] = {"笔尖", "压感", "形状"};
    for (int index = 0; index < 3; ++index) {
        auto *button = new QPushButton(jumpTexts[index], jumpBar);
        button->setCheckable(true);
        button->setChecked(index == 0);
        button->setFixedSize(45, 25);
        jumpLayout->addWidget(button, 0, Qt::AlignVCenter);
        // `clicked` reacts to the user only. The `setChecked` calls in `jumpTo` and
        // `followScrollBar` do not emit it, so they cannot start another jump.
        connect(button, &QPushButton::clicked, this, [this, index] { jumpTo(index); });
        m_jumpButtons.append(button);
    }
    layout->addWidget(jumpBar);
    connect(m_settingScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PanelPen::followScrollBar);
    return page;
}

// A stored 0 means absolute values and anything else means percent; the tolerance is there because
// the number arrives as a double. The indices 1 and 0 follow the order in which the combo box was
// filled.
void PanelPen::onPressMethodChanged(double value)
{
    const bool absolute = qAbs(value) <= 1e-12;
    m_pressMethod->setCurrentIndex(absolute ? 1 : 0);
    m_smallWidthBox->setVisible(absolute);
    m_smallBrushFlowBox->setVisible(absolute);
    m_smallWidthPercentBox->setVisible(!absolute);
    m_smallBrushFlowPercentBox->setVisible(!absolute);
}

void PanelPen::jumpTo(int index)
{
    // Setting every button makes them exclusive, and it also checks again the current button,
    // which a click on a checkable button has just switched off.
    for (int each = 0; each < m_jumpButtons.size(); ++each)
        m_jumpButtons[each]->setChecked(each == index);
    // `setValue` calls `followScrollBar` before it returns, and that could pick another button. A
    // jump to the second section lands exactly on its `y()`, which is not greater than itself, so
    // the first button would be checked instead.
    m_followScroll = false;
    m_settingScroll->verticalScrollBar()->setValue(m_jumpTargets[index]->y());
    m_followScroll = true;
}

void PanelPen::followScrollBar(int value)
{
    if (!m_followScroll)
        return;
    const QScrollBar *bar = m_settingScroll->verticalScrollBar();
    // The last section may be too near the end to reach the top of the view, so the last 19 units
    // of the bar count as it too. With sections at 8, 600 and 1100 and a maximum of 1000, a value
    // of 600 gives 0, 601 gives 1, and 981 gives 2.
    int checked = 2;
    if (value < m_jumpTargets[2]->y() && value < bar->maximum() - 19)
        checked = value > m_jumpTargets[1]->y() ? 1 : 0;
    for (int each = 0; each < m_jumpButtons.size(); ++each)
        m_jumpButtons[each]->setChecked(each == checked);
}

void PanelPen::onPictureChosen(bool shape, const QString &path, bool builtIn)
{
    UIPenButton *button = m_penBoxGroup->currentButton(false);
    if (!button)
        return;
    EngineBrush *brush = button->brush();
    const QString reference = shape ? brush->setShapeImage(path, builtIn) : brush->setTextureImage(path, builtIn);
    // An empty reference ends the call before the mirror is touched, so the icon and the saved
    // state stay as they were.
    if (reference.isEmpty())
        return;
    // The brush has stored the picture already; the mirror only follows it.
    m_brushParams->setS(shape ? ShapeKey : TextureKey, reference);
    // Requested here because the save in `onParamChangedF` covers numeric parameters only.
    appSetting()->runTime.requestBrushSave();
}

// Reacts to the two picture keys and ignores all other strings. The library turns the stored
// reference into a file and reports through `builtIn` which kind it is; that decides how the icon
// is loaded.
void PanelPen::onParamChangedS(const QString &name, const QString &newVal)
{
    const bool shape = name == ShapeKey;
    if (!shape && name != TextureKey)
        return;
    bool builtIn = false;
    BrushPkgManager *library = BrushPkgManager::instance();
    const QString file = shape ? library->shapeFilePath(newVal, &builtIn) : library->textureFilePath(newVal, &builtIn);
    QPushButton *button = shape ? m_shapeButton : m_textureButton;
    if (builtIn && !file.isEmpty())
        DecryptPenTexRunnable::start(button, file);
    else
        DecryptPenTexRunnable::setIconNow(button, file);
}

// Each of the three menus is built on first use and then kept, with the panel as its parent. This
// one is for built-in brushes and has no rows for deleting, renaming or saving initial parameters.
CustomMenu *PanelPen::builtInMenu()
{
    if (!m_builtInMenu) {
        m_builtInMenu = new CustomMenu(3, this);
        addMenuRow(m_builtInMenu, "重置画笔", &UIFoldablePenBoxGroup::resetBrush);
        addMenuRow(m_builtInMenu, "新建画笔", &UIFoldablePenBoxGroup::addNewPen);
        addMenuRow(m_builtInMenu, "新建画笔组", &UIFoldablePenBoxGroup::addNewBox);
        addMenuRow(m_builtInMenu, "导出选中的画笔", &UIFoldablePenBoxGroup::exportPen);
        addMenuRow(m_builtInMenu, "导入画笔", &UIFoldablePenBoxGroup::importPen);
    }
    return m_builtInMenu;
}

CustomMenu *PanelPen::settingMenu()
{
    if (!m_settingMenu) {
        m_settingMenu = new CustomMenu(3, this);
        addMenuRow(m_settingMenu, "存为初始参数", &UIFoldablePenBoxGroup::saveAsDefaultParams);
        addMenuRow(m_settingMenu, "重置画笔", &UIFoldablePenBoxGroup::resetBrush);
        addMenuRow(m_settingMenu, "更改画笔名称", &UIFoldablePenBoxGroup::renameBrush);
        m_settingMenu->addSeparator();
        addMenuRow(m_settingMenu, "新建画笔", &UIFoldablePenBoxGroup::addNewPen);
        addMenuRow(m_settingMenu, "新建画笔组", &UIFoldablePenBoxGroup::addNewBox);
        addMenuRow(m_settingMenu, "删除画笔", &UIFoldablePenBoxGroup::removePen);
        addMenuRow(m_settingMenu, "导出画笔", &UIFoldablePenBoxGroup::exportPen);
        addMenuRow(m_settingMenu, "导入画笔", &UIFoldablePenBoxGroup::importPen);
    }
    return m_settingMenu;
}

CustomMenu *PanelPen::listMenu()
{
    if (!m_listMenu) {
        m_listMenu = new CustomMenu(3, this);
        addMenuRow(m_listMenu, "新建画笔", &UIFoldablePenBoxGroup::addNewPen);
        addMenuRow(m_listMenu, "新建画笔组", &UIFoldablePenBoxGroup::addNewBox);
        addMenuRow(m_listMenu, "删除选中的画笔", &UIFoldablePenBoxGroup::removePen);
        addMenuRow(m_listMenu, "导出选中的画笔", &UIFoldablePenBoxGroup::exportPen);
        addMenuRow(m_listMenu, "导入画笔", &UIFoldablePenBoxGroup::importPen);
    }
    return m_listMenu;
}

// The row calls the brush list directly, so `m_penBoxGroup` must exist when a menu is first built.
// That holds because the menus are only requested by `updateMenu`, which the constructor reaches
// after building both pages.
void PanelPen::addMenuRow(CustomMenu *menu, const QString &text, void (UIFoldablePenBoxGroup::*slot)())
{
    QAction *action = UIMenuItem::addToMenu(menu, text, QString(), UIMenuItem::PanelRow);
    connect(action, &QAction::triggered, m_penBoxGroup, slot);
}

void PanelPen::updateMenu()
{
    UIPenButton *button = m_penBoxGroup->checkedButton();
    QMenu *menu = nullptr;
    // A built-in brush decides the menu on either page; the page matters only for other brushes or
    // when none is checked.
    if (button && button->brush()->isBuiltIn())
        menu = builtInMenu();
    else
        menu = m_pages->currentIndex() == 1 ? settingMenu() : listMenu();
    m_menuButton->setMenu(menu);
}

void PanelPen::switchPageTo(int id)
{
    // Any negative id becomes the other page: -1 on page 0 gives 1, and on page 1 gives 0.
    if (id < 0)
        id = m_pages->currentIndex() == 0 ? 1 : 0;
    m_pages->setCurrentIndex(id);
    m_pageGroup->setCurrent(id);
    // Has to follow `setCurrentIndex`, because `updateMenu` reads the current page from `m_pages`.
    updateMenu();
}

void PanelPen::resetParams(UIPenButton *button)
{
    // While the flag is set, `onParamChangedF` forwards nothing. Without it, each loaded value
    // would be written back and a save requested, and a loaded width could rescale the minimum
    // size. `button` must not be null.
    m_resetting = true;
    m_brushParams->resetFrom(*button->brush());
    m_resetting = false;
    updateMenu();
}

// Forwards one mirror change to the current brush. It calls itself through the mirror when a size
// pulls other sizes along, and each inner call writes its own parameter to the brush before the
// outer one goes on. The list is checked for null because the mirror is connected before the brush
// page exists.
void PanelPen::onParamChangedF(const QString &name, double newVal, double oldVal)
{
    Q_UNUSED(oldVal)
    UIPenButton *button = !m_resetting && m_penBoxGroup ? m_penBoxGroup->currentButton(true) : nullptr;
    if (button) {
        EngineBrush *brush = button->brush();
        double value = newVal;
        if (name == WidthKey) {
            // Only a width change that starts at `width` itself gets here; one that merely follows
            // `penWidth` is marked by `m_syncingWidth`. The mode is read from the brush, not from
            // the mirror.
            if (brush->getI(PressMethodKey) == 0 && !m_syncingWidth) {
                value = qMax(value, 1.0);
                // A brush with a maximum width of 25 keeps its minimum size unchanged. Comparing
                // in half precision lets small rounding differences still count as equal.
                if (!qFuzzyCompare(qfloat16(brush->getF("maxWidth")), qfloat16(25))) {
                    // In absolute pressure mode the minimum size keeps its proportion to the width. The brush still
                    // holds the width from before this change.
                    const double oldWidth = qMax(brush->getF(WidthKey), 1.0);
                    const double minWidth = brush->getF("minWidth");
                    const double smallWidth = qMax(brush->getF("smallWidth"), 1.0);
                    const double maxWidth = brush->getF("maxWidth");
                    // With a minimum of 1, an old width of 20, a minimum size of 10 and a new
                    // width of 40, the ratio is 20 / 20 = 1 and the new minimum size 10 + 1 * 10 =
                    // 20. The added 1 keeps the divisor from being zero when the old width equals
                    // `minWidth`.
                    const float ratio = float((value - oldWidth) / (oldWidth - minWidth + 1));
                    float newSmall = float(smallWidth + ratio * (smallWidth - minWidth + 1));
                    // The minimum size stays within the brush's size range.
                    newSmall = float(qBound(minWidth, double(newSmall), qMax(minWidth, maxWidth)));
                    m_brushParams->setF("smallWidth", newSmall);
                }
            }
            // The comparisons here and in the branch below stop the two size keys from setting
            // each other endlessly: once they are equal, neither is set again.
            if (!qFuzzyCompare(m_brushParams->getF(PenWidthKey), value))
                m_brushParams->setF(PenWidthKey, value);
        } else if (name == PenWidthKey && !qFuzzyCompare(m_brushParams->getF(WidthKey), newVal)) {
            // If `penWidth` goes to 40, the inner call stores 40 as the width and finds `penWidth`
            // already equal. The flag makes it skip the rescaling and the lower limit of 1.
            m_syncingWidth = true;
            m_brushParams->setF(WidthKey, newVal);
            m_syncingWidth = false;
        }
        // `value` can differ from `newVal`: in absolute mode a width of 0.4 set through `width`
        // reaches the brush as 1.
        brush->setF(name, value);
        appSetting()->runTime.requestBrushSave();
    }
    // Outside the condition, so the preview is also repainted while a brush is loading or when
    // there is no current one.
    appEngineRuntime()->previewBrushWidget()->update();
}

// Only the sign of `step` counts, not its size. The new width goes through the mirror, so
// `penWidth` and, in absolute mode, the minimum size follow as they do for the quick slider.
void PanelPen::onIncBrushSize(int step)
{
    if (!m_penBoxGroup->checkedButton())
        return;
    const float width = float(m_brushParams->getF(WidthKey));
    const float sign = step > 0 ? 1 : -1;
    // The step depends on the width before the change, so up and down need not cancel out: 9 goes
    // up to 10, but 10 goes down to 5.
    float next = width + sizeStep(width) * sign;
    const int minWidth = int(m_brushParams->getF("minWidth"));
    const int maxWidth = int(m_brushParams->getF("maxWidth"));
    // Stops at the brush's limits instead of refusing the step: with a maximum of 500, a step up
    // from 450 gives 550 and is cut to 500.
    next = next < minWidth ? float(minWidth) : qMin(next, float(maxWidth));
    m_brushParams->setF(WidthKey, next);
    Workspace *workspace = appWorkspace();
    EngineWork *work = workspace ? workspace->currentWork() : nullptr;
    // At a limit the width stays the same and the canvas is not repainted; without a workspace or
    // an open work there is no canvas to repaint.
    if (!qFuzzyCompare(next, width) && work)
        work->canvas()->update();
}
